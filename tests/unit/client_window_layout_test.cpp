#include "client/window/client_window_layout.hpp"

#include <gtest/gtest.h>

namespace tarvo::client {
namespace {

TEST(ClientWindowLayout, ScalesWithTheSystemDpiButNeverBelow96) {
    struct Case {
        unsigned dpi;
        int width, height;
        int text_font, small_font, id_font, button_font;
        LayoutRect id_rect;
    };
    const Case cases[] = {
        {96, 380, 250, 15, 13, 34, 14, {20, 42, 340, 48}},
        {144, 570, 375, 22, 19, 51, 21, {30, 63, 510, 72}},
        {72, 380, 250, 15, 13, 34, 14, {20, 42, 340, 48}},
        {0, 380, 250, 15, 13, 34, 14, {20, 42, 340, 48}},
        {120, 475, 312, 18, 16, 42, 17, {25, 52, 425, 60}},  // 312.5 truncates
    };
    for (const Case& c : cases) {
        const ClientWindowLayout layout = client_window_layout(c.dpi);
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(layout.client_width, c.width);
        EXPECT_EQ(layout.client_height, c.height);
        EXPECT_EQ(layout.controls[0].font.height, c.text_font);
        EXPECT_EQ(layout.controls[2].font.height, c.small_font);
        EXPECT_EQ(layout.controls[1].font.height, c.id_font);
        EXPECT_EQ(layout.controls[4].font.height, c.button_font);
        EXPECT_EQ(layout.controls[1].rect, c.id_rect);
    }
}

// The status label takes the height its text needs, never less than its own; the buttons below
// move down and the window grows by the same amount; the controls above stay.
TEST(ClientWindowLayout, AStatusThatNeedsMoreRoomPushesTheButtonsAndTheBottomDown) {
    struct Case {
        unsigned dpi;
        int status_height;
        int extra;
    };
    const Case cases[] = {{96, 18, 0}, {96, 40, 0}, {96, 90, 50}, {144, 60, 0}, {144, 150, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " dpi, " << c.status_height);
        const ClientWindowLayout base = client_window_layout(c.dpi);
        const ClientWindowLayout grown = grown_for_status(base, c.status_height);
        EXPECT_EQ(grown.client_width, base.client_width);
        EXPECT_EQ(grown.client_height, base.client_height + c.extra);
        for (std::size_t i = 0; i < base.controls.size(); ++i) {
            LayoutRect want = base.controls[i].rect;
            if (base.controls[i].control == ClientControl::StatusLabel) want.height += c.extra;
            if (base.controls[i].kind == LayoutControlKind::Button) want.y += c.extra;
            EXPECT_EQ(grown.controls[i].rect, want) << i;
        }
    }
}

}  // namespace
}  // namespace tarvo::client
