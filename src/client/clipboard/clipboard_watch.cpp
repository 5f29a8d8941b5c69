#include "client/clipboard/clipboard_watch.hpp"

#include <mutex>

namespace tarvo::client {

void ClipboardWatch::pass() {
    const std::uint64_t counter = clipboard_.change_counter().value_or(0);
    // The counter is followed with or without a session, so a change made outside one is never sent,
    // and a change whose text could not be taken is not read again until the clipboard changes.
    const bool changed = counter != last_counter_;
    last_counter_ = counter;
    if (!session_active_ || !changed) return;

    std::optional<std::string> text = clipboard_.read_text();
    if (!text || !clipboard_text_travels(*text)) return;
    {
        std::lock_guard lock(last_clipboard_mutex_);
        if (*text == last_clipboard_) return;
        last_clipboard_ = *text;
    }
    send_(ClientMsg{ClientMsg::Clipboard{std::move(*text)}});
}

}  // namespace tarvo::client
