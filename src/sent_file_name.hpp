#pragma once

#include <filesystem>
#include <string>

namespace tarvo {

// The name a file is sent under: its last path component as text, malformed parts replaced by
// U+FFFD; "arquivo" when the path ends without a file name.
std::string sent_file_name(const std::filesystem::path& path);

}  // namespace tarvo
