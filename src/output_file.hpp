#pragma once

// A file opened for writing that this process created itself; closed when the owner goes.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace tarvo {

class OutputFile {
public:
    // Creates `path` only when nothing is there yet (not even a dangling link): std::nullopt otherwise,
    // with errno telling why (EEXIST when another writer was first).
    static std::optional<OutputFile> create_new(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Writes every byte or reports failure.
    bool write_all(std::span<const std::uint8_t> bytes);
    // Closes now and reports whether the data reached the file system; later writes fail.
    bool close();
    bool is_open() const { return fd_ >= 0; }

private:
    explicit OutputFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace tarvo
