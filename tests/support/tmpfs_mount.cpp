#include "support/tmpfs_mount.hpp"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tarvo::test {

std::unique_ptr<TmpfsMount> TmpfsMount::mount(const std::filesystem::path& folder, std::uint64_t size_bytes,
                                              std::string& why) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        why = error.message();
        return nullptr;
    }
    const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0700";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<TmpfsMount>(new TmpfsMount(folder));
}

TmpfsMount::~TmpfsMount() {
    ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace tarvo::test
