#include "support/free_tcp_port.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace tarvo::test {

std::uint16_t free_tcp_port() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io);
    boost::system::error_code error;
    const boost::asio::ip::tcp::endpoint any_port(boost::asio::ip::address_v4::loopback(), 0);
    acceptor.open(any_port.protocol(), error);
    if (!error) acceptor.bind(any_port, error);
    if (error) return 0;
    const auto bound = acceptor.local_endpoint(error);
    return error ? 0 : bound.port();
}

}  // namespace tarvo::test
