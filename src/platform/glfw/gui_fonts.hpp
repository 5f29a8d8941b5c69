#pragma once

// The technician window's fonts: a text face and a symbol face for the toolbar's symbols, found by
// each system's back end. Symbols above U+FFFF are drawn into the atlas as custom glyphs.

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "platform/gui_host.hpp"

namespace tarvo::platform {

// The font files (UTF-8 paths) the system has for the window, best first; none where it has none.
struct GuiFontFiles {
    std::vector<std::string> text;
    std::vector<std::string> symbols;       // the toolbar's symbols below U+10000
    std::vector<std::string> wide_symbols;  // the symbols above U+FFFF
};
GuiFontFiles gui_font_files();

// Adds the fonts, at their sizes times `scale`, to `atlas` and builds it. Of each list the first file
// that is a usable font is taken; without one, text falls back to the toolkit's own font and
// symbols are left out.
GuiFonts load_gui_fonts(ImFontAtlas& atlas, const GuiFontFiles& files, float scale = 1.0f);
GuiFonts load_gui_fonts(ImFontAtlas& atlas, float scale = 1.0f);  // with the system's gui_font_files()

}  // namespace tarvo::platform
