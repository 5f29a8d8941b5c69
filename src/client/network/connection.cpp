#include "client/network/connection.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "client/network/frame_limited_stream.hpp"
#include "client/network/greeting.hpp"
#include "client/network/outgoing_queue.hpp"
#include "client/network/server_url.hpp"
#include "client/network/tech_messages.hpp"
#include "client/session/consent.hpp"
#include "client/session/session.hpp"
#include "codec.hpp"
#include "platform/system_trust.hpp"
#include "ws_read_loop.hpp"
#include "ws_teardown_limit.hpp"

namespace tarvo::client {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr std::uint64_t kMaxMessageBytes = 64 * 1024 * 1024;
constexpr std::uint64_t kMaxFrameBytes = 16 * 1024 * 1024;
constexpr std::size_t kWriteBufferBytes = 64 * 1024;
constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

constexpr std::string_view kConnectingText = "Conectando ao técnico...";
constexpr std::string_view kOfflineText = "Técnico offline. Tentando novamente...";

using PlainWs = websocket::stream<FrameLimitedStream<TeardownLimitedStream<tcp::socket>>>;
using TlsWs = websocket::stream<FrameLimitedStream<TeardownLimitedStream<ssl::stream<tcp::socket>>>>;

template <class Ws>
void configure(Ws& ws) {
    ws.read_message_max(kMaxMessageBytes);
    ws.binary(true);
    // One frame per message, as peers expect; the buffer only sizes the masked writes.
    ws.auto_fragment(false);
    ws.write_buffer_bytes(kWriteBufferBytes);
    ws.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
}

// Runs `cut` when `limit` passes before the step that it guards is over (the deadline dropped).
// Cutting closes what the step waits on, so the step fails whether or not it can be cancelled.
// Lives on the connection's strand, like the step.
class StepDeadline {
public:
    StepDeadline(const asio::any_io_executor& executor, std::chrono::milliseconds limit,
                 std::function<void()> cut)
        : timer_(executor, limit) {
        timer_.async_wait(
            [cut = std::move(cut), alive = std::weak_ptr<int>(alive_)](boost::system::error_code ec) {
                if (!ec && !alive.expired()) cut();
            });
    }
    ~StepDeadline() { timer_.cancel(); }
    StepDeadline(const StepDeadline&) = delete;
    StepDeadline& operator=(const StepDeadline&) = delete;

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    asio::steady_timer timer_;
};

template <class Ws>
StepDeadline cut_after(Ws& ws, std::chrono::milliseconds limit) {
    return StepDeadline(ws.get_executor(), limit, [&ws] {
        boost::system::error_code ignored;
        beast::get_lowest_layer(ws).close(ignored);
    });
}

// Every resolved address in turn, until one accepts.
asio::awaitable<std::optional<tcp::socket>> open_tcp(const DialTarget& target,
                                                     std::chrono::milliseconds limit) {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    tcp::socket socket(executor);
    StepDeadline deadline(executor, limit, [&] {
        resolver.cancel();
        boost::system::error_code ignored;
        socket.close(ignored);
    });
    auto [resolve_error, addresses] =
        co_await resolver.async_resolve(target.host, std::to_string(target.port), kNoThrow);
    if (resolve_error) co_return std::nullopt;
    auto [connect_error, endpoint] = co_await asio::async_connect(socket, addresses, kNoThrow);
    if (connect_error) co_return std::nullopt;
    co_return std::move(socket);
}

template <class Ws>
asio::awaitable<bool> upgrade(Ws& ws, const DialTarget& target, std::chrono::milliseconds limit) {
    configure(ws);
    const auto deadline = cut_after(ws, limit);
    auto [error] = co_await ws.async_handshake(target.host_header, target.target, kNoThrow);
    co_return !error;
}

asio::awaitable<std::unique_ptr<PlainWs>> dial_plain(const DialTarget& target,
                                                     const ConnectionTimings& timings) {
    auto socket = co_await open_tcp(target, timings.connect_limit);
    if (!socket) co_return nullptr;
    auto ws = std::make_unique<PlainWs>(kMaxFrameBytes, std::move(*socket));
    if (!co_await upgrade(*ws, target, timings.upgrade_limit)) co_return nullptr;
    co_return ws;
}

asio::awaitable<std::unique_ptr<TlsWs>> dial_tls(const DialTarget& target, const ConnectionTimings& timings,
                                                 ssl::context& tls_context) {
    auto socket = co_await open_tcp(target, timings.connect_limit);
    if (!socket) co_return nullptr;
    auto ws = std::make_unique<TlsWs>(kMaxFrameBytes, std::move(*socket), tls_context);
    auto& tls = ws->next_layer().next_layer().next_layer();
    if (target.host_is_name && !SSL_set_tlsext_host_name(tls.native_handle(), target.host.c_str()))
        co_return nullptr;
    tls.set_verify_mode(ssl::verify_peer);
    tls.set_verify_callback(ssl::host_name_verification(target.host));
    {
        const auto deadline = cut_after(*ws, timings.tls_limit);
        auto [tls_error] = co_await tls.async_handshake(ssl::stream_base::client, kNoThrow);
        if (tls_error) co_return nullptr;
    }
    if (!co_await upgrade(*ws, target, timings.upgrade_limit)) co_return nullptr;
    co_return ws;
}

// Finishes once nothing has arrived for `limit`, pongs included.
template <class Ws>
asio::awaitable<void> watch_silence(Ws& ws, std::chrono::milliseconds limit) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        const auto due = ws.next_layer().last_received() + limit;
        if (due <= std::chrono::steady_clock::now()) co_return;
        timer.expires_at(due);
        auto [error] = co_await timer.async_wait(kNoThrow);
        if (error) co_return;
    }
}

