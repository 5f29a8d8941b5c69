#include "client/input/desktop_input.hpp"

#include "client/input/input_injector.hpp"

namespace tarvo::client {

namespace {

// Holds the process's pressed keys and buttons; created on first use and never destroyed, since
// detached threads may still inject while the process exits.
InputInjector& process_injector() {
    static auto* injector = new InputInjector(platform::system_input_backend());
    return *injector;
}

}  // namespace

void inject_mouse_move(std::int32_t x, std::int32_t y) {
    process_injector().mouse_move(x, y);
}
void inject_mouse_button(MouseButton button, bool down) {
    process_injector().mouse_button(button, down);
}
void inject_wheel(std::int32_t delta, bool horizontal) {
    process_injector().wheel(delta, horizontal);
}
void inject_key(std::uint16_t vk, bool down) {
    process_injector().key(vk, down);
}
void inject_text(std::string_view text) {
    process_injector().text(text);
}
void release_all_input() {
    process_injector().release_all();
}

}  // namespace tarvo::client
