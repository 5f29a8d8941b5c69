#include "client/capture/monitors.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace tarvo::client {
namespace {

TEST(CleanDeviceName, StripsEveryLeadingNamespacePrefix) {
    struct Case {
        std::string reported;
        std::string listed;
    };
    const Case cases[] = {
        {"\\\\.\\DISPLAY2", "DISPLAY2"},
        {"\\\\.\\\\\\.\\DISPLAY1", "DISPLAY1"},
        {"DISPLAY3", "DISPLAY3"},
        {"screen\\\\.\\", "screen\\\\.\\"},
        {"\\\\.\\", ""},
        {"\\\\.DISPLAY1", "\\\\.DISPLAY1"},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_device_name(c.reported), c.listed) << c.reported;
}

TEST(MonitorInfoFrom, EmptyOrInvertedRectanglesAreOnePixel) {
    struct Case {
        std::int32_t left, top, right, bottom;
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {-1920, 0, 0, 1080, 1920, 1080},
        {100, 100, 100, 100, 1, 1},
        {100, 100, 50, 40, 1, 1},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, UINT_MAX, UINT_MAX},
    };
    for (const Case& c : cases) {
        MonitorInfo m = monitor_info_from({"\\\\.\\DISPLAY1", c.left, c.top, c.right, c.bottom, true});
        EXPECT_EQ(m.name, "DISPLAY1");
        EXPECT_EQ(m.x, c.left);
        EXPECT_EQ(m.y, c.top);
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.height, c.height);
        EXPECT_TRUE(m.primary);
    }
}

std::vector<std::string> names(const std::vector<MonitorInfo>& monitors) {
    std::vector<std::string> result;
    for (const auto& m : monitors) result.push_back(m.name);
    return result;
}

TEST(SortMonitors, PrimaryFirstThenXThenYKeepingEnumerationOrderOfTies) {
    std::vector<MonitorInfo> monitors = {
        {"right", 1920, -300, 1920, 1080, false}, {"tie-a", 5000, 0, 800, 600, false},
        {"below", 1920, 1080, 1920, 1080, false}, {"primary", 0, 0, 1920, 1080, true},
        {"left", -1920, 0, 1920, 1080, false},    {"tie-b", 5000, 0, 1024, 768, false},
    };
    sort_monitors(monitors);
    EXPECT_EQ(names(monitors),
              (std::vector<std::string>{"primary", "left", "right", "below", "tie-a", "tie-b"}));
}

}  // namespace
}  // namespace tarvo::client
