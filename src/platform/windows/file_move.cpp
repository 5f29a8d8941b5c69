#include "platform/file_move.hpp"

#include <windows.h>

namespace tarvo::platform {

MoveOutcome move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything is at `to`.
    if (::MoveFileExW(from.c_str(), to.c_str(), 0) != 0) return MoveOutcome::Moved;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return MoveOutcome::TargetExists;
    return MoveOutcome::Failed;
}

}  // namespace tarvo::platform
