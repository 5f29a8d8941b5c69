// Fonts found through fontconfig, and the atlas with the custom wide glyphs.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "platform/glfw/font_file_check.hpp"
#include "platform/glfw/gui_fonts.hpp"
#include "platform/gui_text.hpp"
#include "platform/linux/font_lookup.hpp"

// fontconfig's own initialisation leaks a few bytes that no caller can free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace tarvo::platform {
namespace {

TEST(GuiFonts, FindsInstalledFamiliesOnly) {
    const auto dejavu = find_font_file("DejaVu Sans");
    ASSERT_TRUE(dejavu);
    EXPECT_NE(dejavu->find("DejaVuSans"), std::string::npos);
    EXPECT_TRUE(find_font_file("Symbola"));
    EXPECT_FALSE(find_font_file("No Such Family Tarvo"));
}

TEST(GuiFonts, AtlasHoldsTextSymbolsAndWideGlyphs) {
    ImGuiContext* context = ImGui::CreateContext();
    const GuiFonts fonts = load_gui_fonts(*ImGui::GetIO().Fonts);
    ASSERT_TRUE(fonts.body && fonts.small && fonts.heading && fonts.size16 && fonts.size18);
    for (ImWchar c : {ImWchar(U'é'), ImWchar(U'✏'), ImWchar(U'⟳'), ImWchar(U'⬜'), ImWchar(U'➡')})
        EXPECT_NE(fonts.body->FindGlyphNoFallback(c), nullptr) << static_cast<int>(c);
    for (const WideGlyph& glyph : kWideGlyphs) {
        const ImFontGlyph* found = fonts.body->FindGlyphNoFallback(static_cast<ImWchar>(glyph.stand_in));
        ASSERT_NE(found, nullptr) << static_cast<int>(glyph.stand_in);
        EXPECT_GT(found->AdvanceX, 0.0f);
    }
    EXPECT_FLOAT_EQ(fonts.size18->FontSize, 18.0f);
    ImGui::DestroyContext(context);
}

// Bytes in a font's place: a real face, and what a broken or hostile file holds.
struct BrokenFont {
    const char* label;
    std::vector<std::uint8_t> (*make)(std::vector<std::uint8_t> real);
    bool usable;
};

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> random_bytes(std::size_t size) {
    std::mt19937 random(27);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::filesystem::path write_font(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The directory entry of `tag` in a real face.
std::size_t table_record(const std::vector<std::uint8_t>& font, const char* tag) {
    const std::size_t count = (std::size_t{font[4]} << 8) | font[5];
    for (std::size_t i = 0; i < count; ++i)
        if (std::equal(tag, tag + 4, font.begin() + 12 + 16 * i)) return 12 + 16 * i;
    return 0;
}

TEST(FontFileCheck, TakesRealFacesAndRefusesBrokenOnes) {
    const auto dejavu = find_font_file("DejaVu Sans");
    ASSERT_TRUE(dejavu);
    const std::vector<std::uint8_t> real = file_bytes(*dejavu);
    ASSERT_GT(real.size(), 50'000u);
    const BrokenFont cases[] = {
        {"real face", [](std::vector<std::uint8_t> f) { return f; }, true},
        {"empty", [](std::vector<std::uint8_t>) { return std::vector<std::uint8_t>{}; }, false},
        {"random 50 kB", [](std::vector<std::uint8_t>) { return random_bytes(50'000); }, false},
        {"random 50 kB after a TrueType tag",
         [](std::vector<std::uint8_t>) {
             auto f = random_bytes(50'000);
             f[0] = 0, f[1] = 1, f[2] = 0, f[3] = 0;
             return f;
         },
         false},
        {"cut to half",
         [](std::vector<std::uint8_t> f) {
             f.resize(f.size() / 2);
             return f;
         },
         false},
        {"directory only",
         [](std::vector<std::uint8_t> f) {
             f.resize(12 + 16 * ((std::size_t{f[4]} << 8) | f[5]));
             return f;
         },
         false},
        {"head's magic number wrong",
         [](std::vector<std::uint8_t> f) {
             const std::size_t record = table_record(f, "head");
             const std::size_t offset = (std::size_t{f[record + 8]} << 24) |
                                        (std::size_t{f[record + 9]} << 16) |
                                        (std::size_t{f[record + 10]} << 8) | f[record + 11];
             f[offset + 12] ^= 0xFF;
             return f;
         },
         false},
        {"cmap renamed away",
         [](std::vector<std::uint8_t> f) {
             f[table_record(f, "cmap")] = 'X';
             return f;
         },
         false},
        {"loca longer than the file",
         [](std::vector<std::uint8_t> f) {
             const std::size_t record = table_record(f, "loca");
             f[record + 12] = 0x7F;  // length
             return f;
         },
         false},
    };
    for (const BrokenFont& c : cases) {
        const std::vector<std::uint8_t> bytes = c.make(real);
        EXPECT_EQ(usable_font_data(bytes), c.usable) << c.label;
        EXPECT_EQ(read_usable_font(write_font("check.ttf", bytes).string()).has_value(), c.usable) << c.label;
    }
    EXPECT_FALSE(read_usable_font((std::filesystem::path(::testing::TempDir()) / "none.ttf").string()));
}

// Broken files are passed over for the next choice, and with none left the toolkit's own font
// serves; the atlas builds either way.
TEST(GuiFonts, BrokenFilesGiveWayToTheNextChoice) {
    const auto dejavu = find_font_file("DejaVu Sans");
    ASSERT_TRUE(dejavu);
    const std::string empty = write_font("empty.ttf", {}).string();
    const std::string random = write_font("random.ttf", random_bytes(50'000)).string();

    ImGuiContext* context = ImGui::CreateContext();
    GuiFonts fonts = load_gui_fonts(*ImGui::GetIO().Fonts, {{empty, random, *dejavu}, {random}, {empty}});
    ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    ASSERT_TRUE(fonts.body && fonts.size18);
    EXPECT_FLOAT_EQ(fonts.body->FontSize, 15.0f);  // DejaVu Sans, not the toolkit's 13-pixel font
    EXPECT_NE(fonts.body->FindGlyphNoFallback(ImWchar(U'é')), nullptr);
    const ImFontGlyph* pen = fonts.body->FindGlyphNoFallback(ImWchar(U'✏'));  // no symbol font left
    EXPECT_TRUE(pen == nullptr || !pen->Visible);
    ImGui::DestroyContext(context);

    context = ImGui::CreateContext();
    fonts = load_gui_fonts(*ImGui::GetIO().Fonts, {{random, empty}, {empty, random}, {random}});
    ASSERT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    ASSERT_NE(fonts.body, nullptr);
    EXPECT_FLOAT_EQ(fonts.body->FontSize, 13.0f);  // the toolkit's own
    EXPECT_EQ(fonts.small, nullptr);
    ImGui::DestroyContext(context);
}

// Without a symbol font the toolbar's symbols take no room and draw nothing (the toolkit would
// draw "?" for each).
TEST(GuiFonts, SymbolsWithoutAFontDrawAsNothing) {
    const auto dejavu = find_font_file("DejaVu Sans");
    ASSERT_TRUE(dejavu);
    ImGuiContext* context = ImGui::CreateContext();
    const GuiFonts fonts = load_gui_fonts(*ImGui::GetIO().Fonts, {{*dejavu}, {}, {}});
    ASSERT_TRUE(fonts.body && fonts.small);
    for (ImFont* font : {fonts.body, fonts.small}) {
        for (ImWchar c : {ImWchar(U'✏'), ImWchar(U'⟳'), ImWchar(U'⬜'), ImWchar(kWideGlyphs[0].stand_in)}) {
            const ImFontGlyph* glyph = font->FindGlyph(c);
            ASSERT_NE(glyph, nullptr);
            EXPECT_NE(glyph->Codepoint, static_cast<unsigned>('?')) << static_cast<int>(c);
            EXPECT_FALSE(glyph->Visible) << static_cast<int>(c);
            EXPECT_FLOAT_EQ(glyph->AdvanceX, 0.0f) << static_cast<int>(c);
        }
        EXPECT_NE(font->FindGlyphNoFallback(ImWchar(U'é')), nullptr);
    }
    ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace tarvo::platform
