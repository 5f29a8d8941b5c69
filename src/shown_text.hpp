#pragma once

// Text from the peer as this program shows it: on one line and in the order it was written.

#include <string>
#include <string_view>

namespace tarvo {

// Code points that break a line or change how the text around them reads without being seen
// themselves: C0 and C1 controls, DEL, line and paragraph separators, bidirectional controls and
// the invisible format characters (zero-width spaces and joiners, word joiner, byte order mark,
// tags).
bool is_hidden_control(char32_t c);

// `text` with each hidden control replaced by a space and each malformed UTF-8 sequence by U+FFFD;
// one code point in for one code point out.
std::string one_line_text(std::string_view text);

}  // namespace tarvo
