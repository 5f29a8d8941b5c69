#pragma once

// Removing a file that this program wrote and then left behind, while never taking one that a
// running process is still writing: a writer holds its file (OutputFile) for as long as it is open.

#include <filesystem>

namespace tarvo::platform {

// Removes the regular file at `path` when no process holds it open as a writer of this program
// does. False when it is held, is no regular file, or cannot be removed.
bool remove_unheld_file(const std::filesystem::path& path);

}  // namespace tarvo::platform
