#pragma once

// Sole owner of an open file descriptor, and the few calls on it that each system supplies. The
// files built on them (input_file, output_file) are written once, above these primitives.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

namespace tarvo {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() { close(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

    // Closes now: false when nothing was open or the close failed (written data may be lost).
    bool close();

private:
    int fd_ = -1;
};

namespace platform {

// Each call fails with errno set, as the C library's own calls do.

// Opens an existing file to read, binary and not inherited by child processes. A folder that the
// system refuses to open fails with EISDIR.
FileDescriptor open_for_reading(const std::filesystem::path& path);

// Creates and opens `path` to write only when nothing is there yet (not even a dangling link);
// EEXIST when something is. The file is a work file (OutputFile): held against remove_unheld_file
// while open, and on Windows hidden until move_file_no_replace gives it its name.
FileDescriptor create_exclusive(const std::filesystem::path& path);

struct FileFacts {
    std::uint64_t size = 0;
    bool is_folder = false;
};
// What the open file is; nothing when its metadata cannot be read.
std::optional<FileFacts> file_facts(const FileDescriptor& fd);

// One read or write of at most `bytes.size()` bytes: the count done, or -1.
std::ptrdiff_t read_some(const FileDescriptor& fd, std::span<std::uint8_t> bytes);
std::ptrdiff_t write_some(const FileDescriptor& fd, std::span<const std::uint8_t> bytes);

}  // namespace platform
}  // namespace tarvo
