#pragma once

// The GUI toolkit's rasteriser (stb_truetype) trusts a font file's table directory: an empty,
// truncated or random file in a font's place makes it read outside the data. A font is checked
// here before it is handed over.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tarvo::platform {

// System fonts are a few MB; a CJK face about 20 MB.
inline constexpr std::size_t kMaxFontFileBytes = 64u << 20;

// Whether `data` is a TrueType or OpenType font whose tables the rasteriser reads lie inside it:
// the directory, 'head', 'hhea', 'hmtx', 'maxp', a Unicode 'cmap' subtable, and 'loca'/'glyf'
// (or 'CFF ').
bool usable_font_data(std::span<const std::uint8_t> data);

// The file's bytes when it is a usable font of at most kMaxFontFileBytes; nothing otherwise.
// `utf8_path` is UTF-8 on every system.
std::optional<std::vector<std::uint8_t>> read_usable_font(const std::string& utf8_path);

}  // namespace tarvo::platform
