#pragma once

// Where a server URL tells the client to dial: "ws" over TCP, "wss" over TLS.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::client {

struct DialTarget {
    bool tls = false;
    std::string host;           // as resolved: decoded, an IPv6 address without brackets
    bool host_is_name = false;  // a registered name (sent for SNI), not an IP address
    std::uint16_t port = 0;     // the URL's own, else 80 for ws and 443 for wss
    std::string host_header;    // the Host header: host and explicit port as the URL writes them
    std::string target;         // path and query of the handshake request, "/" at least
    bool operator==(const DialTarget&) const = default;
};

// Nothing for a URL that does not parse, has no host or has another scheme.
std::optional<DialTarget> parse_server_url(std::string_view url);

}  // namespace tarvo::client
