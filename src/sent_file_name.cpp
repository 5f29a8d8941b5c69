#include "sent_file_name.hpp"

#include "utf8.hpp"

namespace tarvo {

std::string sent_file_name(const std::filesystem::path& path) {
    const std::filesystem::path last = path.filename();
    if (last.empty() || last == "." || last == "..") return "arquivo";
    const std::u8string name = last.u8string();
    return to_utf8_lossy(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()));
}

}  // namespace tarvo
