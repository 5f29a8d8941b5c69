#include "tech/server/connection.hpp"

#include <fmt/format.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>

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
constexpr auto kEndSessionDelivery = std::chrono::seconds(5);
// Messages are read in pieces of this size, each taken from the memory budget before it is read.
constexpr std::size_t kReadPiece = 64 * 1024;
// Up to this size a message is read whatever the budget says (file chunks, input, texts).
constexpr std::size_t kUnbudgetedMessageBytes = 512 * 1024;

// Whichever activity ends first ends the connection's traffic, so the others wake up and end too.
// A cancel alone misses a stream operation that is between two socket calls at that moment: it
// goes on to read again and waits for a peer that may never send. After the shutdown every read
// or write ends at once; the descriptor stays open until the connection is done with it.
void end_traffic(WsStream& ws) {
    boost::system::error_code ignored;
    auto& socket = beast::get_lowest_layer(ws);
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.cancel(ignored);
}

// Grows the read buffer for the next piece of a message and takes what it will hold from the
// budget: a message of the client in session, or one still short, always; any other only while
// the budget has room. False when the message cannot be kept.
bool make_room(beast::flat_buffer& buffer, BudgetHold& held, bool must) {
    const std::size_t needed = buffer.size() + kReadPiece;
    if (needed <= buffer.capacity()) return held.resize(buffer.capacity(), true);
    const std::size_t grown = std::max(needed, buffer.capacity() + buffer.capacity() / 2);
    // While the bytes move to the larger buffer both are held.
    if (!held.resize(buffer.capacity() + grown, must || needed <= kUnbudgetedMessageBytes)) return false;
    buffer.reserve(grown);
    return held.resize(grown, true);
}

asio::awaitable<void> read_messages(WsStream& ws, ClientMessageHandler& handler, ClientQueueSender& own_queue,
                                    TechState& state, PendingSlot& pending,
                                    std::chrono::milliseconds message_time_limit) {
    beast::flat_buffer buffer;
    BudgetHold held(state.memory);
    // A message that has begun arriving must end within its time limit, or the connection is
    // closed. Runs beside the reads, on the connection's strand.
    asio::steady_timer deadline(co_await asio::this_coro::executor);
    // Shared with the timer's handler, which may run after this reader is gone. A limit that
    // ran out is remembered as well: the cancel misses a read whose completion is already queued.
    struct Limit {
        bool reading = true;
        bool expired = false;
    };
    auto limit = std::make_shared<Limit>();
    struct Gone {
        std::shared_ptr<Limit> limit;
        ~Gone() { limit->reading = false; }
    } gone{limit};
    for (;;) {
        // One message, piece by piece. One that the budget cannot hold is read on but not kept,
        // apart from its first bytes.
        bool kept = true, failed = false, timed = false;
        Bytes head;
        do {
            if (kept && !make_room(buffer, held, handler.in_session())) {
                kept = false;
                auto data = buffer.cdata();
                const auto* bytes = static_cast<const std::uint8_t*>(data.data());
                head.assign(bytes, bytes + std::min(data.size(), dropped_message_head_bytes()));
                buffer.consume(buffer.size());
                buffer.shrink_to_fit();
                held.resize(kReadPiece, true);
            }
            auto [ec, size] = co_await ws.async_read_some(buffer, kReadPiece, use_tuple);
            if (ec || limit->expired) {
                failed = true;
                break;
            }
            if (!timed) {
                timed = true;
                deadline.expires_after(message_time_limit);
                deadline.async_wait([&ws, limit](boost::system::error_code error) {
                    if (error || !limit->reading) return;
                    limit->expired = true;
                    end_traffic(ws);
                });
            }
            if (!kept) {
                auto data = buffer.cdata();
                const auto* bytes = static_cast<const std::uint8_t*>(data.data());
                const std::size_t wanted =
                    dropped_message_head_bytes() - std::min(head.size(), dropped_message_head_bytes());
                head.insert(head.end(), bytes, bytes + std::min(data.size(), wanted));
                buffer.consume(buffer.size());
            }
        } while (!ws.is_message_done());
        deadline.cancel();
        if (failed) break;
        if (ws.got_binary()) {
            auto data = buffer.cdata();
            const std::span message(static_cast<const std::uint8_t*>(data.data()), data.size());
            // Decoding copies what the message holds, so that takes its place in the budget too.
            BudgetHold decoding(state.memory);
            if (kept && !decoding.resize(message.size(),
                                         message.size() <= kUnbudgetedMessageBytes || handler.in_session())) {
                kept = false;
                head.assign(message.begin(),
                            message.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(message.size(), dropped_message_head_bytes())));
            }
            auto outcome = kept ? handler.on_binary_message(message) : handler.on_dropped_message(head);
            if (outcome.close) break;
            if (handler.hello_seen()) pending.release();
            if (outcome.frame_ack) {
                // Waiting for room paces the client to our decoding; nothing else is read meanwhile.
                co_await own_queue.send(
                    encode_tech_msg_or_empty(TechMsg{TechMsg::FrameAck{*outcome.frame_ack}}));
                wake_ui(state);
            }
        }
        buffer.consume(buffer.size());
        if (buffer.capacity() > kKeptReadBuffer) buffer.shrink_to_fit();
        held.resize(buffer.capacity(), true);
    }
    end_traffic(ws);
}

