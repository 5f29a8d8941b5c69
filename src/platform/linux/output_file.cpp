#include "output_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarvo {

std::optional<OutputFile> OutputFile::create_new(const std::filesystem::path& path) {
    // O_EXCL also refuses a symbolic link at the path, dangling or not.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return std::nullopt;
    // Held while it is written, so that a starting role never takes it for one left behind
    // (remove_unheld_file). The file is new: nobody else can hold the lock yet.
    ::flock(fd, LOCK_EX | LOCK_NB);
    return OutputFile(FileDescriptor(fd));
}

bool OutputFile::write_all(std::span<const std::uint8_t> bytes) {
    if (!fd_.is_open()) return false;
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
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
