// The technician window's rules that are not drawing calls: fitting and pointer mapping, the key
// table, wheel factors, the throughput line, stroke width, faded alpha and the arrow head.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gui_text.hpp"
#include "tech/app/input_forwarding.hpp"
#include "tech/app/shape_display.hpp"
#include "tech/app/throughput.hpp"
#include "tech/app/view_geometry.hpp"
#include "tech/app/widgets.hpp"

namespace tarvo::tech {
namespace {

using platform::GuiKey;
using platform::GuiModifiers;
using platform::GuiPos;

TEST(FitImage, ShrinksToFitAndCentresButNeverEnlarges) {
    const ImageRect panel{{0, 0}, {1280, 720}};
    const ImageFit big = fit_image(panel, {3840, 2160});
    EXPECT_FLOAT_EQ(big.scale, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(big.image.width(), 1280.0f);
    EXPECT_FLOAT_EQ(big.image.height(), 720.0f);

    const ImageFit small = fit_image(panel, {800, 600});
    EXPECT_FLOAT_EQ(small.scale, 1.0f);
    EXPECT_FLOAT_EQ(small.image.min.x, 240.0f);
    EXPECT_FLOAT_EQ(small.image.min.y, 60.0f);
    EXPECT_FLOAT_EQ(small.image.max.x, 1040.0f);
    EXPECT_FLOAT_EQ(small.image.max.y, 660.0f);
}

TEST(FitImage, NotANumberQuotientTakesTheOther) {
    // A zero-sized panel over a zero-sized frame gives 0/0 on one axis.
    const ImageFit fit = fit_image(ImageRect{{0, 0}, {0, 100}}, {0, 200});
    EXPECT_FLOAT_EQ(fit.scale, 0.5f);
}

TEST(MapToRemotePixel, ClampsToTheImageAndEdgesMapToTheSize) {
    const ImageRect image{{100, 50}, {500, 350}};  // 400 x 300 showing 1920 x 1080
    const FrameSize frame{1920, 1080};
    struct Case {
        GuiPos pos;
        RemotePixel expected;
    };
    const Case cases[] = {
        {{100, 50}, {0, 0}},
        {{500, 350}, {1920, 1080}},  // bottom-right corner: one past the last pixel
        {{300, 200}, {960, 540}},
        {{0, 0}, {0, 0}},  // outside: clamped
        {{900, 900}, {1920, 1080}},
        {{100.1f, 50.1f}, {0, 0}},  // truncated toward zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(map_to_remote_pixel(c.pos, image, frame), c.expected) << c.pos.x << "," << c.pos.y;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(map_to_remote_pixel({nan, nan}, image, frame), (RemotePixel{0, 0}));
}

TEST(ToI32, TruncatesSaturatesAndMapsNotANumberToZero) {
    EXPECT_EQ(to_i32(-1.9f), -1);
    EXPECT_EQ(to_i32(1e20f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(to_i32(-1e20f), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(to_i32(std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(KeyTable, AlwaysSentKeys) {
    const GuiModifiers none;
    const std::pair<GuiKey, std::uint16_t> cases[] = {
        {GuiKey::ArrowDown, 0x28}, {GuiKey::ArrowLeft, 0x25}, {GuiKey::ArrowRight, 0x27},
        {GuiKey::ArrowUp, 0x26},   {GuiKey::Escape, 0x1B},    {GuiKey::Tab, 0x09},
        {GuiKey::Backspace, 0x08}, {GuiKey::Enter, 0x0D},     {GuiKey::Insert, 0x2D},
        {GuiKey::Delete, 0x2E},    {GuiKey::Home, 0x24},      {GuiKey::End, 0x23},
        {GuiKey::PageUp, 0x21},    {GuiKey::PageDown, 0x22},  {GuiKey::F1, 0x70},
        {GuiKey::F12, 0x7B},
    };
    for (const auto& [key, vk] : cases) {
        EXPECT_EQ(key_vk(key, none), vk) << static_cast<int>(key);
        GuiModifiers alt;
        alt.alt = true;
        EXPECT_EQ(key_vk(key, alt), vk) << static_cast<int>(key);
    }
}

TEST(KeyTable, CharacterKeysOnlyWithCtrlOrCommandAndWithoutAlt) {
    const std::pair<GuiKey, std::uint16_t> cases[] = {
        {GuiKey::Space, 0x20},  {GuiKey::Comma, 0xBC},       {GuiKey::Backslash, 0xDC},
        {GuiKey::Slash, 0xBF},  {GuiKey::OpenBracket, 0xDB}, {GuiKey::CloseBracket, 0xDD},
        {GuiKey::Minus, 0xBD},  {GuiKey::Period, 0xBE},      {GuiKey::Plus, 0xBB},
        {GuiKey::Equals, 0xBB}, {GuiKey::Semicolon, 0xBA},   {GuiKey::Num0, 0x30},
        {GuiKey::Num9, 0x39},   {GuiKey::A, 0x41},           {GuiKey::Z, 0x5A},
    };
    GuiModifiers ctrl;
    ctrl.ctrl = true;
    GuiModifiers command;
    command.command = true;
    GuiModifiers ctrl_alt = ctrl;
    ctrl_alt.alt = true;
    for (const auto& [key, vk] : cases) {
        EXPECT_EQ(key_vk(key, {}), std::nullopt) << static_cast<int>(key);
        EXPECT_EQ(key_vk(key, ctrl), vk) << static_cast<int>(key);
        EXPECT_EQ(key_vk(key, command), vk) << static_cast<int>(key);
        EXPECT_EQ(key_vk(key, ctrl_alt), std::nullopt) << static_cast<int>(key);
    }
}

TEST(KeyTable, NeverSentKeys) {
    GuiModifiers ctrl;
    ctrl.ctrl = true;
    for (GuiKey key : {GuiKey::Copy, GuiKey::Cut, GuiKey::Paste, GuiKey::Colon, GuiKey::Pipe,
                       GuiKey::Questionmark, GuiKey::Backtick, GuiKey::Quote, GuiKey::F13, GuiKey::F20}) {
        EXPECT_EQ(key_vk(key, {}), std::nullopt) << static_cast<int>(key);
        EXPECT_EQ(key_vk(key, ctrl), std::nullopt) << static_cast<int>(key);
    }
}

TEST(WheelFactor, ByUnit) {
    EXPECT_FLOAT_EQ(wheel_factor(platform::GuiWheelUnit::Point), 2.4f);
    EXPECT_FLOAT_EQ(wheel_factor(platform::GuiWheelUnit::Line), 120.0f);
    EXPECT_FLOAT_EQ(wheel_factor(platform::GuiWheelUnit::Page), 360.0f);
}

TEST(ThroughputText, FramesAndKilobytesPerSecond) {
    EXPECT_EQ(throughput_text({2'048'000, 30}, {0, 0}, 2.0), "15 quadros/s | 1000 KB/s");
    // A counter below the stored one (a new client) counts as no progress.
    EXPECT_EQ(throughput_text({10, 1}, {5000, 90}, 1.0), "0 quadros/s | 0 KB/s");
    EXPECT_EQ(throughput_text({1024 * 3, 3}, {1024, 1}, 1.0), "2 quadros/s | 2 KB/s");
}

TEST(ShapeDisplay, StrokeWidthFollowsTheViewScaleButStaysVisible) {
    EXPECT_FLOAT_EQ(shape_stroke_width(24.0f, 0.5f), 12.0f);
    EXPECT_FLOAT_EQ(shape_stroke_width(5.0f, 0.25f), 1.5f);
    EXPECT_FLOAT_EQ(shape_stroke_width(5.0f, 1.0f), 5.0f);
}

TEST(ShapeDisplay, FadedAlphaIsTruncated) {
    EXPECT_EQ(faded_alpha(255, 0.5f), 127);
    EXPECT_EQ(faded_alpha(255, 1.0f), 255);
    EXPECT_EQ(faded_alpha(90, 0.01f), 0);
    EXPECT_EQ(faded_alpha(200, 2.0f), 255);
}

TEST(ShapeDisplay, ArrowHeadLength) {
    struct Case {
        float length;
        float stroke;
        float head;
    };
    for (const Case& c : {Case{100, 6, 27}, Case{100, 2, 16}, Case{10, 6, 10}}) {
        const ArrowHead head = arrow_head(ImVec2(0, 0), ImVec2(c.length, 0), c.stroke);
        EXPECT_FLOAT_EQ(c.length - head.base.x, c.head) << c.length << " " << c.stroke;
        EXPECT_FLOAT_EQ(head.left.y, 0.55f * c.head);
        EXPECT_FLOAT_EQ(head.right.y, -0.55f * c.head);
    }
    const ArrowHead degenerate = arrow_head(ImVec2(5, 5), ImVec2(5, 5), 6);
    EXPECT_LE(std::fabs(degenerate.base.x - 5.0f), 0.001f);
}

TEST(GuiText, WideSymbolsBecomeTheirStandIns) {
    EXPECT_EQ(platform::gui_text("🖱 Controlar"), "\uE000 Controlar");
    EXPECT_EQ(platform::gui_text("🖍 Marca-texto 📁"), "\uE001 Marca-texto \uE002");
    EXPECT_EQ(platform::gui_text("✏ Caneta ⟳"), "✏ Caneta ⟳");
    // A megabyte of one symbol takes one pass (replacing in place took hours).
    std::string mice, stand_ins;
    for (int i = 0; i < 250'000; ++i) mice += "🖱", stand_ins += "\uE000";
    EXPECT_EQ(platform::gui_text(mice), stand_ins);
    // Truncated or malformed sequences pass unchanged.
    EXPECT_EQ(platform::gui_text("\xF0\x9F\x96"), "\xF0\x9F\x96");
    EXPECT_EQ(platform::gui_text("a\xF0"), "a\xF0");
}

// Labels wrap between words only, never inside "127.0.0.1:17163"; one unit of width a byte.
TEST(BreakBetweenWords, BreaksAtSpacesThatFitAndKeepsLongWordsWhole) {
    const auto bytes = [](std::string_view line) { return static_cast<float>(line.size()); };
    struct Case {
        const char* text;
        float width;
        const char* expected;
    };
    const Case cases[] = {
        {"Servidor local ativo em 127.0.0.1:17163", 33.0f, "Servidor local ativo em\n127.0.0.1:17163"},
        {"Servidor local ativo em 127.0.0.1:17163", 100.0f, "Servidor local ativo em 127.0.0.1:17163"},
        {"um dois tres", 7.0f, "um dois\ntres"},
        {"um dois tres", 3.0f, "um\ndois\ntres"},
        {"palavra-longa-demais curta", 5.0f, "palavra-longa-demais\ncurta"},
        {"linha um\nlinha dois", 9.0f, "linha um\nlinha\ndois"},
        {"", 10.0f, ""},
        {"exato", 5.0f, "exato"},
    };
    for (const Case& c : cases) EXPECT_EQ(break_between_words(c.text, c.width, bytes), c.expected) << c.text;
}

}  // namespace
}  // namespace tarvo::tech
