// Boost.Asio over Winsock and header-only {fmt}, through the prefix's link folders.
#define FMT_HEADER_ONLY
#include <fmt/format.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <cstdio>

int main() {
    boost::asio::io_context io;
    int ran = 0;
    boost::asio::post(io, [&] { ++ran; });
    io.run();
    std::string s = fmt::format("{} handler(s), boost {}", ran, BOOST_LIB_VERSION);
    std::printf("headers: %s\n", s.c_str());
    return ran == 1 ? 0 : 1;
}
