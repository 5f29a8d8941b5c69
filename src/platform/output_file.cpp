#include "platform/output_file.hpp"

#include <cerrno>
#include <utility>

namespace tarvo {

std::optional<OutputFile> OutputFile::create_new(const std::filesystem::path& path) {
    FileDescriptor fd = platform::create_exclusive(path);
    if (!fd.is_open()) return std::nullopt;
    return OutputFile(std::move(fd));
}

bool OutputFile::write_all(std::span<const std::uint8_t> bytes) {
    if (!fd_.is_open()) return false;
    while (!bytes.empty()) {
        const std::ptrdiff_t written = platform::write_some(fd_, bytes);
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
