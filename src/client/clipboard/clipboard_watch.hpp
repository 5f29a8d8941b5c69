#pragma once

// One look at the clipboard per pass: a text copied during a session goes to the technician once,
// unless it is the text that came from there.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "client/client_msg_sender.hpp"

namespace tarvo::client {

struct ClipboardAccess {
    std::function<std::optional<std::uint64_t>()> change_counter;  // absent counts as 0
    std::function<std::optional<std::string>()> read_text;
};

class ClipboardWatch {
public:
    // The session flag and the last clipboard text are the client's shared ones (`ClientShared`).
    ClipboardWatch(const std::atomic<bool>& session_active, std::mutex& last_clipboard_mutex,
                   std::string& last_clipboard, ClipboardAccess clipboard, ClientMsgSender send)
        : session_active_(session_active),
          last_clipboard_mutex_(last_clipboard_mutex),
          last_clipboard_(last_clipboard),
          clipboard_(std::move(clipboard)),
          send_(std::move(send)) {}

    void pass();

private:
    const std::atomic<bool>& session_active_;
    std::mutex& last_clipboard_mutex_;
    std::string& last_clipboard_;  // guarded by last_clipboard_mutex_
    ClipboardAccess clipboard_;
    ClientMsgSender send_;
    std::uint64_t last_counter_ = 0;
};

}  // namespace tarvo::client
