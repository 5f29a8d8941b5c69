#include "platform/linux/xtest_input_translate.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "client/input/input_records.hpp"

namespace tarvo::platform::xtest {
namespace {

// The pointer must land on the pixel the technician chose, whatever the desktop's size.
TEST(XTestTranslate, AbsoluteCoordinatesMapBackToTheSamePixel) {
    for (const std::int32_t origin : {0, -1920}) {
        for (std::int32_t extent = 1; extent <= 8192; extent += (extent < 64 ? 1 : 97)) {
            for (std::int32_t offset = 0; offset < extent; ++offset) {
                const VirtualDesktop desktop{origin, 0, extent, 1};
                const auto absolute = client::mouse_move_input(origin + offset, 0, desktop).dx;
                ASSERT_EQ(desktop_pixel(absolute, origin, extent), origin + offset)
                    << "extent " << extent << " offset " << offset;
            }
        }
    }
}

TEST(XTestTranslate, AbsoluteCoordinatesOutsideTheDesktopAreClamped) {
    EXPECT_EQ(desktop_pixel(-5, 0, 1920), 0);
    EXPECT_EQ(desktop_pixel(70000, 0, 1920), 1919);
    EXPECT_EQ(desktop_pixel(65535, 0, 0), 0);
}

TEST(XTestTranslate, VirtualKeysOfTheTechnicianHaveKeysymsAndScanCodes) {
    struct Case {
        std::uint16_t vk;
        unsigned long keysym;
        std::uint16_t scan;
    };
    const Case cases[] = {
        {0x41, XK_a, 0x1E},         {0x5A, XK_z, 0x2C},          {0x30, XK_0, 0x0B},
        {0x39, XK_9, 0x0A},         {0x70, XK_F1, 0x3B},         {0x7B, XK_F12, 0x58},
        {0x25, XK_Left, 0x4B},      {0x22, XK_Next, 0x51},       {0x2E, XK_Delete, 0x53},
        {0x1B, XK_Escape, 0x01},    {0x09, XK_Tab, 0x0F},        {0x08, XK_BackSpace, 0x0E},
        {0x0D, XK_Return, 0x1C},    {0x20, XK_space, 0x39},      {0x10, XK_Shift_L, 0x2A},
        {0x11, XK_Control_L, 0x1D}, {0x12, XK_Alt_L, 0x38},      {0x5B, XK_Super_L, 0x5B},
        {0xBA, XK_semicolon, 0x27}, {0xBB, XK_plus, 0x0D},       {0xBF, XK_slash, 0x35},
        {0xDC, XK_backslash, 0x2B}, {0xDE, XK_apostrophe, 0x28}, {0x6F, XK_KP_Divide, 0x35},
        {0x60, XK_KP_0, 0x52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vk);
        EXPECT_EQ(keysyms_for_virtual_key(c.vk).keysym, c.keysym);
        EXPECT_EQ(set1_scan_code(c.vk), c.scan);
    }
    EXPECT_EQ(keysyms_for_virtual_key(0x00).keysym, 0u);
    EXPECT_EQ(keysyms_for_virtual_key(0xFF).keysym, 0u);
    EXPECT_EQ(set1_scan_code(0xFF), 0u);
    EXPECT_EQ(keysyms_for_virtual_key(0xA5).fallback, static_cast<unsigned long>(XK_ISO_Level3_Shift));
}

TEST(XTestTranslate, CharactersBecomeLatin1OrUnicodeKeysyms) {
    EXPECT_EQ(keysym_for_code_point(U'a'), static_cast<unsigned long>(XK_a));
    EXPECT_EQ(keysym_for_code_point(U'\u00E7'), static_cast<unsigned long>(XK_ccedilla));
    EXPECT_EQ(keysym_for_code_point(U'\u20AC'), 0x010020ACul);
    EXPECT_EQ(keysym_for_code_point(U'\U0001F600'), 0x0101F600ul);
    EXPECT_EQ(keysym_for_code_point(U'\n'), static_cast<unsigned long>(XK_Return));
    EXPECT_EQ(keysym_for_code_point(U'\t'), static_cast<unsigned long>(XK_Tab));
    EXPECT_EQ(keysym_for_code_point(0x07), 0u);
    EXPECT_EQ(keysym_for_code_point(0x85), 0u);
    EXPECT_EQ(keysym_for_code_point(0xD800), 0u);
}

TEST(XTestTranslate, WheelUnitsBecomeWholeClicksAndKeepTheRest) {
    WheelClicks wheel;
    EXPECT_EQ(wheel.add(120), 1);
    EXPECT_EQ(wheel.add(-360), -3);
    EXPECT_EQ(wheel.add(60), 0);
    EXPECT_EQ(wheel.add(60), 1);
    EXPECT_EQ(wheel.add(-119), 0);
    EXPECT_EQ(wheel.add(-1), -1);
    EXPECT_EQ(wheel.add(2), 0);
    EXPECT_EQ(wheel.add(-2), 0);
    EXPECT_EQ(wheel.add(INT32_MAX), WheelClicks::max_clicks);
    EXPECT_EQ(wheel.add(INT32_MIN), -WheelClicks::max_clicks);
}

TEST(XTestTranslate, SurrogatePairsJoinIntoOneCharacter) {
    Utf16Joiner joiner;
    EXPECT_EQ(joiner.add(u'a'), std::optional<char32_t>(U'a'));
    EXPECT_EQ(joiner.add(0xD83D), std::nullopt);
    EXPECT_EQ(joiner.add(0xDE00), std::optional<char32_t>(U'\U0001F600'));
    EXPECT_EQ(joiner.add(0xDE00), std::nullopt);  // a trailing half alone
    EXPECT_EQ(joiner.add(0xD83D), std::nullopt);
    EXPECT_EQ(joiner.add(u'b'), std::optional<char32_t>(U'b'));  // a leading half alone is dropped
}

}  // namespace
}  // namespace tarvo::platform::xtest
