#pragma once

// The X11 CLIPBOARD selection served and read from one thread with its own display connection.
// Other threads hand it requests and wait for the answers; only that thread touches Xlib.

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvo::platform::x11 {

struct ClipboardAtoms {
    Atom clipboard, targets, timestamp, utf8_string, text_plain_utf8, text, incr, property, time_probe;
};

std::string latin1_to_utf8(std::string_view latin1);
std::string utf8_to_latin1(std::string_view utf8);  // characters beyond Latin-1 become '?'

// A text handed to one requestor in INCR chunks.
struct OutgoingTransfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::shared_ptr<const std::string> data;
    std::size_t offset = 0;
    std::chrono::steady_clock::time_point started;
};

// The read in progress: a conversion asked for, then possibly INCR chunks.
struct PendingRead {
    enum class Stage { AwaitingNotify, ReceivingChunks };
    Stage stage = Stage::AwaitingNotify;
    Atom target = 0;
    Atom chunk_type = 0;
    std::string data;
    std::chrono::steady_clock::time_point deadline;
    std::promise<std::optional<std::string>> answer;
};

class ClipboardService {
public:
    // The process's service, started on first use; nothing without an X display.
    static ClipboardService* instance();

    std::optional<std::string> read();
    bool write(std::string_view text);
    std::uint64_t change_counter() const { return changes_.load(); }

    // Called by Xlib when the server went away; the service thread then stops.
    void mark_connection_lost() { alive_ = false; }

private:
    struct ReadRequest {
        std::promise<std::optional<std::string>> answer;
    };
    struct WriteRequest {
        std::string text;
        std::promise<bool> answer;
    };
    using Request = std::variant<ReadRequest, WriteRequest>;

    ClipboardService(Display* display, int wake_fd);
    bool submit(Request request);
    void run();
    void stop();  // the connection is gone: fail every waiting request
    void take_requests();
    void handle_event(XEvent& event);

    // Reading (x11_clipboard_read.cpp).
    void start_read(std::promise<std::optional<std::string>> answer);
    void ask_for_conversion(Atom target);
    void on_selection_notify(const XSelectionEvent& event);
    void on_read_property_change(const XPropertyEvent& event);
    void finish_read(std::optional<std::string> text);
    void expire_read();

    // Owning and serving (x11_clipboard_serve.cpp).
    bool take_ownership(std::string text);
    Time server_time();
    void on_selection_request(const XSelectionRequestEvent& request);
    bool answer_target(Window requestor, Atom property, Atom target);
    void on_requestor_property_change(const XPropertyEvent& event);
    void put_text(Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> data);

    Display* display_;
    int wake_fd_;
    Window window_ = 0;
    ClipboardAtoms atoms_{};
    int fixes_event_base_ = -1;
    std::size_t chunk_bytes_ = 0;

    std::mutex requests_mutex_;
    std::deque<Request> requests_;
    std::atomic<bool> alive_{true};
    std::atomic<std::uint64_t> changes_{0};

    // Owned by the service thread.
    std::shared_ptr<const std::string> owned_text_;
    Time owned_since_ = CurrentTime;
    std::vector<OutgoingTransfer> outgoing_;
    std::optional<PendingRead> pending_read_;
    std::deque<std::promise<std::optional<std::string>>> queued_reads_;
};

}  // namespace tarvo::platform::x11
