#pragma once

// Unicode case mapping as the operating system does it.

#include <string>
#include <string_view>

namespace tarvo::platform {

// `text` (valid UTF-8) with the Unicode lower-case mapping applied; malformed input is repaired first.
std::string lower_case(std::string_view text);

}  // namespace tarvo::platform
