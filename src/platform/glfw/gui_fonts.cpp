#include "platform/glfw/gui_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/glfw/font_file_check.hpp"
#include "platform/gui_text.hpp"

namespace tarvo::platform {
namespace {

constexpr float kBodySize = 15.0f;
constexpr float kSmallSize = 12.0f;
constexpr float kHeadingSize = 21.0f;

// Latin text, punctuation and the replacement character come from the text font...
constexpr ImWchar kTextRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x2190, 0x21FF, 0xFFFD, 0xFFFD, 0};
// ...the toolbar's symbols from the symbol font.
constexpr ImWchar kSymbolRanges[] = {0x2700, 0x27BF, 0x27F0, 0x27FF, 0x2B00, 0x2BFF, 0};

struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeFace(const std::string& file, float pixel_size) {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        if (FT_New_Face(library, file.c_str(), 0, &face) != 0) face = nullptr;
        if (face) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    }
    ~FreeTypeFace() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

struct PendingGlyph {
    int rect_id;
    FT_UInt glyph_index;
};

// Reserves atlas room for the wide glyphs; their pixels are drawn once the atlas is built.
std::vector<PendingGlyph> reserve_wide_glyphs(ImFontAtlas& atlas, ImFont* font, FreeTypeFace& symbols,
                                              float ascent) {
    std::vector<PendingGlyph> pending;
    if (!symbols.face) return pending;
    for (const WideGlyph& glyph : kWideGlyphs) {
        const FT_UInt index = FT_Get_Char_Index(symbols.face, glyph.code_point);
        if (index == 0 || FT_Load_Glyph(symbols.face, index, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = symbols.face->glyph;
        const int width = static_cast<int>(slot->bitmap.width);
        const int height = static_cast<int>(slot->bitmap.rows);
        if (width == 0 || height == 0) continue;
        const float advance = static_cast<float>(slot->advance.x) / 64.0f;
        const ImVec2 offset(static_cast<float>(slot->bitmap_left),
                            ascent - static_cast<float>(slot->bitmap_top));
        const int id = atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(glyph.stand_in), width, height,
                                                    advance, offset);
        pending.push_back({id, index});
    }
    return pending;
}

void draw_wide_glyphs(ImFontAtlas& atlas, FreeTypeFace& symbols, const std::vector<PendingGlyph>& pending) {
    unsigned char* pixels = nullptr;
    int atlas_width = 0;
    int atlas_height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &atlas_width, &atlas_height);
    for (const PendingGlyph& glyph : pending) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(glyph.rect_id);
        if (!rect || !rect->IsPacked() || FT_Load_Glyph(symbols.face, glyph.glyph_index, FT_LOAD_RENDER) != 0)
            continue;
        const FT_Bitmap& bitmap = symbols.face->glyph->bitmap;
        const int rows = std::min<int>(static_cast<int>(bitmap.rows), rect->Height);
        const int cols = std::min<int>(static_cast<int>(bitmap.width), rect->Width);
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                unsigned char* out = pixels + ((rect->Y + y) * atlas_width + rect->X + x) * 4;
                out[0] = out[1] = out[2] = 255;
                out[3] = bitmap.buffer[y * bitmap.pitch + x];
            }
        }
    }
}

// The ascent the toolkit gives a font of `size` pixels, from the face's own metrics.
float toolkit_ascent(const std::string& file, float size) {
    FreeTypeFace face(file, size);
    if (!face.face) return size * 0.8f;
    const float ascender = static_cast<float>(face.face->ascender);
    const float descender = static_cast<float>(face.face->descender);
    return std::round(ascender * size / (ascender - descender));
}

// The first candidate that is a usable font, read.
struct FontChoice {
    std::string file;
    std::vector<std::uint8_t> bytes;
};
std::optional<FontChoice> first_usable(const std::vector<std::string>& candidates) {
    for (const std::string& file : candidates) {
        if (auto bytes = read_usable_font(file)) return FontChoice{file, std::move(*bytes)};
    }
    return std::nullopt;
}

