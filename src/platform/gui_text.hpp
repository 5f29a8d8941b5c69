#pragma once

// The GUI toolkit stores characters in 16 bits, so symbols above U+FFFF cannot come from a font.
// The host draws those the program uses as custom glyphs at private-use code points, and every
// text passes through gui_text on its way into the toolkit.

#include <array>
#include <string>
#include <string_view>

namespace tarvo::platform {

struct WideGlyph {
    char32_t code_point;  // as the program's texts spell it
    char32_t stand_in;    // private-use code point inside the toolkit
};

inline constexpr std::array<WideGlyph, 3> kWideGlyphs = {{
    {U'\U0001F5B1', U'\uE000'},  // three-button mouse
    {U'\U0001F58D', U'\uE001'},  // crayon
    {U'\U0001F4C1', U'\uE002'},  // file folder
}};

// `text` with every wide glyph of kWideGlyphs replaced by its stand-in.
std::string gui_text(std::string_view text);

}  // namespace tarvo::platform
