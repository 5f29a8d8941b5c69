#include "platform/text_case.hpp"

#include "platform/linux/glib_handles.hpp"
#include "utf8.hpp"

namespace tarvo::platform {

std::string lower_case(std::string_view text) {
    const std::string valid = to_utf8_lossy(text);
    const glib::CharPtr lower(g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size())));
    return std::string(lower.get());
}

}  // namespace tarvo::platform
