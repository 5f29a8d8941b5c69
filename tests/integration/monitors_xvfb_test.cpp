/*
 * Checks the monitor list against a virtual X server, first with its bare screen and then with two
 * logical monitors laid over it, and finally with no display to open.
 */
#include <gtest/gtest.h>

#include "client/capture/monitors.hpp"
#include "support/xvfb.hpp"

namespace tarvo::client {
namespace {

TEST(ListMonitorsOnX, PlainScreenIsOnePrimaryMonitorAndLogicalMonitorsSortPrimaryFirst) {
    test::Xvfb xvfb({.width = 3840, .height = 1080, .depth = 24, .fbdir = {}});
    ASSERT_TRUE(xvfb.ok());

    std::vector<MonitorInfo> plain = list_monitors();
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0], (MonitorInfo{"screen", 0, 0, 3840, 1080, true}));

    ASSERT_EQ(xvfb.run("xrandr --setmonitor LEFT 1920/508x1080/286+0+0 screen >/dev/null"), 0);
    ASSERT_EQ(xvfb.run("xrandr --setmonitor '*RIGHT' 1920/508x1080/286+1920+0 none >/dev/null"), 0);
    std::vector<MonitorInfo> two = list_monitors();
    ASSERT_EQ(two.size(), 2u);
    // RIGHT was added second yet comes first, as the primary; the star that marks it so is not
    // part of its name.
    EXPECT_EQ(two[0], (MonitorInfo{"RIGHT", 1920, 0, 1920, 1080, true}));
    EXPECT_EQ(two[1], (MonitorInfo{"LEFT", 0, 0, 1920, 1080, false}));
}

TEST(ListMonitorsOnX, NoDisplayGivesAnEmptyList) {
    ::setenv("DISPLAY", ":none", 1);
    EXPECT_TRUE(list_monitors().empty());
    ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace tarvo::client
