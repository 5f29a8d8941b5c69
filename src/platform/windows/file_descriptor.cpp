#include "platform/file_descriptor.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

namespace tarvo {

bool FileDescriptor::close() {
    if (fd_ < 0) return false;
    return ::_close(std::exchange(fd_, -1)) == 0;
}

namespace platform {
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

// The C library counts one call's bytes in an int.
unsigned int chunk_of(std::size_t size) {
    return static_cast<unsigned int>(std::min<std::size_t>(size, INT_MAX));
}

}  // namespace

FileDescriptor open_for_reading(const std::filesystem::path& path) {
    // The wide path keeps every character of the name.
    FileDescriptor fd(::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (!fd.is_open()) {
        // Windows refuses to open a folder as a file (EACCES); say what it is.
        const int saved = errno;
        std::error_code error;
        errno = std::filesystem::is_directory(path, error) ? EISDIR : saved;
    }
    return fd;
}

// A file being written is a work file: hidden from the start (a leading dot hides nothing on
// Windows), and shown when move_file_no_replace gives it its final name.
FileDescriptor create_exclusive(const std::filesystem::path& path) {
    // CREATE_NEW refuses any existing entry; the wide path keeps every character of the name; the
    // handle is not inherited by child processes. Sharing as msvcrt's _wopen shares.
    const HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errno_of(::GetLastError());
        return FileDescriptor();
    }
    FileDescriptor fd(::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY));
    if (!fd.is_open()) {
        const int error = errno;
        ::CloseHandle(handle);
        ::DeleteFileW(path.c_str());
        errno = error;
    }
    return fd;
}

std::optional<FileFacts> file_facts(const FileDescriptor& fd) {
    struct _stat64 info {};
    if (::_fstat64(fd.get(), &info) != 0) return std::nullopt;
    return FileFacts{static_cast<std::uint64_t>(info.st_size), (info.st_mode & _S_IFMT) == _S_IFDIR};
}

std::ptrdiff_t read_some(const FileDescriptor& fd, std::span<std::uint8_t> bytes) {
    return ::_read(fd.get(), bytes.data(), chunk_of(bytes.size()));
}

std::ptrdiff_t write_some(const FileDescriptor& fd, std::span<const std::uint8_t> bytes) {
    return ::_write(fd.get(), bytes.data(), chunk_of(bytes.size()));
}

}  // namespace platform
}  // namespace tarvo
