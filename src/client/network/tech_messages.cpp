#include "client/network/tech_messages.hpp"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

#include "client/clipboard/clipboard_watch.hpp"
#include "client/files/incoming_file.hpp"
#include "client/input/input_queue.hpp"
#include "client/network/outgoing_queue.hpp"
#include "client/overlay/overlay_state.hpp"
#include "client/session/consent.hpp"
#include "client/session/session.hpp"
#include "detached_thread.hpp"
#include "utf8.hpp"

namespace tarvo::client {
namespace {

void take_up_session_request(const ClientSharedPtr& shared, std::string technician_name,
                             const ClientServicesPtr& services) {
    std::shared_ptr<OutgoingQueue> connection;  // this message's: the reader runs only while it is up
    {
        std::lock_guard lock(shared->outgoing_mutex);
        connection = shared->outgoing_tx;
    }
    auto request = shared->requests.take_up(std::move(connection));
    if (!request) return;  // an acceptance is being carried out
    if (check_consent(shared->server_url).valid) {
        spawn_detached([shared, services, request = std::move(*request)]() mutable {
            auto_accept_thread(shared, services, std::move(request));
        });
    } else {
        // Only what the question shows is kept, however long the name that came.
        spawn_detached([name = shown_technician_name(technician_name), shared, services,
                        request = std::move(*request)]() mutable {
            consent_thread(std::move(name), shared, services, std::move(request));
        });
    }
}

void acknowledge_frame(ClientShared& shared) {
    std::uint32_t in_flight = shared.frames_in_flight.load();
    while (in_flight > 0 && !shared.frames_in_flight.compare_exchange_weak(in_flight, in_flight - 1)) {
    }
}

void move_pointer(ClientShared& shared, const TechMsg::MouseMove& move, ClientServices& services) {
    auto monitors = services.list_monitors();
    const MonitorInfo* monitor = pick_monitor(monitors, shared.selected_monitor.load());
    if (!monitor) return;
    const auto max_x = static_cast<std::int32_t>(monitor->width) - 1;
    const auto max_y = static_cast<std::int32_t>(monitor->height) - 1;
    services.inject_mouse_move(monitor->x + std::clamp(move.x, 0, max_x),
                               monitor->y + std::clamp(move.y, 0, max_y));
}

// A long text is typed a few characters per step, so that a session's end stops it soon.
constexpr std::size_t kTextStepCodePoints = 16;

void type_text(std::string_view text, ClientServices& services, InputQueue::Steps& steps) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = begin;
        for (std::size_t n = 0; n < kTextStepCodePoints && end < text.size(); ++n)
            end += decode_utf8_at(text, end).length;
        if (!steps.run([&] { services.inject_text(text.substr(begin, end - begin)); })) return;
        begin = end;
    }
}

// The arms that act only during a session.
struct SessionArms {
    const ClientSharedPtr& shared;
    const ClientServicesPtr& services;
    std::uint64_t generation;

    // Carried out by the input queue; the raw pointer stays valid since the queue's thread ends
    // before the rest of ClientShared.
    void inject(std::size_t bytes,
                std::function<void(ClientShared&, ClientServices&, InputQueue::Steps&)> work) {
        shared->input->post(generation, bytes,
                            [state = shared.get(), services = services, work = std::move(work)](
                                InputQueue::Steps& steps) { work(*state, *services, steps); });
    }
    template <class Call>
    void inject_one(Call call) {
        inject(0, [call = std::move(call)](ClientShared& state, ClientServices& services,
                                           InputQueue::Steps& steps) {
            steps.run([&] { call(state, services); });
        });
    }

    void operator()(TechMsg::RequestSession&) {}
    void operator()(TechMsg::EndSession&) {
        end_session(shared, technician_ended_text(shared->server_url), services);
    }
    void operator()(TechMsg::FrameAck&) { acknowledge_frame(*shared); }
    void operator()(TechMsg::SelectMonitor& select) {
        shared->selected_monitor = select.monitor;
        shared->keyframe_requested = true;
        place_overlay_on_selected_monitor(shared, services);
    }
    void operator()(TechMsg::RequestKeyframe&) { shared->keyframe_requested = true; }
    void operator()(TechMsg::MouseMove& move) {
        inject_one([move](ClientShared& state, ClientServices& s) { move_pointer(state, move, s); });
    }
    void operator()(TechMsg::MouseButton& button) {
        inject_one([button](ClientShared&, ClientServices& s) {
            s.inject_mouse_button(button.button, button.down);
        });
    }
    void operator()(TechMsg::MouseWheel& wheel) {
        inject_one(
            [wheel](ClientShared&, ClientServices& s) { s.inject_wheel(wheel.delta, wheel.horizontal); });
    }
    void operator()(TechMsg::Key& key) {
        inject_one([key](ClientShared&, ClientServices& s) { s.inject_key(key.vk, key.down); });
    }
    void operator()(TechMsg::Text& text) {
        const std::size_t bytes = text.text.size();
        inject(bytes,
               [typed = std::move(text.text)](ClientShared&, ClientServices& s, InputQueue::Steps& steps) {
                   type_text(typed, s, steps);
               });
    }
    void operator()(TechMsg::Draw& draw) {
        bound_shape_points(draw.shape);  // before it waits in the overlay's queue
        send_overlay_cmd(*shared, OverlayCmd{OverlayCmd::Upsert{std::move(draw.shape)}});
    }
    void operator()(TechMsg::ClearDrawings&) { send_overlay_cmd(*shared, OverlayCmd{OverlayCmd::Clear{}}); }
    void operator()(TechMsg::Clipboard& clipboard) {
        if (!clipboard_text_travels(clipboard.text)) return;  // the bound of the client's own texts
        {
            std::lock_guard lock(shared->clipboard_mutex);
            shared->last_clipboard = clipboard.text;
        }
        services->set_clipboard_text(clipboard.text);
    }
    void operator()(TechMsg::FileStart& start) { start_incoming_file(*shared, start.id, start.name); }
    void operator()(TechMsg::FileChunk& chunk) { append_incoming_chunk(*shared, chunk.id, chunk.data); }
    void operator()(TechMsg::FileEnd& end) { finish_incoming_file(*shared, end.id); }
};

}  // namespace

void handle_tech_msg(const ClientSharedPtr& shared, TechMsg msg, const ClientServicesPtr& services) {
    // The generation first: an end between the two reads then shows as no session.
    const std::uint64_t generation = shared->session_generation.load();
    const bool active = shared->session_active.load();
    if (auto* request = std::get_if<TechMsg::RequestSession>(&msg.value)) {
        if (!active) take_up_session_request(shared, std::move(request->name), services);
        return;
    }
    if (!active && std::holds_alternative<TechMsg::EndSession>(msg.value)) {
        // The technician took its request back: its question closes unanswered.
        shared->requests.withdraw(technician_ended_text(shared->server_url));
        return;
    }
    if (std::holds_alternative<TechMsg::FrameAck>(msg.value)) {
        acknowledge_frame(*shared);
        return;
    }
    if (active) std::visit(SessionArms{shared, services, generation}, msg.value);
}

}  // namespace tarvo::client
