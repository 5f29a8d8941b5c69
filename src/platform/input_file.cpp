#include "platform/input_file.hpp"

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
    FileDescriptor fd = platform::open_for_reading(path);
    if (!fd.is_open()) return errno == EISDIR ? Error{"open: is a folder"} : system_error("open");
    const auto facts = platform::file_facts(fd);
    if (!facts) return InputFile(std::move(fd), std::nullopt);
    if (facts->is_folder) return Error{"open: is a folder"};
    return InputFile(std::move(fd), facts->size);
}

Result<std::size_t> InputFile::read_some(std::span<std::uint8_t> buffer) {
    for (;;) {
        const std::ptrdiff_t n = platform::read_some(fd_, buffer);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno == EINTR) continue;
        if (errno == EPIPE) return std::size_t{0};
        return system_error("read");
    }
}

}  // namespace tarvo
