#include <gtest/gtest.h>

#include <cstdlib>

#include "client/input/desktop_input.hpp"
#include "platform/input.hpp"

namespace tarvo::client {
namespace {

// A client started outside a desktop session must go on working without injecting anything.
TEST(InputWithoutDisplay, EveryCallDoesNothing) {
    ::unsetenv("DISPLAY");
    EXPECT_EQ(platform::system_input_backend().virtual_desktop(), platform::VirtualDesktop{});
    inject_mouse_move(100, 100);
    inject_mouse_button(MouseButton::Left, true);
    inject_wheel(-120, true);
    inject_key(0x11, true);
    inject_text("a\xC3\xA7\xC3\xA3o");
    release_all_input();
    EXPECT_EQ(platform::system_input_backend().scan_code(0x41), 0x1E);
}

}  // namespace
}  // namespace tarvo::client
