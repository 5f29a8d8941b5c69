#pragma once

// The technician window's fonts: DejaVu Sans for text and Symbola for the toolbar's symbols, both
// found through fontconfig. Symbols above U+FFFF are drawn into the atlas as custom glyphs.

#include <optional>
#include <string>

#include <imgui.h>

#include "platform/gui_host.hpp"

namespace tarvo::platform {

// The file of the font family's regular face; nothing when fontconfig has no such family.
std::optional<std::string> find_font_file(const std::string& family);

// Adds the fonts to `atlas` and builds it. Missing fonts fall back to the toolkit's own.
GuiFonts load_gui_fonts(ImFontAtlas& atlas);

}  // namespace tarvo::platform
