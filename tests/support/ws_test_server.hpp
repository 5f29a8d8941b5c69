#pragma once

// A WebSocket server for tests, on 127.0.0.1 and a port of the system's choosing, plain (ws) or
// over TLS (wss). It accepts any number of connections, records what each peer sends and sends
// what the test asks for. Every wait is bounded by the caller's time-out.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages.hpp"

namespace tarvo::test {

struct TlsFiles {
    std::filesystem::path certificate_chain;  // PEM, the server's certificate first
    std::filesystem::path private_key;        // PEM
};

struct WsMessage {
    bool binary = true;
    Bytes data;
};

enum class Framing {
    SingleFrame,  // the whole message in one frame
    SmallFrames,  // fragments of 4 KiB
};

class WsTestConnection {
public:
    virtual ~WsTestConnection() = default;

    // The next text or binary message from the peer, in arrival order.
    virtual std::optional<WsMessage> receive(std::chrono::milliseconds timeout) = 0;
    virtual int pings_received() const = 0;

    // The handshake request: its target and the names of its header fields, lower case, in order.
    virtual const std::string& request_target() const = 0;
    virtual const std::vector<std::string>& request_fields() const = 0;

    // True once written; false after an error or the time-out.
    virtual bool send_binary(Bytes data, Framing framing = Framing::SingleFrame,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30)) = 0;
    virtual bool send_text(std::string text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) = 0;

    // A WebSocket close handshake; on a held connection (WsTestServer::hold_tcp_open) only the
    // Close frame, with TCP left open.
    virtual void close(std::chrono::milliseconds timeout = std::chrono::seconds(5)) = 0;
    // The TCP connection cut without any closing handshake.
    virtual void drop() = 0;

    // True once the peer is gone (its side ended or the link broke).
    virtual bool wait_closed(std::chrono::milliseconds timeout) = 0;
};

class WsTestServer {
public:
    explicit WsTestServer(std::optional<TlsFiles> tls = std::nullopt);
    ~WsTestServer();
    WsTestServer(const WsTestServer&) = delete;
    WsTestServer& operator=(const WsTestServer&) = delete;

    std::uint16_t port() const;
    // "ws://host:port/path" or "wss://...".
    std::string url(std::string_view host = "127.0.0.1", std::string_view path = "/") const;

    // The next connection whose WebSocket handshake completed.
    std::shared_ptr<WsTestConnection> accept(std::chrono::milliseconds timeout);
    // How many handshakes completed so far.
    int accepted_count() const;

    // Refuse handshakes from now on: the TCP connection is accepted and closed at once.
    void refuse_handshakes(bool refuse);

    // From now on TCP connections are accepted and then never answered, as a stalled relay would:
    // no TLS and no WebSocket handshake; what the peer sends is thrown away until it goes.
    void answer_nothing(bool silent);
    // TCP connections accepted so far, answered or not.
    int tcp_accepted_count() const;

    // Connections accepted from now on are held, as a stuck relay would: whatever the peer sends is
    // read and thrown away (no message is received, no Close answered) and TCP stays open until the
    // peer drops it or the server ends. Plain (ws) connections only.
    void hold_tcp_open(bool hold);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Encodes a technician message for sending, and decodes what the client sent.
Bytes encode_for_client(const TechMsg& msg);
std::optional<ClientMsg> decode_from_client(const WsMessage& message);

}  // namespace tarvo::test
