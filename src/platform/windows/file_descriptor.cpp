#include "platform/file_descriptor.hpp"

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

FileDescriptor create_exclusive(const std::filesystem::path& path) {
    // _O_EXCL refuses any existing entry; the wide path keeps every character of the name.
    return FileDescriptor(::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                   _S_IREAD | _S_IWRITE));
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
