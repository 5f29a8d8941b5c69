#pragma once

// A file opened for writing that this process created itself; closed when the owner goes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "platform/file_descriptor.hpp"

namespace tarvo {

class OutputFile {
public:
    // Creates `path` only when nothing is there yet (not even a dangling link): std::nullopt otherwise,
    // with errno telling why (EEXIST when another writer was first). The file counts as held
    // (platform/unheld_file.hpp) until it is closed. A work file: on Windows it is hidden until
    // platform::move_file_no_replace gives it its final name.
    static std::optional<OutputFile> create_new(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept = default;
    OutputFile& operator=(OutputFile&& other) noexcept = default;

    // Writes every byte or reports failure.
    bool write_all(std::span<const std::uint8_t> bytes);
    // Closes now and reports whether the data reached the file system; later writes fail.
    bool close();
    bool is_open() const { return fd_.is_open(); }

private:
    explicit OutputFile(FileDescriptor fd) : fd_(std::move(fd)) {}
    FileDescriptor fd_;
};

}  // namespace tarvo
