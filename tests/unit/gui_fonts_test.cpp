// Fonts found through fontconfig, and the atlas with the custom wide glyphs.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarvo::platform
