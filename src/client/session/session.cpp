#include "client/session/session.hpp"

#include <future>
#include <memory>
#include <thread>
#include "client/files/incoming_file.hpp"
#include "client/input/input_queue.hpp"
#include "client/session/consent_file.hpp"
#include "detached_thread.hpp"

namespace tarvo::client {
namespace {

// The session that `generation` belongs to has not ended (nor been followed by another).
bool still_current(const ClientShared& shared, std::uint64_t generation) {
    return shared.session_active.load() && shared.session_generation.load() == generation;
}

// Sends Place for the selected monitor while the session of `generation` lasts; nothing without
// monitors. An end whose Hide went out between the check and the Place is caught by the second
// check, which hides again: after an end the overlay is always hidden.
void place_overlay(ClientShared& shared, const std::vector<MonitorInfo>& monitors, std::uint64_t generation) {
    const MonitorInfo* monitor = pick_monitor(monitors, shared.selected_monitor.load());
    if (!monitor || !still_current(shared, generation)) return;
    send_overlay_cmd(shared,
                     OverlayCmd{OverlayCmd::Place{monitor->x, monitor->y, monitor->width, monitor->height}});
    if (!still_current(shared, generation)) send_overlay_cmd(shared, OverlayCmd{OverlayCmd::Hide{}});
}

}  // namespace

const MonitorInfo* pick_monitor(const std::vector<MonitorInfo>& monitors, std::uint32_t selected) {
    if (monitors.empty()) return nullptr;
    return selected < monitors.size() ? &monitors[selected] : &monitors.front();
}

void start_session(const ClientSharedPtr& shared, const ClientServicesPtr& services) {
    if (shared->session_active.exchange(true)) return;
    const std::uint64_t generation = ++shared->session_generation;
    shared->selected_monitor = 0;
    shared->frames_in_flight = 0;
    shared->keyframe_requested = true;
    {
        std::string current = services->read_clipboard_text();
        std::lock_guard lock(shared->clipboard_mutex);
        shared->last_clipboard = std::move(current);
    }
    // An end that overtakes this start (even one between the swap and the generation's rise,
    // which leaves session_active false) has hidden the overlay and set its own text: neither is
    // covered up afterwards.
    place_overlay(*shared, services->list_monitors(), generation);
    services->start_capture(shared, generation);
    {
        // Checked under the status lock: an end sets its text after its swap, so after this one.
        std::lock_guard lock(shared->status_mutex);
        if (!still_current(*shared, generation)) return;
        shared->status = kSessionActiveText;
        shared->status_holds_file_failure = false;
    }
    wake_window();
}

void end_session(const ClientSharedPtr& shared, std::string_view text, const ClientServicesPtr& services) {
    if (shared->session_active.exchange(false)) {
        ++shared->session_generation;
        send_overlay_cmd(*shared, OverlayCmd{OverlayCmd::Hide{}});
        // Input still queued for this session is dropped; whatever it pressed is let go.
        shared->input->end_session([&] { services->release_all_input(); });
        std::map<std::uint64_t, std::unique_ptr<IncomingFile>> unfinished;
        {
            std::lock_guard lock(shared->incoming_files_mutex);
            unfinished.swap(shared->incoming_files);
        }
        // Outside the lock: what they had written goes, and the user learns which file did not arrive.
        const bool files_lost = !unfinished.empty();
        std::string status = drop_unfinished_files(std::move(unfinished), text);
        if (files_lost) {
            set_file_failure_status(*shared, std::move(status));
        } else {
            set_status(*shared, std::move(status));
        }
        return;
    }
    set_status_str(*shared, text);
}

void user_end_session(const ClientSharedPtr& shared, const ClientServicesPtr& services) {
    if (!shared->session_active.load()) return;
    spawn_detached([shared] { session_ended_thread(shared); });
    forget_consent();
    end_session(shared, kUserEndedText, services);
}

void end_session_on_window_close(const ClientSharedPtr& shared, const ClientServicesPtr& services) {
    const bool was_active = shared->session_active.load();
    end_session(shared, "", services);  // the text is shown nowhere: the window is gone
    if (!was_active) return;
    auto offered = std::make_shared<std::promise<void>>();
    auto done = offered->get_future();
    spawn_detached([shared, offered] {
        session_ended_thread(shared);
        offered->set_value();
    });
    // A queue that stays full leaves the thread waiting; the process ends without it.
    done.wait_for(kSessionEndedOffer);
    std::this_thread::sleep_for(kSessionEndedFlush);
}

void place_overlay_on_selected_monitor(const ClientSharedPtr& shared, const ClientServicesPtr& services) {
    const std::uint64_t generation = shared->session_generation.load();
    place_overlay(*shared, services->list_monitors(), generation);
}

void session_ended_thread(ClientSharedPtr shared) {
    send_client_msg(*shared, ClientMsg{ClientMsg::SessionEnded{}});
}

}  // namespace tarvo::client
