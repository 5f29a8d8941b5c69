#pragma once

// A WebSocket client for tests: dials 127.0.0.1:port, sends what the test asks for (including
// hand-made frames the library would never produce) and receives with a time limit. Every call
// is bounded; none throws.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "messages.hpp"

namespace tarvo::test {

class WsTestClient {
public:
    struct Message {
        bool binary = false;
        Bytes data;
    };

    // Connects and performs the handshake; ok() tells whether both worked.
    explicit WsTestClient(std::uint16_t port, std::string path = "/",
                          std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~WsTestClient();
    WsTestClient(const WsTestClient&) = delete;
    WsTestClient& operator=(const WsTestClient&) = delete;

    bool ok() const { return connected_; }

    bool send_binary(std::span<const std::uint8_t> data);
    bool send_text(std::string_view text);
    bool send_ping();
    bool send_client_msg(const ClientMsg& message);  // encoded, as one binary message

    // Bytes straight onto the socket, bypassing the WebSocket framing (for frames that are
    // unmasked, oversized or otherwise malformed).
    bool send_raw(std::span<const std::uint8_t> bytes);
    static Bytes frame_header(std::uint8_t opcode, std::uint64_t length, bool masked);

    // The next data message; nothing on time-out or when the connection ended.
    std::optional<Message> receive(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next binary message that decodes as a TechMsg, skipping others.
    std::optional<TechMsg> receive_tech_msg(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for the server to end the connection, discarding messages; false on time-out.
    bool wait_closed(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    bool closed() const { return closed_; }
    int pings_received() const { return pings_; }

    // Closes the connection with a close frame (or by dropping the socket when that fails).
    void close();

private:
    template <class Done>
    bool run_until(Done done, std::chrono::milliseconds timeout);
    bool write(std::span<const std::uint8_t> data, bool binary);
    void start_read();

    boost::asio::io_context context_;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
    boost::beast::flat_buffer buffer_;
    bool connected_ = false;
    bool closed_ = false;
    bool read_pending_ = false;
    std::optional<Message> ready_;
    int pings_ = 0;
};

}  // namespace tarvo::test