template <class Ws>
asio::awaitable<void> read_messages(Ws& ws, const ClientSharedPtr& shared,
                                    const ClientServicesPtr& services) {
    co_await read_binary_messages(ws, [&](std::span<const std::uint8_t> bytes) -> asio::awaitable<bool> {
        auto msg = decode_tech_msg(bytes);
        if (msg) handle_tech_msg(shared, std::move(msg).value(), services);
        co_return true;
    });
}

template <class Ws>
asio::awaitable<void> write_messages(Ws& ws, OutgoingQueue& queue, std::chrono::milliseconds ping_interval) {
    asio::steady_timer tick(co_await asio::this_coro::executor);
    auto next_tick = std::chrono::steady_clock::now();
    for (;;) {
        tick.expires_at(next_tick);
        // Plain locals rather than structured bindings: GCC 12 loses bound tuple elements across a
        // later co_await in the same coroutine.
        auto waited = co_await asio::experimental::make_parallel_group(tick.async_wait(asio::deferred),
                                                                       queue.async_receive(asio::deferred))
                          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        const boost::system::error_code tick_error = std::get<1>(waited);
        const boost::system::error_code queue_error = std::get<2>(waited);
        Bytes bytes = std::move(std::get<3>(waited));
        // Both may have completed together: neither the tick nor the element is thrown away.
        if (!tick_error) {
            next_tick += ping_interval;  // late ticks follow one another, none is skipped
            auto [error] = co_await ws.async_ping({}, kNoThrow);
            if (error) co_return;
        }
        if (!queue_error) {
            auto [error, size] = co_await ws.async_write(asio::buffer(bytes), kNoThrow);
            if (error) co_return;
        } else if (queue_error == asio::experimental::error::channel_closed || tick_error) {
            co_return;  // the queue is closed, or both waits were cancelled from outside
        }
    }
}

