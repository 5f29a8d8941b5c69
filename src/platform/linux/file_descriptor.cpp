#include "file_descriptor.hpp"

#include <unistd.h>

namespace tarvo {

bool FileDescriptor::close() {
    if (fd_ < 0) return false;
    return ::close(std::exchange(fd_, -1)) == 0;
}

}  // namespace tarvo
