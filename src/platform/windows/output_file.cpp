#include "output_file.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace tarvo {

std::optional<OutputFile> OutputFile::create_new(const std::filesystem::path& path) {
    // _O_EXCL refuses any existing entry; the wide path keeps every character of the name.
    const int fd = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0) return std::nullopt;
    return OutputFile(FileDescriptor(fd));
}

bool OutputFile::write_all(std::span<const std::uint8_t> bytes) {
    if (!fd_.is_open()) return false;
    while (!bytes.empty()) {
        const auto chunk = static_cast<unsigned int>(std::min<std::size_t>(bytes.size(), INT_MAX));
        const int written = ::_write(fd_.get(), bytes.data(), chunk);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool OutputFile::close() {
    return fd_.close();
}

}  // namespace tarvo
