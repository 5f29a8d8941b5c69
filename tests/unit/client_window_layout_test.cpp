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

}  // namespace
}  // namespace tarvo::client
