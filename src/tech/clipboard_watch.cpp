#include "tech/clipboard_watch.hpp"

#include <chrono>
#include <thread>

#include "codec.hpp"
#include "platform/clipboard.hpp"
#include "tech/client_queue.hpp"

namespace tarvo::tech {

std::optional<std::string> read_clipboard_text() {
    return platform::read_clipboard_text();
}

void write_clipboard_text(std::string_view text) {
    platform::write_clipboard_text(text);
}

void clipboard_watch_pass(TechState& state, const ClipboardReader& read) {
    std::shared_ptr<ClientQueueSender> queue;
    {
        std::lock_guard lock(state.mutex);
        if (!state.active_client) return;
        auto entry = state.clients.find(*state.active_client);
        if (entry == state.clients.end()) return;
        queue = entry->second.queue_tx;
    }
    auto text = read();  // outside the lock: the clipboard owner may be slow to answer
    if (!text || !clipboard_text_travels(*text)) return;
    {
        std::lock_guard lock(state.mutex);
        if (*text == state.last_clipboard) return;
        state.last_clipboard = *text;
    }
    queue->try_send(encode_tech_msg_or_empty(TechMsg{TechMsg::Clipboard{std::move(*text)}}));
}

void tech_clipboard_thread(TechStatePtr state) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        clipboard_watch_pass(*state, read_clipboard_text);
    }
}

}  // namespace tarvo::tech
