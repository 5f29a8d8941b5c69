#pragma once

// Injects the technician's input through an input back end and remembers the keys and buttons
// left pressed, so that the end of a session can release them.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "messages.hpp"
#include "platform/input.hpp"

namespace tarvo::client {

class InputInjector {
public:
    explicit InputInjector(platform::InputBackend& backend) : backend_(backend) {}

    void mouse_move(std::int32_t x, std::int32_t y);
    void mouse_button(MouseButton button, bool down);
    void wheel(std::int32_t delta, bool horizontal);
    void key(std::uint16_t vk, bool down);
    void text(std::string_view text);
    // Keys first, then buttons.
    void release_all();

    std::set<std::uint16_t> pressed_keys();
    std::set<std::uint8_t> pressed_buttons();

private:
    template <class T>
    struct PressedSet {
        std::mutex mutex;
        std::optional<std::set<T>> members;  // created empty on first use

        void update(T member, bool down);
        std::set<T> copy();
    };

    void send(const platform::InputRecord& record);

    platform::InputBackend& backend_;
    PressedSet<std::uint16_t> pressed_keys_;
    PressedSet<std::uint8_t> pressed_buttons_;
};

}  // namespace tarvo::client