// The atlas frees the font data it is given: each font gets a copy of its own.
ImFont* add_font(ImFontAtlas& atlas, const FontChoice& font, float size, ImFontConfig config,
                 const ImWchar* ranges) {
    void* data = IM_ALLOC(font.bytes.size());
    std::memcpy(data, font.bytes.data(), font.bytes.size());
    config.FontDataOwnedByAtlas = true;
    return atlas.AddFontFromMemoryTTF(data, static_cast<int>(font.bytes.size()), size, &config, ranges);
}

ImFont* add_text_font(ImFontAtlas& atlas, const std::optional<FontChoice>& font, float size) {
    if (!font) return nullptr;
    ImFontConfig config;
    config.OversampleH = 2;
    return add_font(atlas, *font, size, config, kTextRanges);
}

// Symbols that no font supplied draw as nothing, not as the toolkit's "?": glyphs of no size and
// no advance.
void hide_missing_symbols(ImFont* font) {
    bool added = false;
    const auto hide = [&](ImWchar c) {
        if (font->FindGlyphNoFallback(c)) return;
        font->AddGlyph(nullptr, c, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        added = true;
    };
    for (const ImWchar* range = kSymbolRanges; range[0] != 0; range += 2)
        for (unsigned c = range[0]; c <= range[1]; ++c) hide(static_cast<ImWchar>(c));
    for (const WideGlyph& glyph : kWideGlyphs) hide(static_cast<ImWchar>(glyph.stand_in));
    if (added) font->BuildLookupTable();
}

}  // namespace

GuiFonts load_gui_fonts(ImFontAtlas& atlas, float scale) {
    return load_gui_fonts(atlas, gui_font_files(), scale);
}

GuiFonts load_gui_fonts(ImFontAtlas& atlas, const GuiFontFiles& files, float scale) {
    // Whole pixels: a glyph drawn at a fractional size blurs.
    const auto scaled = [scale](float size) { return std::max(1.0f, std::round(size * scale)); };
    const float body_size = scaled(kBodySize);
    const std::optional<FontChoice> text_file = first_usable(files.text);
    const std::optional<FontChoice> symbol_file = first_usable(files.symbols);
    std::optional<std::string> wide_file;
    if (auto wide = first_usable(files.wide_symbols)) wide_file = std::move(wide->file);

    GuiFonts fonts;
    fonts.scale = scale;
    fonts.body = add_text_font(atlas, text_file, body_size);
    if (!fonts.body) {
        ImFontConfig config;  // as the toolkit sets its own font up, at its 13 pixels times the scale
        config.OversampleH = config.OversampleV = 1;
        config.PixelSnapH = true;
        config.SizePixels = scaled(13.0f);
        fonts.body = atlas.AddFontDefault(&config);
    }
    if (symbol_file) {
        ImFontConfig merge;
        merge.MergeMode = true;
        add_font(atlas, *symbol_file, body_size, merge, kSymbolRanges);
    }
    fonts.small = add_text_font(atlas, text_file, scaled(kSmallSize));
    fonts.heading = add_text_font(atlas, text_file, scaled(kHeadingSize));
    fonts.size16 = add_text_font(atlas, text_file, scaled(16.0f));
    fonts.size18 = add_text_font(atlas, text_file, scaled(18.0f));

    std::vector<PendingGlyph> pending;
    std::unique_ptr<FreeTypeFace> symbols;
    if (wide_file) {
        symbols = std::make_unique<FreeTypeFace>(*wide_file, body_size);
        const float ascent = text_file ? toolkit_ascent(text_file->file, body_size) : body_size * 0.8f;
        pending = reserve_wide_glyphs(atlas, fonts.body, *symbols, ascent);
    }
    atlas.Build();
    if (symbols) draw_wide_glyphs(atlas, *symbols, pending);
    for (ImFont* font : {fonts.body, fonts.small, fonts.heading, fonts.size16, fonts.size18})
        if (font) hide_missing_symbols(font);
    return fonts;
}

}  // namespace tarvo::platform
