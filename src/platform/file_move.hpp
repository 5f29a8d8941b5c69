#pragma once

// Giving a finished file its name without ever replacing what is already there. Any thread; the call
// waits for the file system.

#include <filesystem>

namespace tarvo::platform {

enum class MoveOutcome {
    Moved,         // `from` is gone and the file is at `to`
    TargetExists,  // something (a file, a folder, a link even dangling) is at `to`; nothing changed
    Failed,        // any other error; nothing changed
};

// Moves the file `from` to `to` in the same folder only when nothing is at `to`, in one step that no
// other writer can slip into. The moved file is shown (Windows: its hidden attribute cleared).
MoveOutcome move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tarvo::platform
