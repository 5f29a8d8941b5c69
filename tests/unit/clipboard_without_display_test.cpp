/*
 * Checks that without DISPLAY the clipboard calls report failure through their return values:
 * nullopt or false.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clipboard.hpp"

namespace tarvo::platform {
namespace {

TEST(ClipboardWithoutDisplay, EveryCallFails) {
    ::unsetenv("DISPLAY");
    EXPECT_EQ(read_clipboard_text(), std::nullopt);
    EXPECT_FALSE(write_clipboard_text("text"));
    EXPECT_EQ(clipboard_change_counter(), std::nullopt);
}

}  // namespace
}  // namespace tarvo::platform