template <class Ws>
asio::awaitable<void> run_connection(Ws& ws, const ClientSharedPtr& shared, const ClientServicesPtr& services,
                                     const ConnectionTimings& timings) {
    set_connection_status(*shared, waiting_status_text(shared->server_url));
    auto queue = std::make_shared<OutgoingQueue>(co_await asio::this_coro::executor);
    Bytes hello = encode_client_msg_or_empty(make_hello(shared->attendance_id, services->list_monitors()));
    // Hello is on the queue before any other thread can reach it.
    if (co_await queue->async_send(std::move(hello))) {
        {
            std::lock_guard lock(shared->outgoing_mutex);
            shared->outgoing_tx = queue;
        }
        co_await (read_messages(ws, shared, services) || write_messages(ws, *queue, timings.ping_interval) ||
                  watch_silence(ws, timings.silence_limit));
    }
    queue->close();
    std::lock_guard lock(shared->outgoing_mutex);
    shared->outgoing_tx.reset();
}

// True when a connection was up (and has ended).
asio::awaitable<bool> dial_and_run(const std::string& server_url, const ClientSharedPtr& shared,
                                   const ClientServicesPtr& services, const ConnectionTimings& timings,
                                   ssl::context& tls_context) {
    auto target = parse_server_url(server_url);
    if (!target) co_return false;
    if (target->tls) {
        auto ws = co_await dial_tls(*target, timings, tls_context);
        if (!ws) co_return false;
        co_await run_connection(*ws, shared, services, timings);
    } else {
        auto ws = co_await dial_plain(*target, timings);
        if (!ws) co_return false;
        co_await run_connection(*ws, shared, services, timings);
    }
    co_return true;  // the stream is dropped without a closing handshake
}

}  // namespace

asio::awaitable<void> connection_loop(std::string server_url, ClientSharedPtr shared,
                                      ClientServicesPtr services, ConnectionTimings timings) {
    ssl::context tls_context(ssl::context::tls_client);
    // Without anchors every handshake fails verification, which counts as offline.
    platform::load_system_trust(tls_context.native_handle());
    asio::steady_timer pause(co_await asio::this_coro::executor);
    for (;;) {
        set_connection_status(*shared, kConnectingText);
        if (co_await dial_and_run(server_url, shared, services, timings, tls_context)) {
            // A request of that connection is gone with it.
            shared->requests.withdraw(kConnectionLostText);
            end_session(shared, kConnectionLostText, services);
        } else {
            set_connection_status(*shared, kOfflineText);
        }
        pause.expires_after(timings.redial_pause);
        co_await pause.async_wait(kNoThrow);
    }
}

struct NetworkRuntime::Impl {
    asio::io_context context{2};
    ClientSharedPtr shared;
    std::vector<std::thread> workers;
};

NetworkRuntime::NetworkRuntime(std::string server_url, ClientSharedPtr shared, ClientServicesPtr services,
                               ConnectionTimings timings)
    : impl_(std::make_unique<Impl>()) {
    impl_->shared = shared;
    asio::co_spawn(asio::make_strand(impl_->context),
                   connection_loop(std::move(server_url), std::move(shared), std::move(services), timings),
                   [](std::exception_ptr fault) {
                       if (fault) std::rethrow_exception(fault);
                   });
    for (int i = 0; i < 2; ++i) impl_->workers.emplace_back([context = &impl_->context] { context->run(); });
}

NetworkRuntime::~NetworkRuntime() {
    impl_->context.stop();
    for (auto& worker : impl_->workers) worker.join();
    // The queue belongs to this runtime: nobody may reach it once the runtime is gone.
    std::lock_guard lock(impl_->shared->outgoing_mutex);
    impl_->shared->outgoing_tx.reset();
}

void network_thread(std::string server_url, ClientSharedPtr shared) {
    std::optional<NetworkRuntime> runtime;
    try {
        runtime.emplace(std::move(server_url), std::move(shared), real_client_services());
    } catch (const std::exception&) {
        std::fputs("runtime\n", stderr);
        std::abort();
    }
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace tarvo::client
