#include "input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tarvo {

namespace {

Error system_error(const char* what) {
    return Error{std::string(what) + ": " + std::strerror(errno)};
}

}  // namespace

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.is_open()) return system_error("open");
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return InputFile(std::move(fd), std::nullopt);
    if (S_ISDIR(info.st_mode)) return Error{"open: is a folder"};
    return InputFile(std::move(fd), static_cast<std::uint64_t>(info.st_size));
}

Result<std::size_t> InputFile::read_some(std::span<std::uint8_t> buffer) {
    for (;;) {
        const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EPIPE) return std::size_t{0};
        return system_error("read");
    }
}

}  // namespace tarvo
