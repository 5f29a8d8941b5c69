#include "file_descriptor.hpp"

#include <io.h>

namespace tarvo {

bool FileDescriptor::close() {
    if (fd_ < 0) return false;
    return ::_close(std::exchange(fd_, -1)) == 0;
}

}  // namespace tarvo
