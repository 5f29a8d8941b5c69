#include "support/ws_test_server.hpp"

#include <fmt/format.h>
#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "codec.hpp"

namespace tarvo::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kSmallFrameBytes = 4096;

// Runs `body` on the server's thread and waits for its result, at most `timeout`.
template <class Body>
bool run_on(asio::io_context& io, Body body, std::chrono::milliseconds timeout) {
    auto done = asio::co_spawn(io, std::move(body), asio::use_future);
    if (done.wait_for(timeout) != std::future_status::ready) return false;
    try {
        return done.get();
    } catch (const std::exception&) {
        return false;
    }
}

class ConnectionBase : public WsTestConnection {
public:
    // Called once the server's thread has stopped: the stream goes before its runtime does.
    virtual void release() = 0;
};

template <class Next>
class Connection final : public ConnectionBase, public std::enable_shared_from_this<Connection<Next>> {
public:
    template <class... Args>
    Connection(asio::io_context& io, bool hold, Args&&... args)
        : io_(io), hold_(hold), ws_(std::in_place, std::forward<Args>(args)...) {}

    websocket::stream<Next>& ws() { return *ws_; }

    asio::awaitable<bool> handshake() {
        beast::flat_buffer buffer;
        http::request<http::empty_body> request;
        auto [read_error, size] = co_await http::async_read(ws_->next_layer(), buffer, request, kNoThrow);
        if (read_error) co_return false;
        target_ = std::string(request.target());
        for (const auto& field : request) {
            std::string name(field.name_string());
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            fields_.push_back(std::move(name));
        }
        ws_->read_message_max(256 * 1024 * 1024);
        ws_->control_callback([this](websocket::frame_type kind, beast::string_view) {
            if (kind == websocket::frame_type::ping) ++pings_;
        });
        auto [accept_error] = co_await ws_->async_accept(request, kNoThrow);
        co_return !accept_error;
    }

    asio::awaitable<void> read_loop() {
        auto self = this->shared_from_this();
        if (hold_) {
            co_await discard_until_dropped();
            co_return;
        }
        beast::flat_buffer buffer;
        for (;;) {
            auto [error, size] = co_await ws_->async_read(buffer, kNoThrow);
            if (error) break;
            auto data = buffer.cdata();
            WsMessage message{ws_->got_binary(),
                              Bytes(static_cast<const std::uint8_t*>(data.data()),
                                    static_cast<const std::uint8_t*>(data.data()) + data.size())};
            buffer.consume(buffer.size());
            std::lock_guard lock(mutex_);
            inbox_.push_back(std::move(message));
            changed_.notify_all();
        }
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    asio::awaitable<void> discard_until_dropped() {
        std::vector<std::uint8_t> sink(64 * 1024);
        for (;;) {
            auto [error, size] =
                co_await beast::get_lowest_layer(*ws_).async_read_some(asio::buffer(sink), kNoThrow);
            if (error) break;
        }
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

    std::optional<WsMessage> receive(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, timeout, [&] { return !inbox_.empty() || closed_; });
        if (inbox_.empty()) return std::nullopt;
        WsMessage message = std::move(inbox_.front());
        inbox_.pop_front();
        return message;
    }

    int pings_received() const override { return pings_.load(); }
    const std::string& request_target() const override { return target_; }
    const std::vector<std::string>& request_fields() const override { return fields_; }

    bool send_binary(Bytes data, Framing framing, std::chrono::milliseconds timeout) override {
        if (released_) return false;
        auto self = this->shared_from_this();
        return run_on(
            io_,
            [self, data = std::move(data), framing]() -> asio::awaitable<bool> {
                if (!self->ws_) co_return false;
                self->ws_->binary(true);
                self->ws_->auto_fragment(framing == Framing::SmallFrames);
                self->ws_->write_buffer_bytes(kSmallFrameBytes);
                auto [error, size] = co_await self->ws_->async_write(asio::buffer(data), kNoThrow);
                co_return !error;
            },
            timeout);
    }

    bool send_text(std::string text, std::chrono::milliseconds timeout) override {
        if (released_) return false;
        auto self = this->shared_from_this();
        return run_on(
            io_,
            [self, text = std::move(text)]() -> asio::awaitable<bool> {
                if (!self->ws_) co_return false;
                self->ws_->text(true);
                auto [error, size] = co_await self->ws_->async_write(asio::buffer(text), kNoThrow);
                co_return !error;
            },
            timeout);
    }

    void close(std::chrono::milliseconds timeout) override {
        if (released_) return;
        auto self = this->shared_from_this();
        run_on(
            io_,
            [self]() -> asio::awaitable<bool> {
                if (!self->ws_) co_return false;
                if (self->hold_) {
                    // An unmasked Close frame with the status 1000, and nothing after it.
                    static constexpr std::uint8_t close_frame[] = {0x88, 0x02, 0x03, 0xE8};
                    auto [error, size] = co_await asio::async_write(beast::get_lowest_layer(*self->ws_),
                                                                    asio::buffer(close_frame), kNoThrow);
                    co_return !error;
                }
                auto [error] = co_await self->ws_->async_close(websocket::close_code::normal, kNoThrow);
                co_return !error;
            },
            timeout);
    }

    void drop() override {
        if (released_) return;
        auto self = this->shared_from_this();
        run_on(
            io_,
            [self]() -> asio::awaitable<bool> {
                if (!self->ws_) co_return false;
                beast::error_code ignored;
                beast::get_lowest_layer(*self->ws_).shutdown(tcp::socket::shutdown_both, ignored);
                beast::get_lowest_layer(*self->ws_).close(ignored);
                co_return true;
            },
            std::chrono::seconds(5));
    }

    bool wait_closed(std::chrono::milliseconds timeout) override {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return closed_; });
    }

    void release() override {
        released_ = true;
        ws_.reset();
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    asio::io_context& io_;
    const bool hold_;
    std::optional<websocket::stream<Next>> ws_;
    std::string target_;
    std::vector<std::string> fields_;
    std::atomic<int> pings_{0};
    std::atomic<bool> released_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<WsMessage> inbox_;
    bool closed_ = false;
};

}  // namespace

