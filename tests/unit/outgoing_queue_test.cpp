#include "client/network/outgoing_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <future>
#include <thread>

#include "support/wait.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;

// A runtime thread for the queue's completions, as the connection's runtime is in the program.
class OutgoingQueueTest : public ::testing::Test {
protected:
    void TearDown() override {
        work_.reset();
        runner_.join();
    }

    // Takes one element as the writer would.
    std::optional<Bytes> take() {
        std::promise<std::optional<Bytes>> taken;
        auto result = taken.get_future();
        queue_.async_receive([&taken](boost::system::error_code ec, Bytes bytes) {
            taken.set_value(ec ? std::nullopt : std::optional<Bytes>(std::move(bytes)));
        });
        return result.get();
    }

    boost::asio::io_context io_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{
        io_.get_executor()};
    std::thread runner_{[this] { io_.run(); }};
    OutgoingQueue queue_{io_.get_executor()};
};

TEST_F(OutgoingQueueTest, ThirtyThirdSendWaitsUntilTheWriterTakesOne) {
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(queue_.send_wait(Bytes{static_cast<std::uint8_t>(i)}));
    std::atomic<bool> returned{false};
    auto sender = std::async(std::launch::async, [&] {
        bool queued = queue_.send_wait(Bytes{32});
        returned = true;
        return queued;
    });
    // It waits: watched for a while, cut short if it returns.
    EXPECT_FALSE(tarvo::test::wait_until([&] { return returned.load(); }, 200ms, 5ms));
    EXPECT_EQ(take(), Bytes{0});
    ASSERT_EQ(sender.wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(sender.get());
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(take(), Bytes{static_cast<std::uint8_t>(i)});  // order kept
}

TEST_F(OutgoingQueueTest, CloseFailsWaitingAndLaterSends) {
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(queue_.send_wait(Bytes{1}));
    auto waiting = std::async(std::launch::async, [&] { return queue_.send_wait(Bytes{2}); });
    // Nothing tells from outside that the send is waiting yet: the pause makes it likely, and the
    // outcome is the same if the close comes first.
    std::this_thread::sleep_for(100ms);
    queue_.close();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(queue_.send_wait(Bytes{3}));
    EXPECT_EQ(take(), std::nullopt);
}

}  // namespace
}  // namespace tarvo::client
