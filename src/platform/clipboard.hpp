#pragma once

// The desktop's plain-text clipboard. Every call is thread-safe and may block briefly while the
// clipboard owner answers. Without a desktop session (no X display) every call fails: reads give
// nothing, writes give false, and the change counter is absent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::platform {

// The clipboard's text as UTF-8; nothing when it holds no text or cannot be read.
std::optional<std::string> read_clipboard_text();

// Puts `text` on the clipboard and keeps serving it until another program takes the clipboard.
bool write_clipboard_text(std::string_view text);

// A number that changes whenever the clipboard's owner changes, our own writes included
// (the counterpart of a clipboard sequence number); absent without a desktop session.
std::optional<std::uint64_t> clipboard_change_counter();

}  // namespace tarvo::platform
