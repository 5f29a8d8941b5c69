#include "support/ws_test_client.hpp"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>

#include "codec.hpp"

namespace tarvo::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using boost::system::error_code;

template <class Done>
bool WsTestClient::run_until(Done done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    context_.restart();
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        context_.run_one_for(deadline - now);
    }
    return true;
}

WsTestClient::WsTestClient(std::uint16_t port, std::string path, std::chrono::milliseconds timeout)
    : ws_(context_) {
    bool done = false;
    error_code result;
    asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    beast::get_lowest_layer(ws_).async_connect(endpoint, [&](error_code ec) {
        if (ec) {
            result = ec;
            done = true;
            return;
        }
        ws_.async_handshake("127.0.0.1:" + std::to_string(port), path, [&](error_code handshake) {
            result = handshake;
            done = true;
        });
    });
    connected_ = run_until([&] { return done; }, timeout) && !result;
    if (!connected_) {
        closed_ = true;
        return;
    }
    ws_.control_callback([this](websocket::frame_type kind, beast::string_view) {
        if (kind == websocket::frame_type::ping) ++pings_;
    });
}

WsTestClient::~WsTestClient() {
    error_code ignored;
    beast::get_lowest_layer(ws_).close(ignored);
}

bool WsTestClient::write(std::span<const std::uint8_t> data, bool binary) {
    if (closed_) return false;
    bool done = false;
    error_code result;
    ws_.binary(binary);
    ws_.async_write(asio::buffer(data.data(), data.size()), [&](error_code ec, std::size_t) {
        result = ec;
        done = true;
    });
    return run_until([&] { return done; }, std::chrono::seconds(10)) && !result;
}

bool WsTestClient::send_binary(std::span<const std::uint8_t> data) {
    return write(data, true);
}

bool WsTestClient::send_text(std::string_view text) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), false);
}

bool WsTestClient::send_client_msg(const ClientMsg& message) {
    auto encoded = encode_client_msg(message);
    return encoded && send_binary(*encoded);
}

bool WsTestClient::send_ping() {
    if (closed_) return false;
    bool done = false;
    error_code result;
    ws_.async_ping({}, [&](error_code ec) {
        result = ec;
        done = true;
    });
    return run_until([&] { return done; }, std::chrono::seconds(5)) && !result;
}

bool WsTestClient::send_raw(std::span<const std::uint8_t> bytes) {
    error_code ec;
    asio::write(beast::get_lowest_layer(ws_), asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
}

Bytes WsTestClient::frame_header(std::uint8_t opcode, std::uint64_t length, bool masked) {
    Bytes header{static_cast<std::uint8_t>(0x80 | opcode)};
    std::uint8_t mask_bit = masked ? 0x80 : 0x00;
    if (length < 126) {
        header.push_back(static_cast<std::uint8_t>(mask_bit | length));
    } else if (length <= 0xFFFF) {
        header.push_back(mask_bit | 126);
        for (int shift = 8; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(length >> shift));
    } else {
        header.push_back(mask_bit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            header.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    if (masked) header.insert(header.end(), {0, 0, 0, 0});  // an all-zero key leaves the payload as it is
    return header;
}

void WsTestClient::start_read() {
    if (read_pending_ || closed_) return;
    read_pending_ = true;
    ws_.async_read(buffer_, [this](error_code ec, std::size_t) {
        read_pending_ = false;
        if (ec) {
            closed_ = true;
            return;
        }
        auto data = buffer_.cdata();
        const auto* bytes = static_cast<const std::uint8_t*>(data.data());
        ready_ = Message{ws_.got_binary(), Bytes(bytes, bytes + data.size())};
        buffer_.consume(buffer_.size());
    });
}

std::optional<WsTestClient::Message> WsTestClient::receive(std::chrono::milliseconds timeout) {
    if (!ready_) {
        start_read();
        run_until([&] { return ready_.has_value() || closed_; }, timeout);
    }
    auto message = std::move(ready_);
    ready_.reset();
    return message;
}

std::optional<TechMsg> WsTestClient::receive_tech_msg(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto message = receive(left);
        if (!message) return std::nullopt;
        if (!message->binary) continue;
        auto decoded = decode_tech_msg(message->data);
        if (decoded) return std::move(decoded.value());
    }
}

bool WsTestClient::wait_closed(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!closed_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        receive(left);
    }
    return true;
}

void WsTestClient::close() {
    if (closed_) return;
    bool done = false;
    ws_.async_close(websocket::close_code::normal, [&](error_code) { done = true; });
    if (!run_until([&] { return done || closed_; }, std::chrono::seconds(2))) {
        error_code ignored;
        beast::get_lowest_layer(ws_).close(ignored);
    }
    closed_ = true;
}

}  // namespace tarvo::test
