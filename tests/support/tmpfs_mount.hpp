#pragma once

// A small tmpfs mounted over a test's folder, to fill a file system for real. Mounting needs root (or
// CAP_SYS_ADMIN); where it is refused the test skips with the reason.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace tarvo::test {

// The start of the message of a test that skips because no tmpfs can be mounted.
inline constexpr const char* kTmpfsRefused =
    "a full file system needs a tmpfs, and mounting one is refused here: ";

class TmpfsMount {
public:
    // Creates `folder` and mounts a tmpfs of `size_bytes` on it; nullptr with `why` set when refused.
    static std::unique_ptr<TmpfsMount> mount(const std::filesystem::path& folder, std::uint64_t size_bytes,
                                             std::string& why);
    ~TmpfsMount();  // unmounts, also while files are still open there
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

private:
    explicit TmpfsMount(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;
};

}  // namespace tarvo::test
