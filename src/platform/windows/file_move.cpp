#include "platform/file_move.hpp"

#include <windows.h>

namespace tarvo::platform {

MoveOutcome move_file_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything is at `to`.
    if (::MoveFileExW(from.c_str(), to.c_str(), 0) != 0) {
        // The finished file shows: OutputFile made it hidden while it was being written. Left
        // hidden when that fails; it is in place all the same.
        const DWORD attributes = ::GetFileAttributesW(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0)
            ::SetFileAttributesW(to.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_HIDDEN});
        return MoveOutcome::Moved;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return MoveOutcome::TargetExists;
    return MoveOutcome::Failed;
}

}  // namespace tarvo::platform
