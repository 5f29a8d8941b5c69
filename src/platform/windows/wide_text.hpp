#pragma once

// Between the UTF-16 of Windows' wide calls and the UTF-8 that the rest of the program uses.

#include <string>
#include <string_view>

namespace tarvo::platform::windows {

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view wide);
// Malformed UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);
bool is_valid_wide(std::wstring_view wide);

}  // namespace tarvo::platform::windows
