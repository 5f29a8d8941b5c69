#include "options.hpp"

#include <gtest/gtest.h>

#include "utf8.hpp"

namespace tarvo {
namespace {

using Args = std::vector<std::string>;

Args args(std::initializer_list<std::string> rest) {
    Args all{"tarvo.exe"};
    all.insert(all.end(), rest);
    return all;
}

TEST(ExecutableStem, DropsTheLastExtensionAndLowerCases) {
    struct Case {
        std::string path;
        std::string stem;
    };
    const std::vector<Case> cases = {
        {"/opt/tarvo/Tarvo-Tecnico.exe", "tarvo-tecnico"},
        {"TECNICO2.EXE", "tecnico2"},
        {"/usr/bin/tarvo", "tarvo"},
        {"/home/tecnico/bin/tarvo.exe", "tarvo"},
        {"archive.tar.gz", "archive.tar"},
        {".tarvo", ".tarvo"},
        {"T\xC3\x89"
         "CNICO.exe",
         "t\xC3\xA9"
         "cnico"},  // Unicode lower-casing of É
        {"\xC3\x81TECNICO", "\xC3\xA1tecnico"},
        {"bad\xFF.exe", "bad\xEF\xBF\xBD"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(executable_stem(c.path), c.stem);
    }
}

TEST(RoleChoice, TechnicianByOptionOrByName) {
    struct Case {
        Args args;
        std::string stem;
        Role role;
    };
    const std::vector<Case> cases = {
        {args({}), "tarvo", Role::Client},
        {args({"--tecnico"}), "tarvo", Role::Technician},
        {args({"--nome", "--tecnico"}), "tarvo", Role::Technician},
        {args({"--TECNICO"}), "tarvo", Role::Client},
        {args({"-tecnico"}), "tarvo", Role::Client},
        {args({}), "tarvo-tecnico", Role::Technician},
        {args({}), "tecnico2", Role::Technician},
        {args({}),
         "t\xC3\xA9"
         "cnico",
         Role::Client},
        {args({}), "", Role::Client},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stem);
        EXPECT_EQ(choose_role(c.args, c.stem), c.role);
    }
}

TEST(PortParsing, AcceptsOnlyPlainDecimalsUpTo65535) {
    struct Case {
        std::string value;
        std::optional<std::uint16_t> port;
    };
    const std::vector<Case> cases = {
        {"65535", 65535}, {"0", 0},    {"+443", 443}, {"+0080", 80}, {"00000000017070", 17070},
        {"65536", {}},    {"-1", {}},  {"80a", {}},   {"+", {}},     {"", {}},
        {"++80", {}},     {" 80", {}}, {"80 ", {}},   {"-0", {}},    {"99999999999999999999", {}},
        {"\xD9\xA1", {}},  // Arabic-Indic digit one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parse_port(c.value), c.port);
    }
}

TEST(ClientOptions, ServerUrlFromTheOptionThenTheEnvironmentThenBuiltIn) {
    struct Case {
        const char* name;
        Args args;
        const char* env;
        std::string url;
    };
    const std::string built_in = "wss://built.in/ws";
    const std::vector<Case> cases = {
        {"nothing", args({}), nullptr, built_in},
        {"environment", args({}), "ws://env:1/ws", "ws://env:1/ws"},
        {"empty environment", args({}), "", ""},
        {"invalid environment", args({}), "ws://\xFF", built_in},
        {"option", args({"--servidor", "ws://opt/ws"}), "ws://env/ws", "ws://opt/ws"},
        {"option last", args({"--servidor"}), "ws://env/ws", "ws://env/ws"},
        {"option last, no environment", args({"--servidor"}), nullptr, built_in},
        {"first option counts", args({"--servidor", "ws://a", "--servidor", "ws://b"}), nullptr, "ws://a"},
        {"option's value is an option", args({"--servidor", "--servidor"}), nullptr, "--servidor"},
        {"empty value", args({"--servidor", ""}), "ws://env/ws", ""},
        {"first occurrence last, second ignored", args({"x", "--servidor"}), nullptr, built_in},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(client_server_url(c.args, c.env, built_in), c.url);
    }
}

TEST(TechnicianOptions, PortAndNameWithTheirDefaults) {
    struct Case {
        const char* name;
        Args args;
        std::uint16_t port;
        std::string display_name;
    };
    const std::vector<Case> cases = {
        {"defaults", args({"--tecnico"}), 17070, "Orvel Tech"},
        {"both", args({"--tecnico", "--porta", "9000", "--nome", "Ana"}), 9000, "Ana"},
        {"first porta counts", args({"--porta", "9000", "--porta", "9001"}), 9000, "Orvel Tech"},
        {"invalid first porta is not replaced by a later one", args({"--porta", "x", "--porta", "9001"}),
         17070, "Orvel Tech"},
        {"porta last", args({"--porta"}), 17070, "Orvel Tech"},
        {"porta empty", args({"--porta", ""}), 17070, "Orvel Tech"},
        {"port zero", args({"--porta", "0"}), 0, "Orvel Tech"},
        {"empty name", args({"--nome", ""}), 17070, ""},
        {"nome last", args({"--nome"}), 17070, "Orvel Tech"},
        {"name that looks like an option", args({"--nome", "--tecnico"}), 17070, "--tecnico"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = technician_options(c.args);
        EXPECT_EQ(start.port, c.port);
        EXPECT_EQ(start.display_name, c.display_name);
    }
}

TEST(Startup, EachRoleReadsOnlyItsOwnOptions) {
    const auto client = parse_startup(args({"--porta", "1", "--nome", "x"}), "tarvo", nullptr);
    ASSERT_TRUE(std::holds_alternative<ClientStart>(client));
    EXPECT_EQ(std::get<ClientStart>(client).server_url, built_in_server_url());

    const auto tech = parse_startup(args({"--servidor", "ws://x"}), "tarvo-tecnico", "ws://env");
    ASSERT_TRUE(std::holds_alternative<TechnicianStart>(tech));
    EXPECT_EQ(std::get<TechnicianStart>(tech).port, 17070);
}

TEST(Startup, BuiltInUrlIsASecureWebSocketUrlOnTheWsPath) {
    const std::string_view url = built_in_server_url();
    EXPECT_TRUE(url.starts_with("wss://"));
    EXPECT_TRUE(url.ends_with("/ws"));
}

TEST(Arguments, InvalidUtf8BecomesReplacementCharacters) {
    const char* argv[] = {"tarvo", "--nome", "Jo\xE3o"};
    EXPECT_EQ(collect_arguments(3, argv), (Args{"tarvo", "--nome", "Jo\xEF\xBF\xBDo"}));
}

}  // namespace
}  // namespace tarvo
