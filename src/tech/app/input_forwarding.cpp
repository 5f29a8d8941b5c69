#include "tech/app/input_forwarding.hpp"

#include <array>

#include "virtual_keys.hpp"

namespace tarvo::tech {
namespace {

using platform::GuiKey;
namespace ev = platform::gui_event;

std::optional<std::uint16_t> always_sent_vk(GuiKey key) {
    switch (key) {
        case GuiKey::ArrowDown:
            return vk::down;
        case GuiKey::ArrowLeft:
            return vk::left;
        case GuiKey::ArrowRight:
            return vk::right;
        case GuiKey::ArrowUp:
            return vk::up;
        case GuiKey::Escape:
            return vk::escape;
        case GuiKey::Tab:
            return vk::tab;
        case GuiKey::Backspace:
            return vk::back;
        case GuiKey::Enter:
            return vk::enter;
        case GuiKey::Insert:
            return vk::insert;
        case GuiKey::Delete:
            return vk::del;
        case GuiKey::Home:
            return vk::home;
        case GuiKey::End:
            return vk::end;
        case GuiKey::PageUp:
            return vk::prior;
        case GuiKey::PageDown:
            return vk::next;
        default:
            break;
    }
    if (key >= GuiKey::F1 && key <= GuiKey::F12)
        return static_cast<std::uint16_t>(vk::f1 + (static_cast<int>(key) - static_cast<int>(GuiKey::F1)));
    return std::nullopt;
}

// Keys that normally type a character: forwarded as keys only with a shortcut modifier.
std::optional<std::uint16_t> shortcut_vk(GuiKey key) {
    switch (key) {
        case GuiKey::Space:
            return vk::space;
        case GuiKey::Comma:
            return vk::oem_comma;
        case GuiKey::Backslash:
            return vk::oem_5;
        case GuiKey::Slash:
            return vk::oem_2;
        case GuiKey::OpenBracket:
            return vk::oem_4;
        case GuiKey::CloseBracket:
            return vk::oem_6;
        case GuiKey::Minus:
            return vk::oem_minus;
        case GuiKey::Period:
            return vk::oem_period;
        case GuiKey::Plus:
            return vk::oem_plus;
        case GuiKey::Equals:
            return vk::oem_plus;
        case GuiKey::Semicolon:
            return vk::oem_1;
        default:
            break;
    }
    if (key >= GuiKey::Num0 && key <= GuiKey::Num9)
        return static_cast<std::uint16_t>(vk::digit_0 +
                                          (static_cast<int>(key) - static_cast<int>(GuiKey::Num0)));
    if (key >= GuiKey::A && key <= GuiKey::Z)
        return static_cast<std::uint16_t>(vk::letter_a +
                                          (static_cast<int>(key) - static_cast<int>(GuiKey::A)));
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
        if (input_.focused) {
            for (const platform::GuiEvent& event : input_.events)
                std::visit([&](const auto& e) { keyboard(e); }, event);
            // A key may have brought the modifiers it was pressed with; the client ends the frame
            // with those held now.
            send_modifiers(input_.modifiers);
        }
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

    // Sends the shift, ctrl and alt changes from what was last sent to `now`.
    void send_modifiers(const platform::GuiModifiers& now) {
        SentModifiers& sent = state_.sent_modifiers;
        if (now.shift != sent.shift) out_.push_back(key_msg(vk::shift, now.shift));
        if (now.ctrl != sent.ctrl) out_.push_back(key_msg(vk::control, now.ctrl));
        if (now.alt != sent.alt) out_.push_back(key_msg(vk::menu, now.alt));
        sent = now;
    }

    void modifiers() {
        SentModifiers& sent = state_.sent_modifiers;
        if (input_.focused) {
            send_modifiers(input_.modifiers);
        } else {
            // Whatever went down goes up: keys first, then the modifiers held with them.
            for (const auto& [key, code] : state_.held_keys) out_.push_back(key_msg(code, false));
            state_.held_keys.clear();
            if (sent.shift) out_.push_back(key_msg(vk::shift, false));
            if (sent.ctrl) out_.push_back(key_msg(vk::control, false));
            if (sent.alt) out_.push_back(key_msg(vk::menu, false));
            sent = SentModifiers{};
        }
    }

    void keyboard(const ev::Copy&) { press_and_release(out_, vk::letter('C')); }
    void keyboard(const ev::Cut&) { press_and_release(out_, vk::letter('X')); }
    void keyboard(const ev::Paste&) { press_and_release(out_, vk::letter('V')); }
    void keyboard(const ev::Text& e) { out_.push_back(TechMsg{TechMsg::Text{e.text}}); }
    void keyboard(const ev::Key& e) {
        if (!e.pressed) {
            // Sent up exactly when it was sent down, as the code it went down as.
            const auto held = state_.held_keys.find(e.key);
            if (held == state_.held_keys.end()) return;
            out_.push_back(key_msg(held->second, false));
            state_.held_keys.erase(held);
            return;
        }
        const std::optional<std::uint16_t> vk = key_vk(e.key, e.modifiers);
        if (!vk) return;
        // Ctrl pressed and let go within one frame still reaches the client before its letter.
        send_modifiers(e.modifiers);
        out_.push_back(key_msg(*vk, true));
        state_.held_keys.insert_or_assign(e.key, *vk);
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
