#pragma once

// The technician's one shared record behind one mutex, and the per-client records in it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages.hpp"
#include "tech/memory_budget.hpp"

namespace tarvo::tech {

class ClientQueueSender;  // a sending end of a connection's client_queue (256); tech/client_queue.hpp

// Lets any thread ask the technician window to repaint. Implemented by the window.
class UiContext {
public:
    virtual ~UiContext() = default;
    virtual void request_repaint() = 0;
};

enum class SessionStatus : std::uint8_t { Idle = 0, Requested = 1, Active = 2 };

struct ClientEntry {
    std::string attendance_id;
    std::string hostname;
    std::string username;
    std::vector<MonitorInfo> monitors;
    std::optional<std::vector<std::uint8_t>> framebuffer;  // RGBA, frame_width x frame_height
    std::uint64_t frame_version = 0;
    // Rows [changed_top, changed_bottom) are all that changed from version changed_since to
    // changed_until, so a view showing the first needs only those for the second.
    std::uint64_t changed_since = 0;
    std::uint64_t changed_until = 0;
    std::uint32_t changed_top = 0;
    std::uint32_t changed_bottom = 0;
    std::uint32_t frame_width = 0;
    std::uint32_t frame_height = 0;
    std::uint32_t frame_monitor = 0;
    std::shared_ptr<ClientQueueSender> queue_tx;
    std::uint64_t bytes_received = 0;
    std::uint64_t frames_received = 0;
    std::uint32_t selected_monitor = 0;
    SessionStatus session_status = SessionStatus::Idle;
    // What `framebuffer` takes of TechState::memory while this client is not in session.
    BudgetHold image_charge;
};

struct TechState {
    std::mutex mutex;  // the technician's only lock; guards every field below
    std::optional<std::uint64_t> active_client;
    std::deque<std::string> log_lines;
    std::string last_clipboard;
    std::map<std::uint64_t, ClientEntry> clients;
    std::shared_ptr<UiContext> ui_context;
    // Files being received from all connections together, and whether the refusal for their
    // bound has been logged since the count was last below it.
    std::size_t open_transfers = 0;
    bool transfer_bound_logged = false;
    bool registration_bound_logged = false;  // the same for the bound on registered clients
    MemoryBudget memory;                     // has its own synchronisation
};

using TechStatePtr = std::shared_ptr<TechState>;

inline std::atomic<std::uint64_t> next_connection_id{1};
inline std::atomic<std::uint64_t> frame_version_counter{1};

constexpr std::size_t kMaxLogLines = 40;

void push_log(TechState& state, std::string line);
void wake_ui(TechState& state);
std::optional<std::pair<std::uint64_t, std::shared_ptr<ClientQueueSender>>> active_session(TechState& state);
void send_tech_msg(ClientQueueSender& queue, const TechMsg& message);
// EndSession ahead of whatever the queue holds: it never waits behind data nor is dropped while
// the connection lives, and a connection that cannot write it out in time is closed.
void send_end_session(ClientQueueSender& queue);

}  // namespace tarvo::tech
