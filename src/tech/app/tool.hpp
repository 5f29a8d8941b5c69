#pragma once

#include <cstdint>

namespace tarvo::tech {

// The toolbar's tool: control forwards input, the others draw.
enum class Tool : std::uint8_t { Control = 0, Pen = 1, Highlighter = 2, Arrow = 3, Rectangle = 4 };

}  // namespace tarvo::tech