asio::awaitable<void> write_queued(WsStream& ws, ClientQueueReceiver& queue) {
    for (;;) {
        auto item = co_await queue.receive();
        if (!item) break;
        ws.binary(true);
        auto [ec, size] = co_await ws.async_write(asio::buffer(*item), use_tuple);
        if (ec) break;
        queue.written();
    }
    end_traffic(ws);
}

// The end of a session that the client has not been sent within kEndSessionDelivery (it stopped
// reading) closes the connection instead: the client must not go on in a session we ended.
asio::awaitable<void> deliver_end_or_close(WsStream& ws, ClientQueueReceiver& queue) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    while (co_await queue.ahead_sent()) {
        timer.expires_after(kEndSessionDelivery);
        auto [error] = co_await timer.async_wait(use_tuple);
        if (error) co_return;
        if (queue.ahead_outstanding()) {
            end_traffic(ws);
            co_return;
        }
    }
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
    end_traffic(ws);
}

// An activity that fails with an exception ends like one that stops: the racing of the session
// waits for one activity to end without an error, so a failure alone would end nothing.
asio::awaitable<void> ending_on_error(asio::awaitable<void> activity, WsStream& ws) {
    try {
        co_await std::move(activity);
    } catch (const std::exception&) {
        end_traffic(ws);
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
        end_traffic(ws);
        co_return;
    }
    timer.expires_at(asio::steady_timer::time_point::max());
    co_await timer.async_wait(use_tuple);
}

asio::awaitable<void> client_session(WsStream& ws, std::uint64_t connection_id, ClientQueue queue,
                                     TechStatePtr state, const ConnectionLimits& limits,
                                     PendingSlot& pending) {
    ClientMessageHandler handler(connection_id, state, queue.sender);
    co_await (
        ending_on_error(read_messages(ws, handler, *queue.sender, *state, pending, limits.message_time_limit),
                        ws) ||
        ending_on_error(write_queued(ws, *queue.receiver), ws) || send_pings(ws) ||
        deliver_end_or_close(ws, *queue.receiver) || await_hello(ws, handler, limits.hello_timeout));
}

// While it lives, lets the acceptor close the connection through its ticket; the close runs on
// the connection's strand, as everything else that touches the stream.
class EvictionHook {
public:
    EvictionHook(PendingTicket* ticket, WsStream& ws, const asio::any_io_executor& strand) : ticket_(ticket) {
        if (!ticket_) return;
        ticket_->set_closer([strand, alive = alive_, &ws] {
            asio::post(strand, [alive, &ws] {
                if (*alive) end_traffic(ws);
            });
        });
    }
    ~EvictionHook() {
        *alive_ = false;
        if (ticket_) ticket_->set_closer({});
    }
    EvictionHook(const EvictionHook&) = delete;
    EvictionHook& operator=(const EvictionHook&) = delete;

private:
    PendingTicket* ticket_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace

void PendingTicket::evict() {
    release();
    evicted_ = true;
    std::lock_guard lock(mutex_);
    if (closer_) closer_();
}

void PendingTicket::set_closer(std::function<void()> closer) {
    std::lock_guard lock(mutex_);
    closer_ = std::move(closer);
}

asio::awaitable<void> handle_connection(tcp::socket socket, TechStatePtr state, ConnectionLimits limits,
                                        PendingSlot pending) {
    WsStream ws(std::move(socket));
    std::uint64_t connection_id = 0;
    try {
        EvictionHook eviction(pending.ticket(), ws, co_await asio::this_coro::executor);
        if (pending.ticket() && pending.ticket()->evicted()) throw std::runtime_error("evicted");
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
