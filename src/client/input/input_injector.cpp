#include "client/input/input_injector.hpp"

#include "client/input/input_records.hpp"

namespace tarvo::client {

template <class T>
void InputInjector::PressedSet<T>::update(T member, bool down) {
    std::lock_guard lock(mutex);
    if (!members) members.emplace();
    if (down) {
        members->insert(member);
    } else {
        members->erase(member);
    }
}

template <class T>
std::set<T> InputInjector::PressedSet<T>::copy() {
    std::lock_guard lock(mutex);
    return members.value_or(std::set<T>{});
}

void InputInjector::send(const platform::InputRecord& record) {
    backend_.send_input(std::span<const platform::InputRecord>(&record, 1));
}

void InputInjector::mouse_move(std::int32_t x, std::int32_t y) {
    send(mouse_move_input(x, y, backend_.virtual_desktop()));
}

void InputInjector::mouse_button(MouseButton button, bool down) {
    const auto index = static_cast<std::uint8_t>(button);
    pressed_buttons_.update(index, down);
    send(mouse_button_input(index, down));
}

void InputInjector::wheel(std::int32_t delta, bool horizontal) {
    send(wheel_input(delta, horizontal));
}

void InputInjector::key(std::uint16_t vk, bool down) {
    pressed_keys_.update(vk, down);
    send(key_input(vk, backend_.scan_code(vk), down));
}

void InputInjector::text(std::string_view text) {
    const std::vector<platform::InputRecord> records = text_inputs(text);
    if (!records.empty()) backend_.send_input(records);
}

void InputInjector::release_all() {
    for (const std::uint16_t vk : pressed_keys_.copy()) key(vk, false);
    for (const std::uint8_t button : pressed_buttons_.copy())
        mouse_button(static_cast<MouseButton>(button), false);
}

std::set<std::uint16_t> InputInjector::pressed_keys() {
    return pressed_keys_.copy();
}
std::set<std::uint8_t> InputInjector::pressed_buttons() {
    return pressed_buttons_.copy();
}

}  // namespace tarvo::client
