#include "platform/unheld_file.hpp"

#include <windows.h>

namespace tarvo::platform {

bool remove_unheld_file(const std::filesystem::path& path) {
    // Sharing nothing, the open fails while any other handle to the file is open, whatever that
    // handle shares; the file goes when this handle closes. A reparse point is not followed.
    const HANDLE file = ::CreateFileW(path.c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular =
        ::GetFileInformationByHandle(file, &info) != 0 &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    if (!regular) {
        // Not ours to remove: take back the deletion before the handle closes.
        FILE_DISPOSITION_INFO keep{FALSE};
        ::SetFileInformationByHandle(file, FileDispositionInfo, &keep, sizeof(keep));
    }
    return ::CloseHandle(file) != 0 && regular;
}

}  // namespace tarvo::platform
