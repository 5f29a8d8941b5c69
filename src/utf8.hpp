#pragma once

#include <string_view>

namespace tarvo {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. NUL is allowed.
bool is_valid_utf8(std::string_view text);

}  // namespace tarvo
