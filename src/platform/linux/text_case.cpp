#include "platform/text_case.hpp"

#include <glib.h>

#include "utf8.hpp"

namespace tarvo::platform {

std::string lower_case(std::string_view text) {
    const std::string valid = to_utf8_lossy(text);
    gchar* lower = g_utf8_strdown(valid.data(), static_cast<gssize>(valid.size()));
    std::string result(lower);
    g_free(lower);
    return result;
}

}  // namespace tarvo::platform
