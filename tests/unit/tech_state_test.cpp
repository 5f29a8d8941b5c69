#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "codec.hpp"
#include "tech/client_queue.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A runtime on its own thread, so that waiting sends can complete.
class RunningContext {
public:
    RunningContext() : work_(asio::make_work_guard(context_)), thread_([this] { context_.run(); }) {}
    ~RunningContext() {
        work_.reset();
        context_.stop();
        thread_.join();
    }
    asio::any_io_executor executor() { return context_.get_executor(); }

private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::thread thread_;
};

class CountingUi : public UiContext {
public:
    void request_repaint() override { ++repaints; }
    std::atomic<int> repaints{0};
};

Bytes bytes_of(std::uint8_t value) {
    return Bytes{value};
}

TEST(ClientQueue, TrySendDropsWhenFullAndKeepsTheQueuedItems) {
    RunningContext context;
    auto queue = make_client_queue(context.executor());
    for (std::size_t i = 0; i < kClientQueueCapacity; ++i)
        ASSERT_TRUE(queue.sender->try_send(bytes_of(static_cast<std::uint8_t>(i))));
    EXPECT_FALSE(queue.sender->try_send(bytes_of(0xEE)));

    send_tech_msg(*queue.sender, TechMsg{TechMsg::RequestKeyframe{}});  // dropped silently
    for (std::size_t i = 0; i < kClientQueueCapacity; ++i) {
        auto item = queue.receiver->try_receive();
        ASSERT_TRUE(item);
        EXPECT_EQ(*item, bytes_of(static_cast<std::uint8_t>(i)));
    }
    EXPECT_FALSE(queue.receiver->try_receive());
}

TEST(ClientQueue, TheEndOfASessionGoesAheadOfAFullQueue) {
    RunningContext context;
    auto queue = make_client_queue(context.executor());
    for (std::size_t i = 0; i < kClientQueueCapacity; ++i)
        ASSERT_TRUE(queue.sender->try_send(bytes_of(static_cast<std::uint8_t>(i))));
    ASSERT_TRUE(queue.receiver->try_receive());  // one taken, one place free again
    ASSERT_TRUE(queue.sender->try_send(bytes_of(0xEE)));

    send_end_session(*queue.sender);
    EXPECT_EQ(queue.receiver->try_receive(), encode_tech_msg_or_empty(TechMsg{TechMsg::EndSession{}}));
    for (std::size_t i = 1; i < kClientQueueCapacity; ++i)
        EXPECT_EQ(queue.receiver->try_receive(), bytes_of(static_cast<std::uint8_t>(i)));
    EXPECT_EQ(queue.receiver->try_receive(), bytes_of(0xEE));
    EXPECT_FALSE(queue.receiver->try_receive());
    EXPECT_TRUE(queue.receiver->ahead_outstanding());
    queue.receiver->written();  // only the item sent ahead counts
    EXPECT_TRUE(queue.receiver->ahead_outstanding());
}

TEST(ClientQueue, ClosedOnceTheReceiverIsGone) {
    RunningContext context;
    auto queue = make_client_queue(context.executor());
    auto sender = queue.sender;
    EXPECT_FALSE(sender->closed());
    queue.receiver.reset();
    EXPECT_TRUE(sender->closed());
    EXPECT_FALSE(sender->try_send(bytes_of(1)));
    EXPECT_FALSE(sender->send_wait(bytes_of(1)));
    send_tech_msg(*sender, TechMsg{TechMsg::EndSession{}});  // returns at once
}

TEST(ClientQueue, SendWaitBlocksUntilRoomAndFailsWhenClosedWhileWaiting) {
    RunningContext context;
    auto queue = make_client_queue(context.executor(), 1);
    ASSERT_TRUE(queue.sender->try_send(bytes_of(1)));

    auto waiting = std::async(std::launch::async, [&] { return queue.sender->send_wait(bytes_of(2)); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(queue.receiver->try_receive(), bytes_of(1));
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(waiting.get());
    EXPECT_EQ(queue.receiver->try_receive(), bytes_of(2));

    ASSERT_TRUE(queue.sender->try_send(bytes_of(3)));
    auto blocked = std::async(std::launch::async, [&] { return queue.sender->send_wait(bytes_of(4)); });
    EXPECT_EQ(blocked.wait_for(100ms), std::future_status::timeout);
    queue.receiver.reset();
    ASSERT_EQ(blocked.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(blocked.get());
}

TEST(ClientQueue, AwaitableSendAndReceiveInOrder) {
    asio::io_context context;
    auto queue = make_client_queue(context.get_executor(), 2);
    std::vector<Bytes> received;
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            for (std::uint8_t i = 0; i < 5; ++i) EXPECT_TRUE(co_await queue.sender->send(bytes_of(i)));
        },
        asio::detached);
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            for (int i = 0; i < 5; ++i) received.push_back(*co_await queue.receiver->receive());
        },
        asio::detached);
    context.run_for(5s);
    ASSERT_EQ(received.size(), 5u);
    for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(received[i], bytes_of(i));
}

TEST(TechState, LogKeepsTheLast40LinesAndAsksForRepaints) {
    TechState state;
    push_log(state, "before the window");  // no UI yet: nothing to wake
    auto ui = std::make_shared<CountingUi>();
    state.ui_context = ui;
    for (int i = 1; i <= 40; ++i) push_log(state, "line " + std::to_string(i));
    ASSERT_EQ(state.log_lines.size(), 40u);
    EXPECT_EQ(state.log_lines.front(), "line 1");
    EXPECT_EQ(state.log_lines.back(), "line 40");
    EXPECT_EQ(ui->repaints, 40);
    wake_ui(state);
    EXPECT_EQ(ui->repaints, 41);
}

TEST(TechState, ActiveSessionNeedsTheActiveClientsEntry) {
    RunningContext context;
    TechState state;
    EXPECT_FALSE(active_session(state));

    auto queue = make_client_queue(context.executor());
    ClientEntry entry;
    entry.queue_tx = queue.sender;
    state.clients.emplace(7, entry);
    EXPECT_FALSE(active_session(state));

    state.active_client = 7;
    auto session = active_session(state);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->first, 7u);
    send_tech_msg(*session->second, TechMsg{TechMsg::FrameAck{42}});
    auto item = queue.receiver->try_receive();
    ASSERT_TRUE(item);
    auto decoded = decode_tech_msg(*item);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value, TechMsg::Variant{TechMsg::FrameAck{42}});

    state.clients.erase(7);  // entry gone while active_client still names it
    EXPECT_FALSE(active_session(state));
}

}  // namespace
}  // namespace tarvo::tech
