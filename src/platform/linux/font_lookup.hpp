#pragma once

// Font files by family name, through fontconfig.

#include <optional>
#include <string>

namespace tarvo::platform {

// The file of the font family's regular face; nothing when fontconfig has no such family.
std::optional<std::string> find_font_file(const std::string& family);

}  // namespace tarvo::platform
