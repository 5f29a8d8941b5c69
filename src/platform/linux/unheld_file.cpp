#include "platform/unheld_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_descriptor.hpp"

namespace tarvo::platform {

bool remove_unheld_file(const std::filesystem::path& path) {
    // Neither a link nor a pipe is followed or waited on.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.is_open()) return false;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
    // Every writer holds its lock until it closes the file (OutputFile::create_new).
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return false;
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev)
        return false;
    return ::unlink(path.c_str()) == 0;
}

}  // namespace tarvo::platform
