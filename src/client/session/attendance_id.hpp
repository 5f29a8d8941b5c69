#pragma once

// The nine-digit attendance ID, drawn at every start and never kept, written "123 456 789".

#include <cstdint>
#include <string>

namespace tarvo::client {

std::string attendance_id_text(std::uint32_t random_value);

std::string draw_attendance_id();

}  // namespace tarvo::client
