#include "platform/text_case.hpp"

#include <windows.h>

#include "platform/windows/wide_text.hpp"

namespace tarvo::platform {

std::string lower_case(std::string_view text) {
    const std::wstring wide = windows::to_wide(text);
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int needed = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), size, nullptr, 0,
                                       nullptr, nullptr, 0);
    if (needed <= 0) return windows::to_utf8(wide);
    std::wstring lower(static_cast<std::size_t>(needed), L'\0');
    const int written = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(), size,
                                        lower.data(), needed, nullptr, nullptr, 0);
    if (written <= 0) return windows::to_utf8(wide);
    lower.resize(static_cast<std::size_t>(written));
    return windows::to_utf8(lower);
}

}  // namespace tarvo::platform
