#pragma once

// What the file-open dialog writes into its buffer.

#include <filesystem>
#include <string_view>
#include <vector>

namespace tarvo::platform::windows {

// One full path, or a folder followed by the names chosen in it, each ended by a NUL, the list by
// a second NUL. Nothing past the end of `buffer` is read, even when a terminator is missing.
std::vector<std::filesystem::path> parse_open_file_names(std::wstring_view buffer);

}  // namespace tarvo::platform::windows
