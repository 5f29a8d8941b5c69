#pragma once

// The command-line clipboard tools as the other side of clipboard tests on a private display.

#include <optional>
#include <string>

#include "support/xvfb.hpp"

namespace tarvo::test {

// xclip takes the CLIPBOARD with `text` of the given target type and serves it in the background.
// Returns once our change counter has seen a new owner (bounded wait).
bool xclip_offers(const Xvfb& xvfb, const std::string& text, const std::string& type = "UTF8_STRING");

// What `command` (for example "xclip -selection clipboard -o") prints; nothing when it fails.
std::optional<std::string> clipboard_tool_reads(const Xvfb& xvfb, const std::string& command);

}  // namespace tarvo::test
