#include "input_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <utility>

namespace tarvo {

namespace {

Error system_error(const char* what) {
    return Error{std::string(what) + ": " + std::strerror(errno)};
}

}  // namespace

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    // The wide path keeps every character of the name.
    FileDescriptor fd(::_wopen(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (!fd.is_open()) {
        // Windows refuses to open a folder as a file (EACCES); say what it is.
        const int saved = errno;
        std::error_code error;
        if (std::filesystem::is_directory(path, error)) return Error{"open: is a folder"};
        errno = saved;
        return system_error("open");
    }
    struct _stat64 info {};
    if (::_fstat64(fd.get(), &info) != 0) return InputFile(std::move(fd), std::nullopt);
    if ((info.st_mode & _S_IFMT) == _S_IFDIR) return Error{"open: is a folder"};
    return InputFile(std::move(fd), static_cast<std::uint64_t>(info.st_size));
}

Result<std::size_t> InputFile::read_some(std::span<std::uint8_t> buffer) {
    const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(buffer.size(), INT_MAX));
    for (;;) {
        const int n = ::_read(fd_.get(), buffer.data(), chunk);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EPIPE) return std::size_t{0};
        return system_error("read");
    }
}

}  // namespace tarvo
