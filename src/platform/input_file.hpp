#pragma once

// A file opened for reading, to be sent to the peer; closed when the owner goes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "platform/file_descriptor.hpp"
#include "result.hpp"

namespace tarvo {

class InputFile {
public:
    // Opens a file to read and takes its length. A folder is not a file that can be sent.
    static Result<InputFile> open(const std::filesystem::path& path);

    InputFile(InputFile&& other) noexcept = default;
    InputFile& operator=(InputFile&& other) noexcept = default;

    // The length in bytes when the file was opened; nothing when its metadata could not be read.
    std::optional<std::uint64_t> size() const { return size_; }

    // One read into `buffer`: the number of bytes read, 0 at the end of the file (a broken pipe
    // counts as the end).
    Result<std::size_t> read_some(std::span<std::uint8_t> buffer);

private:
    InputFile(FileDescriptor fd, std::optional<std::uint64_t> size) : fd_(std::move(fd)), size_(size) {}
    FileDescriptor fd_;
    std::optional<std::uint64_t> size_;
};

}  // namespace tarvo
