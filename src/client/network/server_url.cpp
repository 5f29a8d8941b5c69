#include "client/network/server_url.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>
#include <charconv>

namespace tarvo::client {

std::optional<DialTarget> parse_server_url(std::string_view url) {
    auto parsed = boost::urls::parse_uri(url);
    if (!parsed) return std::nullopt;
    const boost::urls::url_view& view = *parsed;

    DialTarget target;
    switch (view.scheme_id()) {
        case boost::urls::scheme::ws:
            target.tls = false;
            break;
        case boost::urls::scheme::wss:
            target.tls = true;
            break;
        default:
            return std::nullopt;
    }
    if (!view.has_authority() || view.encoded_host().empty()) return std::nullopt;
    target.host = view.host_address();
    target.host_is_name = view.host_type() == boost::urls::host_type::name;
    target.host_header = std::string(view.encoded_host());

    std::string_view port = view.port();
    if (view.has_port() && !port.empty()) {
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), target.port);
        if (ec != std::errc{} || end != port.data() + port.size()) return std::nullopt;
        target.host_header += ':';
        target.host_header += port;
    } else {
        target.port = target.tls ? 443 : 80;
    }

    std::string_view resource = view.encoded_target();
    if (resource.empty() || resource.front() != '/') target.target.push_back('/');
    target.target.append(resource);
    return target;
}

}  // namespace tarvo::client
