#pragma once

// The technician window's fonts: a text face and a symbol face for the toolbar's symbols, found by
// each system's back end. Symbols above U+FFFF are drawn into the atlas as custom glyphs.

#include <optional>
#include <string>

#include <imgui.h>

#include "platform/gui_host.hpp"

namespace tarvo::platform {

// The font files (UTF-8 paths) the system has for the window; nothing where it has none.
struct GuiFontFiles {
    std::optional<std::string> text;
    std::optional<std::string> symbols;       // the toolbar's symbols below U+10000
    std::optional<std::string> wide_symbols;  // the symbols above U+FFFF
};
GuiFontFiles gui_font_files();

// Adds the fonts to `atlas` and builds it. Missing fonts fall back to the toolkit's own.
GuiFonts load_gui_fonts(ImFontAtlas& atlas);

}  // namespace tarvo::platform
