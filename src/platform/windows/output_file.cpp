#include "output_file.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace tarvo {

namespace {

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

}  // namespace

// A file being written is a work file: hidden from the start (a leading dot hides nothing on
// Windows), and shown when move_file_no_replace gives it its final name.
std::optional<OutputFile> OutputFile::create_new(const std::filesystem::path& path) {
    // CREATE_NEW refuses any existing entry; the wide path keeps every character of the name; the
    // handle is not inherited by child processes. Sharing as msvcrt's _wopen shares.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(::GetLastError());
        return std::nullopt;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        const int error = errno;
        ::CloseHandle(handle);
        ::DeleteFileW(path.c_str());
        errno = error;
        return std::nullopt;
    }
    return OutputFile(FileDescriptor(fd));
}

bool OutputFile::write_all(std::span<const std::uint8_t> bytes) {
    if (!fd_.is_open()) return false;
    while (!bytes.empty()) {
        const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int written = ::_write(fd_.get(), bytes.data(), chunk);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool OutputFile::close() {
    return fd_.close();
}

}  // namespace tarvo
