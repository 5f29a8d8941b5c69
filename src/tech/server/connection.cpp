#include "tech/server/connection.hpp"

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>

#include "codec.hpp"
#include "tech/client_queue.hpp"
#include "tech/server/client_message_handler.hpp"
#include "ws_read_loop.hpp"
#include "ws_teardown_limit.hpp"

namespace tarvo::tech {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

using WsStream = websocket::stream<TeardownLimitedStream<tcp::socket>>;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr auto kPingInterval = std::chrono::seconds(20);

// Whichever activity ends first cancels the socket, so the others wake up and end too.
void cancel_socket(WsStream& ws) {
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws).cancel(ignored);
}

asio::awaitable<void> read_messages(WsStream& ws, ClientMessageHandler& handler, ClientQueueSender& own_queue,
                                    TechState& state, PendingSlot& pending) {
    co_await read_binary_messages(ws, [&](std::span<const std::uint8_t> bytes) -> asio::awaitable<bool> {
        auto outcome = handler.on_binary_message(bytes);
        if (outcome.close) co_return false;
        if (handler.hello_seen()) pending.release();
        if (outcome.frame_ack) {
            // Waiting for room paces the client to our decoding; nothing else is read meanwhile.
            co_await own_queue.send(encode_tech_msg_or_empty(TechMsg{TechMsg::FrameAck{*outcome.frame_ack}}));
            wake_ui(state);
        }
        co_return true;
    });
    cancel_socket(ws);
}

asio::awaitable<void> write_queued(WsStream& ws, ClientQueueReceiver& queue) {
    for (;;) {
        auto item = co_await queue.receive();
        if (!item) break;
        ws.binary(true);
        auto [ec, size] = co_await ws.async_write(asio::buffer(*item), use_tuple);
        if (ec) break;
        queue.mark_written();
    }
    cancel_socket(ws);
}

asio::awaitable<void> send_pings(WsStream& ws) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        auto [ping_error] = co_await ws.async_ping({}, use_tuple);
        if (ping_error) break;
        timer.expires_after(kPingInterval);
        auto [timer_error] = co_await timer.async_wait(use_tuple);
        if (timer_error) break;
    }
    cancel_socket(ws);
}

// An activity that fails with an exception ends like one that stops: the racing of the session
// waits for one activity to end without an error, so a failure alone would end nothing.
asio::awaitable<void> ending_on_error(asio::awaitable<void> activity, WsStream& ws) {
    try {
        co_await std::move(activity);
    } catch (const std::exception&) {
        cancel_socket(ws);
    }
}

// A connection that has not said Hello in time is closed; afterwards this waits until cancelled.
asio::awaitable<void> await_hello(WsStream& ws, const ClientMessageHandler& handler,
                                  std::chrono::milliseconds timeout) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(timeout);
    auto [error] = co_await timer.async_wait(use_tuple);
    if (error) co_return;
    if (!handler.hello_seen()) {
        cancel_socket(ws);
        co_return;
    }
    timer.expires_at(asio::steady_timer::time_point::max());
    co_await timer.async_wait(use_tuple);
}

asio::awaitable<void> client_session(WsStream& ws, std::uint64_t connection_id, ClientQueue queue,
                                     TechStatePtr state, const ConnectionLimits& limits,
                                     PendingSlot& pending) {
    ClientMessageHandler handler(connection_id, state, queue.sender);
    co_await (ending_on_error(read_messages(ws, handler, *queue.sender, *state, pending), ws) ||
              ending_on_error(write_queued(ws, *queue.receiver), ws) || send_pings(ws) ||
              await_hello(ws, handler, limits.hello_timeout));
}

}  // namespace

asio::awaitable<void> handle_connection(tcp::socket socket, TechStatePtr state, ConnectionLimits limits,
                                        PendingSlot pending) {
    WsStream ws(std::move(socket));
    std::uint64_t connection_id = 0;
    try {
        ws.read_message_max(kMaxClientMessageBytes);
        ws.write_buffer_bytes(kWriteBufferBytes);
        ws.set_option(
            websocket::stream_base::timeout{limits.handshake_timeout, websocket::stream_base::none(), false});
        auto [handshake_error] = co_await ws.async_accept(use_tuple);
        if (handshake_error) co_return;
        ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                      websocket::stream_base::none(), false});

        auto queue = make_client_queue(co_await asio::this_coro::executor);
        connection_id = next_connection_id.fetch_add(1);
        // The session's queue ends, its files and the handler are gone once it returns.
        co_await client_session(ws, connection_id, std::move(queue), state, limits, pending);
    } catch (const std::exception&) {
        // Whatever ended the session, the clean-up below still runs.
    }
    pending.release();
    boost::system::error_code ignored;
    beast::get_lowest_layer(ws).close(ignored);
    if (connection_id == 0) co_return;

    std::optional<ClientEntry> removed;
    {
        std::lock_guard lock(state->mutex);
        if (state->active_client == connection_id) state->active_client.reset();
        if (auto entry = state->clients.find(connection_id); entry != state->clients.end()) {
            removed = std::move(entry->second);
            state->clients.erase(entry);
        }
    }
    if (removed)
        push_log(*state,
                 fmt::format("Cliente desconectado: {} ({})", removed->attendance_id, removed->hostname));
    removed.reset();
    wake_ui(*state);
}

}  // namespace tarvo::tech
