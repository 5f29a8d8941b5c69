#include "client/network/server_url.hpp"

#include <gtest/gtest.h>

namespace tarvo::client {
namespace {

struct UrlCase {
    const char* url;
    std::optional<DialTarget> expected;
};

class ParseServerUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(ParseServerUrl, GivesWhereToDial) {
    EXPECT_EQ(parse_server_url(GetParam().url), GetParam().expected) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseServerUrl,
    ::testing::Values(
        UrlCase{"ws://relay.example:9000/ws",
                DialTarget{false, "relay.example", true, 9000, "relay.example:9000", "/ws"}},
        UrlCase{"ws://relay.example/ws",
                DialTarget{false, "relay.example", true, 80, "relay.example", "/ws"}},
        UrlCase{"wss://relay.example/ws?a=1&b=2#frag",
                DialTarget{true, "relay.example", true, 443, "relay.example", "/ws?a=1&b=2"}},
        UrlCase{"WSS://relay.example", DialTarget{true, "relay.example", true, 443, "relay.example", "/"}},
        UrlCase{"ws://127.0.0.1:17070", DialTarget{false, "127.0.0.1", false, 17070, "127.0.0.1:17070", "/"}},
        UrlCase{"ws://[::1]:8080/x", DialTarget{false, "::1", false, 8080, "[::1]:8080", "/x"}},
        UrlCase{"ws://relay.example:/ws",
                DialTarget{false, "relay.example", true, 80, "relay.example", "/ws"}},
        UrlCase{"ws://user:secret@relay.example/ws",
                DialTarget{false, "relay.example", true, 80, "relay.example", "/ws"}},
        UrlCase{"http://relay.example/ws", std::nullopt}, UrlCase{"https://relay.example/ws", std::nullopt},
        UrlCase{"", std::nullopt}, UrlCase{"relay.example:9000", std::nullopt},
        UrlCase{"ws:relay", std::nullopt}, UrlCase{"ws:///path", std::nullopt},
        UrlCase{"ws://relay.example:65536/", std::nullopt}, UrlCase{"ws://relay example/", std::nullopt}));

}  // namespace
}  // namespace tarvo::client
