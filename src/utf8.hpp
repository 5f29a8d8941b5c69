#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. NUL is allowed.
bool is_valid_utf8(std::string_view text);

// One step of decoding at a position: a code point and its byte length, or, for a malformed
// sequence, valid false and the length of its longest well-formed start (at least 1), which is
// what one U+FFFD replaces.
struct Utf8Step {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};
Utf8Step decode_utf8_at(std::string_view text, std::size_t pos);

// The UTF-8 form of one code point (below U+110000), appended or on its own.
void append_utf8(std::string& out, char32_t code_point);
std::string utf8_encode(char32_t code_point);

// `bytes` with every malformed part replaced by U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// The process arguments as main receives them, the program's own path first, as text (invalid UTF-8
// becomes U+FFFD).
std::vector<std::string> collect_arguments(int argc, const char* const* argv);

// The longest prefix of `text` of at most `max_bytes` bytes that does not cut a sequence.
std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes);

// UTF-16 code units of `text` (surrogate pairs above U+FFFF); malformed parts become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-8 of UTF-16 code units; every unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view units);

// True when `units` holds no unpaired surrogate.
bool is_valid_utf16(std::u16string_view units);

}  // namespace tarvo
