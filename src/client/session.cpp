#include "client/session.hpp"

#include <filesystem>
#include <system_error>

#include "client/consent.hpp"
#include "client/incoming_file.hpp"
#include "detached_thread.hpp"

namespace tarvo::client {
namespace {

// Sends Place for the selected monitor; nothing without monitors.
void place_overlay(ClientShared& shared, const std::vector<MonitorInfo>& monitors) {
    const MonitorInfo* monitor = pick_monitor(monitors, shared.selected_monitor.load());
    if (!monitor) return;
    send_overlay_cmd(shared,
                     OverlayCmd{OverlayCmd::Place{monitor->x, monitor->y, monitor->width, monitor->height}});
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
    // An end that overtakes this start has hidden the overlay and set its own text already:
    // neither is covered up afterwards.
    auto still_current = [&] { return shared->session_generation.load() == generation; };
    auto monitors = services->list_monitors();
    if (still_current()) place_overlay(*shared, monitors);
    services->start_capture(shared, generation);
    if (still_current()) set_status_str(*shared, kSessionActiveText);
}

void end_session(const ClientSharedPtr& shared, std::string_view text, const ClientServicesPtr& services) {
    if (shared->session_active.exchange(false)) {
        ++shared->session_generation;
        send_overlay_cmd(*shared, OverlayCmd{OverlayCmd::Hide{}});
        services->release_all_input();
        std::map<std::uint64_t, std::unique_ptr<IncomingFile>> unfinished;
        {
            std::lock_guard lock(shared->incoming_files_mutex);
            unfinished.swap(shared->incoming_files);
        }
        // Outside the lock: what they had written goes, and the user learns which file did not arrive.
        set_status(*shared, drop_unfinished_files(std::move(unfinished), text));
        return;
    }
    set_status_str(*shared, text);
}

void user_end_session(const ClientSharedPtr& shared, const ClientServicesPtr& services) {
    if (!shared->session_active.load()) return;
    spawn_detached([shared] { session_ended_thread(shared); });
    if (auto path = consent_file_path()) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
    end_session(shared, kUserEndedText, services);
}

void place_overlay_on_selected_monitor(const ClientSharedPtr& shared, const ClientServicesPtr& services) {
    place_overlay(*shared, services->list_monitors());
}

void session_ended_thread(ClientSharedPtr shared) {
    send_client_msg(*shared, ClientMsg{ClientMsg::SessionEnded{}});
}

}  // namespace tarvo::client
