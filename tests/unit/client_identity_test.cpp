#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "client/attendance_id.hpp"
#include "client/greeting.hpp"

namespace tarvo::client {
namespace {

TEST(AttendanceId, IsNineDigitsInThreeGroups) {
    EXPECT_EQ(attendance_id_text(0), "100 000 000");
    EXPECT_EQ(attendance_id_text(899'999'999), "999 999 999");
    EXPECT_EQ(attendance_id_text(900'000'000), "100 000 000");
    EXPECT_EQ(attendance_id_text(4'294'967'295u), "794 967 295");
    const std::regex shape("[1-9][0-9]{2} [0-9]{3} [0-9]{3}");
    for (int i = 0; i < 200; ++i) EXPECT_TRUE(std::regex_match(draw_attendance_id(), shape));
}

struct EnvCase {
    const char* value;  // nullptr: unset
    const char* host;
    const char* user;
};

class Greeting : public ::testing::TestWithParam<EnvCase> {};

TEST_P(Greeting, ReadsComputerAndUserNames) {
    const auto& c = GetParam();
    for (const char* name : {"COMPUTERNAME", "USERNAME"}) {
        if (c.value)
            setenv(name, c.value, 1);
        else
            unsetenv(name);
    }
    EXPECT_EQ(host_name(), c.host);
    EXPECT_EQ(user_name(), c.user);
}

INSTANTIATE_TEST_SUITE_P(Cases, Greeting,
                         ::testing::Values(EnvCase{"ESTACAO-7", "ESTACAO-7", "ESTACAO-7"},
                                           EnvCase{"", "", ""}, EnvCase{nullptr, "PC", "usuário"},
                                           EnvCase{"jos\xe9", "PC", "usuário"}));

TEST(Greeting, HelloCarriesIdNamesAndMonitors) {
    setenv("COMPUTERNAME", "PC-1", 1);
    setenv("USERNAME", "maria", 1);
    std::vector<MonitorInfo> monitors{{"A", 0, 0, 1920, 1080, true}};
    EXPECT_EQ(make_hello("123 456 789", monitors),
              (ClientMsg{ClientMsg::Hello{1, "123 456 789", "PC-1", "maria", monitors}}));
}

}  // namespace
}  // namespace tarvo::client
