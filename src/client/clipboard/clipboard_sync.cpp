#include "client/clipboard/clipboard_sync.hpp"

#include <chrono>
#include <thread>

#include "client/clipboard/clipboard_watch.hpp"
#include "platform/clipboard.hpp"

namespace tarvo::client {

void clipboard_thread(ClientSharedPtr shared) {
    clipboard_watch_loop(std::move(shared));
}

void clipboard_watch_loop(ClientSharedPtr shared) {
    ClipboardWatch watch(shared->session_active, shared->clipboard_mutex, shared->last_clipboard,
                         {platform::clipboard_change_counter, platform::read_clipboard_text},
                         [&shared](const ClientMsg& msg) { return send_client_msg(*shared, msg); });
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        watch.pass();
    }
}

void set_clipboard_text(std::string_view text) {
    platform::write_clipboard_text(text);
}

}  // namespace tarvo::client
