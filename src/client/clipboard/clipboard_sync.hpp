#pragma once

// Clipboard text shared with the technician during a session.

#include <string_view>

#include "client/client_shared.hpp"

namespace tarvo::client {

// Thread body: watches the clipboard every 500 ms for the life of the process.
[[noreturn]] void clipboard_thread(ClientSharedPtr shared);
[[noreturn]] void clipboard_watch_loop(ClientSharedPtr shared);

// Puts a text from the technician on the clipboard; failures are ignored.
void set_clipboard_text(std::string_view text);

}  // namespace tarvo::client
