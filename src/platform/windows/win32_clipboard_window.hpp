#pragma once

// The window that owns what this program puts on the clipboard.

#include <windows.h>

namespace tarvo::platform::windows {

// A message-only window on a thread of its own that keeps answering the clipboard's messages for the
// life of the process (another program emptying the clipboard waits on its owner); null when it
// cannot be made.
HWND clipboard_owner_window();

}  // namespace tarvo::platform::windows
