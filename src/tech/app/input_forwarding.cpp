#include "tech/app/input_forwarding.hpp"

#include <array>

#include "virtual_keys.hpp"

namespace tarvo::tech {
namespace {

using platform::GuiKey;
namespace ev = platform::gui_event;

constexpr std::uint16_t kVkC = 0x43;
constexpr std::uint16_t kVkX = 0x58;
constexpr std::uint16_t kVkV = 0x56;

std::optional<std::uint16_t> always_sent_vk(GuiKey key) {
    switch (key) {
        case GuiKey::ArrowDown:
            return 0x28;
        case GuiKey::ArrowLeft:
            return 0x25;
        case GuiKey::ArrowRight:
            return 0x27;
        case GuiKey::ArrowUp:
            return 0x26;
        case GuiKey::Escape:
            return 0x1B;
        case GuiKey::Tab:
            return 0x09;
        case GuiKey::Backspace:
            return 0x08;
        case GuiKey::Enter:
            return 0x0D;
        case GuiKey::Insert:
            return 0x2D;
        case GuiKey::Delete:
            return 0x2E;
        case GuiKey::Home:
            return 0x24;
        case GuiKey::End:
            return 0x23;
        case GuiKey::PageUp:
            return 0x21;
        case GuiKey::PageDown:
            return 0x22;
        default:
            break;
    }
    if (key >= GuiKey::F1 && key <= GuiKey::F12)
        return static_cast<std::uint16_t>(0x70 + (static_cast<int>(key) - static_cast<int>(GuiKey::F1)));
    return std::nullopt;
}

// Keys that normally type a character: forwarded as keys only with a shortcut modifier.
std::optional<std::uint16_t> shortcut_vk(GuiKey key) {
    switch (key) {
        case GuiKey::Space:
            return 0x20;
        case GuiKey::Comma:
            return 0xBC;
        case GuiKey::Backslash:
            return 0xDC;
        case GuiKey::Slash:
            return 0xBF;
        case GuiKey::OpenBracket:
            return 0xDB;
        case GuiKey::CloseBracket:
            return 0xDD;
        case GuiKey::Minus:
            return 0xBD;
        case GuiKey::Period:
            return 0xBE;
        case GuiKey::Plus:
            return 0xBB;
        case GuiKey::Equals:
            return 0xBB;
        case GuiKey::Semicolon:
            return 0xBA;
        default:
            break;
    }
    if (key >= GuiKey::Num0 && key <= GuiKey::Num9)
        return static_cast<std::uint16_t>(0x30 + (static_cast<int>(key) - static_cast<int>(GuiKey::Num0)));
    if (key >= GuiKey::A && key <= GuiKey::Z)
        return static_cast<std::uint16_t>(0x41 + (static_cast<int>(key) - static_cast<int>(GuiKey::A)));
    return std::nullopt;
}

std::optional<MouseButton> remote_button(platform::GuiPointerButton button) {
    switch (button) {
        case platform::GuiPointerButton::Primary:
            return MouseButton::Left;
        case platform::GuiPointerButton::Secondary:
            return MouseButton::Right;
        case platform::GuiPointerButton::Middle:
            return MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

TechMsg key_msg(std::uint16_t vk, bool down) {
    return TechMsg{TechMsg::Key{vk, down}};
}

void press_and_release(std::vector<TechMsg>& out, std::uint16_t vk) {
    out.push_back(key_msg(vk, true));
    out.push_back(key_msg(vk, false));
}

class Forwarder {
public:
    Forwarder(const FrameInput& input, const ImageRect& image, FrameSize frame, ForwardingState state)
        : input_(input), image_(image), frame_(frame), state_(state) {}

    std::vector<TechMsg> run() {
        for (const platform::GuiEvent& event : input_.events)
            std::visit([&](const auto& e) { pointer(e); }, event);
        modifiers();
        if (input_.focused)
            for (const platform::GuiEvent& event : input_.events)
                std::visit([&](const auto& e) { keyboard(e); }, event);
        return std::move(out_);
    }

private:
    void pointer(const ev::PointerMoved& e) {
        if (!image_.contains(e.pos) && state_.held_buttons.empty()) return;
        const RemotePixel r = map_to_remote_pixel(e.pos, image_, frame_);
        if (state_.last_pointer == r) return;
        state_.last_pointer = r;
        out_.push_back(TechMsg{TechMsg::MouseMove{r.first, r.second}});
    }

    void pointer(const ev::PointerButton& e) {
        const std::optional<MouseButton> button = remote_button(e.button);
        if (!button) return;
        if (e.pressed) {
            if (!image_.contains(e.pos)) return;
            const RemotePixel r = map_to_remote_pixel(e.pos, image_, frame_);
            out_.push_back(TechMsg{TechMsg::MouseMove{r.first, r.second}});
            out_.push_back(TechMsg{TechMsg::MouseButton{*button, true}});
            state_.held_buttons.insert(*button);
        } else if (state_.held_buttons.erase(*button) > 0) {
            out_.push_back(TechMsg{TechMsg::MouseButton{*button, false}});
        }
    }

    void pointer(const ev::Wheel& e) {
        if (!input_.hover_pos || !image_.contains(*input_.hover_pos)) return;
        const float factor = wheel_factor(e.unit);
        const std::int32_t vertical = to_i32(e.delta.y * factor);
        const std::int32_t horizontal = to_i32(e.delta.x * factor);
        if (vertical != 0) out_.push_back(TechMsg{TechMsg::MouseWheel{vertical, false}});
        if (horizontal != 0) out_.push_back(TechMsg{TechMsg::MouseWheel{horizontal, true}});
    }

    template <class Other>
    void pointer(const Other&) {}

    void modifiers() {
        SentModifiers& sent = state_.sent_modifiers;
        if (input_.focused) {
            const platform::GuiModifiers& now = input_.modifiers;
            if (now.shift != sent.shift) out_.push_back(key_msg(vk::shift, now.shift));
            if (now.ctrl != sent.ctrl) out_.push_back(key_msg(vk::control, now.ctrl));
            if (now.alt != sent.alt) out_.push_back(key_msg(vk::menu, now.alt));
            sent = now;
        } else {
            if (sent.shift) out_.push_back(key_msg(vk::shift, false));
            if (sent.ctrl) out_.push_back(key_msg(vk::control, false));
            if (sent.alt) out_.push_back(key_msg(vk::menu, false));
            sent = SentModifiers{};
        }
    }

    void keyboard(const ev::Copy&) { press_and_release(out_, kVkC); }
    void keyboard(const ev::Cut&) { press_and_release(out_, kVkX); }
    void keyboard(const ev::Paste&) { press_and_release(out_, kVkV); }
    void keyboard(const ev::Text& e) { out_.push_back(TechMsg{TechMsg::Text{e.text}}); }
    void keyboard(const ev::Key& e) {
        if (const std::optional<std::uint16_t> vk = key_vk(e.key, e.modifiers))
            out_.push_back(key_msg(*vk, e.pressed));
    }
    template <class Other>
    void keyboard(const Other&) {}

    const FrameInput& input_;
    const ImageRect& image_;
    FrameSize frame_;
    ForwardingState state_;
    std::vector<TechMsg> out_;
};

}  // namespace

std::optional<std::uint16_t> key_vk(GuiKey key, const platform::GuiModifiers& modifiers) {
    if (const auto vk = always_sent_vk(key)) return vk;
    // With Ctrl or Alt (not both: Ctrl+Alt picks characters on some layouts, which come as text)
    // the key goes as itself, for shortcuts and menu accelerators; no text comes for it then.
    const bool ctrl = modifiers.ctrl || modifiers.command;
    const bool shortcut = ctrl != modifiers.alt;
    if (shortcut) return shortcut_vk(key);
    return std::nullopt;
}

float wheel_factor(platform::GuiWheelUnit unit) {
    switch (unit) {
        case platform::GuiWheelUnit::Point:
            return 2.4f;
        case platform::GuiWheelUnit::Line:
            return 120.0f;
        case platform::GuiWheelUnit::Page:
            return 360.0f;
    }
    return 0.0f;
}

std::vector<TechMsg> forward_input(const FrameInput& input, const ImageRect& image, FrameSize frame,
                                   ForwardingState state) {
    return Forwarder(input, image, frame, state).run();
}

}  // namespace tarvo::tech
