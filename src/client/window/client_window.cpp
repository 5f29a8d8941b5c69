#include "client/window/client_window.hpp"

#include <array>
#include <utility>

#include "client/window/client_window_layout.hpp"
#include "client/window/client_window_wake.hpp"
#include "platform/client_window_host.hpp"

namespace tarvo::client {
namespace {

std::string control_text(ClientControl control, ClientShared& shared) {
    switch (control) {
        case ClientControl::Heading:
            return "Seu ID de atendimento";
        case ClientControl::IdLabel:
            return shared.attendance_id;
        case ClientControl::Instruction:
            return "Informe este número ao técnico.";
        case ClientControl::StatusLabel:
            return status_text(shared);
        case ClientControl::SendButton:
            return "Enviar arquivo ao técnico";
        case ClientControl::EndButton:
            return "Encerrar sessão";
    }
    return {};
}

void choose_and_send_file(const ClientSharedPtr& shared, const ClientWindowActions& actions) {
    if (!shared->session_active) return;  // a click queued before the session ended
    if (auto file = actions.choose_file()) actions.send_file(shared, std::move(*file));
}

struct ClientWindow {
    ClientSharedPtr shared;
    platform::ClientWindowHost& host;
    ClientWindowLayout layout;
    ClientWindowLayout shown = layout;
    std::array<platform::ClientWindowHost::ControlId, 6> ids{};  // in the layout's order
    platform::ClientWindowHost::ControlId status_label{};
    platform::ClientWindowHost::ControlId send_button{};
    platform::ClientWindowHost::ControlId end_button{};

    void refresh_window() {
        host.set_text(status_label, status_text(*shared));
        fit_status();
        const bool in_session = shared->session_active;
        host.set_enabled(send_button, in_session);
        host.set_enabled(end_button, in_session);
    }

    // A status longer than its lines grows the label, pushing the buttons and the window's bottom
    // down, and a shorter one gives the room back.
    void fit_status() {
        const ClientWindowLayout wanted = grown_for_status(layout, host.text_height(status_label));
        if (wanted.client_height == shown.client_height) return;
        for (std::size_t i = 0; i < wanted.controls.size(); ++i) {
            const LayoutRect& rect = wanted.controls[i].rect;
            if (rect != shown.controls[i].rect)
                host.move_control(ids[i], rect.x, rect.y, rect.width, rect.height);
        }
        host.set_client_size(wanted.client_width, wanted.client_height);
        shown = wanted;
    }
};

}  // namespace

bool run_client_window(ClientSharedPtr shared, ClientWindowActions actions) {
    const ClientWindowLayout layout = client_window_layout(platform::system_dpi());
    const auto host = platform::create_client_window_host(
        {"Tarvo", "TarvoCliente", layout.client_width, layout.client_height, kWindowBackgroundRgb});
    if (!host) return false;

    ClientWindow window{shared, *host, layout};
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const LayoutControl& control = layout.controls[i];
        platform::ControlDescription description;
        description.kind = control.kind == LayoutControlKind::Button
                               ? platform::ControlDescription::Kind::Button
                               : platform::ControlDescription::Kind::Label;
        description.text = control_text(control.control, *shared);
        description.x = control.rect.x;
        description.y = control.rect.y;
        description.width = control.rect.width;
        description.height = control.rect.height;
        description.font_height = control.font.height;
        description.font_weight = control.font.weight;
        description.text_rgb = control.text_rgb;

        std::function<void()> on_click;
        if (control.control == ClientControl::SendButton)
            on_click = [shared, &actions] { choose_and_send_file(shared, actions); };
        if (control.control == ClientControl::EndButton)
            on_click = [shared, &actions] { actions.end_session(shared); };
        const auto id = host->add_control(description, std::move(on_click));
        window.ids[i] = id;
        if (control.control == ClientControl::StatusLabel) window.status_label = id;
        if (control.control == ClientControl::SendButton) window.send_button = id;
        if (control.control == ClientControl::EndButton) window.end_button = id;
    }

    register_client_window_waker(host->make_waker([&window] { window.refresh_window(); }));
    window.refresh_window();
    host->run();
    register_client_window_waker(nullptr);
    if (actions.closed) actions.closed();
    return true;
}

}  // namespace tarvo::client
