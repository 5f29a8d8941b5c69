#include "client/session/attendance_id.hpp"

#include <fmt/format.h>

#include "platform/random.hpp"

namespace tarvo::client {

std::string attendance_id_text(std::uint32_t random_value) {
    const std::string digits = fmt::format("{}", random_value % 900'000'000 + 100'000'000);
    return fmt::format("{} {} {}", digits.substr(0, 3), digits.substr(3, 3), digits.substr(6, 3));
}

std::string draw_attendance_id() {
    return attendance_id_text(random_u32());
}

}  // namespace tarvo::client
