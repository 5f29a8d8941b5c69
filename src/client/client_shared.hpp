#pragma once

// The client's one shared record, held by reference count by every client thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "client/overlay/overlay_cmd.hpp"
#include "client/session/session_request.hpp"
#include "file_naming.hpp"
#include "messages.hpp"
#include "received_file.hpp"

namespace tarvo::client {

class OutgoingQueue;  // bounded queue of 32 encoded messages; client/outgoing_queue.hpp
class OverlaySender;  // sending end of the unbounded overlay queue; client/overlay_queue.hpp
class InputQueue;     // the technician's input, carried out off the connection; client/input/input_queue.hpp

// A file being received; client/incoming_file.hpp writes it.
struct IncomingFile {
    ReceivedFile file;
};

struct ClientShared {
    ClientShared();  // both defined where the queues are complete
    ~ClientShared();

    std::string attendance_id;
    std::string server_url;

    std::mutex outgoing_mutex;
    std::shared_ptr<OutgoingQueue> outgoing_tx;  // guarded by outgoing_mutex; null without a connection

    std::atomic<std::uint64_t> session_generation{0};

    std::mutex status_mutex;  // innermost lock
    std::string status = "Conectando...";
    // The status tells of a file that did not arrive or could not be sent: it stays until the
    // next file event or session change, whatever the connection does meanwhile.
    bool status_holds_file_failure = false;  // guarded by status_mutex

    std::mutex overlay_mutex;
    std::shared_ptr<OverlaySender> overlay_tx;  // guarded by overlay_mutex

    std::mutex clipboard_mutex;
    std::string last_clipboard;  // guarded by clipboard_mutex

    std::mutex incoming_files_mutex;
    std::map<std::uint64_t, std::unique_ptr<IncomingFile>> incoming_files;  // guarded by incoming_files_mutex
    NameNumbering received_names;                                           // guarded by incoming_files_mutex

    std::atomic<std::uint32_t> selected_monitor{0};
    std::atomic<std::uint32_t> frames_in_flight{0};
    std::atomic<bool> session_active{false};
    std::atomic<bool> prompt_open{false};
    SessionRequests requests{prompt_open};  // the request that prompt_open is about
    std::atomic<bool> keyframe_requested{true};

    // Last: its thread is joined before the fields that its jobs read go away.
    std::unique_ptr<InputQueue> input;
};

using ClientSharedPtr = std::shared_ptr<ClientShared>;

// A file event or a session change: replaces whatever the status line shows.
void set_status(ClientShared& shared, std::string text);
void set_status_str(ClientShared& shared, std::string_view text);
// A file failure: replaces the status line and holds it against connection statuses.
void set_file_failure_status(ClientShared& shared, std::string text);
// The connection's state: shown unless the status line holds a file failure.
void set_connection_status(ClientShared& shared, std::string_view text);
std::string status_text(ClientShared& shared);
void wake_window();

// Queues one encoded message for the connection's writer, waiting while 32 are queued.
// False without a connection or once the writer is gone. Never call it from the network runtime.
bool send_client_msg(ClientShared& shared, const ClientMsg& msg);
// The same on one given connection's queue (null: none).
bool send_client_msg_on(const std::shared_ptr<OutgoingQueue>& queue, const ClientMsg& msg);

void send_overlay_cmd(ClientShared& shared, OverlayCmd cmd);

}  // namespace tarvo::client
