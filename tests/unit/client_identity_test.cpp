#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "client/network/greeting.hpp"
#include "client/session/attendance_id.hpp"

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

// What the system itself calls this computer and this user, as a test sees it.
std::string uname_node() {
    utsname names{};
    return ::uname(&names) == 0 ? names.nodename : "";
}
std::string passwd_name() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry && entry->pw_name ? entry->pw_name : "";
}

struct EnvCase {
    const char* value;  // nullptr: unset
    bool system_names;  // true: the system's own names are expected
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
    ASSERT_FALSE(uname_node().empty());
    ASSERT_FALSE(passwd_name().empty());
    EXPECT_EQ(host_name(), c.system_names ? uname_node() : c.host);
    EXPECT_EQ(user_name(), c.system_names ? passwd_name() : c.user);
}

// Unset or not valid UTF-8: the system's host and login names, never the "PC" / "usuário" defaults
// while the system knows better.
INSTANTIATE_TEST_SUITE_P(Cases, Greeting,
                         ::testing::Values(EnvCase{"ESTACAO-7", false, "ESTACAO-7", "ESTACAO-7"},
                                           EnvCase{"", false, "", ""}, EnvCase{nullptr, true, "", ""},
                                           EnvCase{"jos\xe9", true, "", ""}));

TEST(Greeting, HelloCarriesIdNamesAndMonitors) {
    setenv("COMPUTERNAME", "PC-1", 1);
    setenv("USERNAME", "maria", 1);
    std::vector<MonitorInfo> monitors{{"A", 0, 0, 1920, 1080, true}};
    EXPECT_EQ(make_hello("123 456 789", monitors),
              (ClientMsg{ClientMsg::Hello{1, "123 456 789", "PC-1", "maria", monitors}}));
}

}  // namespace
}  // namespace tarvo::client