struct WsTestServer::Impl {
    asio::io_context io;
    std::optional<ssl::context> tls;
    tcp::acceptor acceptor{io};
    std::atomic<bool> refuse{false};
    std::atomic<bool> hold{false};
    std::atomic<bool> silent{false};
    std::atomic<int> tcp_accepted{0};
    std::thread thread;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<ConnectionBase>> accepted;
    std::vector<std::shared_ptr<ConnectionBase>> all;
    int accepted_total = 0;

    template <class Next, class... Args>
    asio::awaitable<void> serve(Args&&... args) {
        const bool held = hold && std::is_same_v<Next, tcp::socket>;
        auto connection = std::make_shared<Connection<Next>>(io, held, std::forward<Args>(args)...);
        {
            std::lock_guard lock(mutex);
            all.push_back(connection);
        }
        if constexpr (!std::is_same_v<Next, tcp::socket>) {
            auto [error] =
                co_await connection->ws().next_layer().async_handshake(ssl::stream_base::server, kNoThrow);
            if (error) co_return;
        }
        if (!co_await connection->handshake()) co_return;
        {
            std::lock_guard lock(mutex);
            accepted.push_back(connection);
            ++accepted_total;
            changed.notify_all();
        }
        co_await connection->read_loop();
    }

    static asio::awaitable<void> ignore(tcp::socket socket) {
        std::vector<std::uint8_t> sink(16 * 1024);
        for (;;) {
            auto [error, size] = co_await socket.async_read_some(asio::buffer(sink), kNoThrow);
            if (error) co_return;
        }
    }

    asio::awaitable<void> accept_loop() {
        for (;;) {
            auto [error, socket] = co_await acceptor.async_accept(kNoThrow);
            if (error) co_return;
            ++tcp_accepted;
            if (silent) {
                asio::co_spawn(io, ignore(std::move(socket)), asio::detached);
                continue;
            }
            if (refuse) {
                beast::error_code ignored;
                socket.close(ignored);
                continue;
            }
            if (tls) {
                asio::co_spawn(io, serve<ssl::stream<tcp::socket>>(std::move(socket), *tls), asio::detached);
            } else {
                asio::co_spawn(io, serve<tcp::socket>(std::move(socket)), asio::detached);
            }
        }
    }
};

WsTestServer::WsTestServer(std::optional<TlsFiles> tls) : impl_(std::make_unique<Impl>()) {
    if (tls) {
        impl_->tls.emplace(ssl::context::tls_server);
        impl_->tls->use_certificate_chain_file(tls->certificate_chain.string());
        impl_->tls->use_private_key_file(tls->private_key.string(), ssl::context::pem);
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

WsTestServer::~WsTestServer() {
    impl_->io.stop();
    impl_->thread.join();
    std::lock_guard lock(impl_->mutex);
    for (auto& connection : impl_->all) connection->release();
}

std::uint16_t WsTestServer::port() const {
    return impl_->acceptor.local_endpoint().port();
}

std::string WsTestServer::url(std::string_view host, std::string_view path) const {
    return fmt::format("{}://{}:{}{}", impl_->tls ? "wss" : "ws", host, port(), path);
}

std::shared_ptr<WsTestConnection> WsTestServer::accept(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->changed.wait_for(lock, timeout, [&] { return !impl_->accepted.empty(); })) return nullptr;
    auto connection = impl_->accepted.front();
    impl_->accepted.pop_front();
    return connection;
}

int WsTestServer::accepted_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted_total;
}

void WsTestServer::refuse_handshakes(bool refuse) {
    impl_->refuse = refuse;
}

void WsTestServer::answer_nothing(bool silent) {
    impl_->silent = silent;
}

int WsTestServer::tcp_accepted_count() const {
    return impl_->tcp_accepted.load();
}

void WsTestServer::hold_tcp_open(bool hold) {
    impl_->hold = hold;
}

Bytes encode_for_client(const TechMsg& msg) {
    return encode_tech_msg_or_empty(msg);
}

std::optional<ClientMsg> decode_from_client(const WsMessage& message) {
    if (!message.binary) return std::nullopt;
    auto decoded = decode_client_msg(message.data);
    if (!decoded) return std::nullopt;
    return std::move(decoded).value();
}

}  // namespace tarvo::test
