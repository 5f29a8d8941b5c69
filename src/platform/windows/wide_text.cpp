#include "platform/windows/wide_text.hpp"

#include "utf8.hpp"

namespace tarvo::platform::windows {
namespace {

// wchar_t is one UTF-16 unit on Windows.
std::u16string_view units(std::wstring_view wide) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return {reinterpret_cast<const char16_t*>(wide.data()), wide.size()};
}

}  // namespace

std::string to_utf8(std::wstring_view wide) {
    return utf16_to_utf8_lossy(units(wide));
}

std::wstring to_wide(std::string_view text) {
    const std::u16string converted = utf8_to_utf16(text);
    return {converted.begin(), converted.end()};
}

bool is_valid_wide(std::wstring_view wide) {
    return is_valid_utf16(units(wide));
}

}  // namespace tarvo::platform::windows
