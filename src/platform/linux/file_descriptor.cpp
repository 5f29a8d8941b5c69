#include "platform/file_descriptor.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvo {

bool FileDescriptor::close() {
    if (fd_ < 0) return false;
    return ::close(std::exchange(fd_, -1)) == 0;
}

namespace platform {

FileDescriptor open_for_reading(const std::filesystem::path& path) {
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

FileDescriptor create_exclusive(const std::filesystem::path& path) {
    // O_EXCL also refuses a symbolic link at the path, dangling or not.
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    // Held while it is written, so that a starting role never takes it for one left behind
    // (remove_unheld_file). The file is new: nobody else can hold the lock yet.
    if (fd.is_open()) ::flock(fd.get(), LOCK_EX | LOCK_NB);
    return fd;
}

std::optional<FileFacts> file_facts(const FileDescriptor& fd) {
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::nullopt;
    return FileFacts{static_cast<std::uint64_t>(info.st_size), S_ISDIR(info.st_mode)};
}

std::ptrdiff_t read_some(const FileDescriptor& fd, std::span<std::uint8_t> bytes) {
    return ::read(fd.get(), bytes.data(), bytes.size());
}

std::ptrdiff_t write_some(const FileDescriptor& fd, std::span<const std::uint8_t> bytes) {
    return ::write(fd.get(), bytes.data(), bytes.size());
}

}  // namespace platform
}  // namespace tarvo
