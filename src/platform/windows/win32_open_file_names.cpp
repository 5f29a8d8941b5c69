#include "platform/windows/win32_open_file_names.hpp"

namespace tarvo::platform::windows {

std::vector<std::filesystem::path> parse_open_file_names(std::wstring_view buffer) {
    std::vector<std::wstring_view> parts;
    for (std::size_t start = 0; start < buffer.size();) {
        std::size_t end = buffer.find(L'\0', start);
        if (end == std::wstring_view::npos) end = buffer.size();
        if (end == start) break;
        parts.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::filesystem::path> files;
    if (parts.size() == 1) {
        files.emplace_back(parts.front());
        return files;
    }
    for (std::size_t i = 1; i < parts.size(); ++i)
        files.push_back(std::filesystem::path(parts[0]) / parts[i]);
    return files;
}

}  // namespace tarvo::platform::windows
