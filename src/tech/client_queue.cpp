#include "tech/client_queue.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvo::tech {

namespace asio = boost::asio;
using boost::system::error_code;

struct ClientQueueChannel {
    ClientQueueChannel(const asio::any_io_executor& executor, std::size_t capacity)
        : channel(executor, capacity), ahead_signal(executor, 1) {}

    // Closing leaves waiting senders waiting, so the receiver cancels them first; the mutex keeps
    // a blocking sender from slipping in between the two steps.
    void close_for_senders() {
        std::lock_guard lock(mutex);
        closed = true;
        channel.cancel();
        channel.close();
        ahead_signal.cancel();
        ahead_signal.close();
    }

    asio::experimental::concurrent_channel<void(error_code, Bytes)> channel;
    asio::experimental::concurrent_channel<void(error_code)> ahead_signal;
    std::mutex mutex;
    bool closed = false;
    std::optional<Bytes> ahead;    // guarded by mutex
    std::uint64_t ahead_sent = 0;  // guarded by mutex: how many were sent ahead
    std::atomic<std::uint64_t> ahead_written{0};
};

namespace {

// Queued with no bytes when there is room, so that a receiver waiting on an empty queue looks
// for what was sent ahead.
const error_code kWake = make_error_code(boost::system::errc::interrupted);

}  // namespace

ClientQueueSender::ClientQueueSender(std::shared_ptr<ClientQueueChannel> channel)
    : channel_(std::move(channel)) {}

bool ClientQueueSender::try_send(Bytes bytes) {
    return channel_->channel.try_send(error_code{}, std::move(bytes));
}

bool ClientQueueSender::send_wait(Bytes bytes) {
    if (channel_->channel.try_send(error_code{}, std::move(bytes))) return true;
    std::future<void> sent;
    {
        std::lock_guard lock(channel_->mutex);
        if (channel_->closed) return false;
        sent = channel_->channel.async_send(error_code{}, std::move(bytes), asio::use_future);
    }
    try {
        sent.get();
        return true;
    } catch (const boost::system::system_error&) {
        return false;  // closed while waiting
    }
}

asio::awaitable<bool> ClientQueueSender::send(Bytes bytes) {
    auto [ec] = co_await channel_->channel.async_send(error_code{}, std::move(bytes),
                                                      asio::as_tuple(asio::use_awaitable));
    co_return !ec;
}

void ClientQueueSender::send_ahead(Bytes bytes) {
    {
        std::lock_guard lock(channel_->mutex);
        if (channel_->closed) return;
        channel_->ahead = std::move(bytes);
        ++channel_->ahead_sent;
    }
    channel_->channel.try_send(kWake, Bytes{});
    channel_->ahead_signal.try_send(error_code{});
}

bool ClientQueueSender::closed() const {
    return !channel_->channel.is_open();
}

bool ClientQueueSender::wait_written(std::chrono::milliseconds limit) const {
    constexpr auto kPoll = std::chrono::milliseconds(5);
    std::uint64_t target;
    {
        std::lock_guard lock(channel_->mutex);
        target = channel_->ahead_sent;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (channel_->ahead_written.load() >= target) return true;
        if (closed() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

ClientQueueReceiver::ClientQueueReceiver(std::shared_ptr<ClientQueueChannel> channel)
    : channel_(std::move(channel)) {}

ClientQueueReceiver::~ClientQueueReceiver() {
    channel_->close_for_senders();
}

std::optional<Bytes> ClientQueueReceiver::take_ahead() {
    std::lock_guard lock(channel_->mutex);
    if (!channel_->ahead) return std::nullopt;
    ahead_in_hand_ = channel_->ahead_sent;
    std::optional<Bytes> item = std::move(channel_->ahead);
    channel_->ahead.reset();
    return item;
}

std::optional<Bytes> ClientQueueReceiver::take_ready() {
    if (auto ahead = take_ahead()) return ahead;
    if (!held_) return std::nullopt;
    std::optional<Bytes> item = std::move(held_);
    held_.reset();
    ahead_in_hand_ = 0;
    return item;
}

asio::awaitable<std::optional<Bytes>> ClientQueueReceiver::receive() {
    for (;;) {
        if (auto ready = take_ready()) co_return ready;
        auto [ec, bytes] = co_await channel_->channel.async_receive(asio::as_tuple(asio::use_awaitable));
        if (ec == kWake) continue;
        if (ec) co_return std::nullopt;
        held_ = std::move(bytes);
    }
}

std::optional<Bytes> ClientQueueReceiver::try_receive() {
    for (;;) {
        if (auto ready = take_ready()) return ready;
        bool woken = false, received = false;
        channel_->channel.try_receive([&](error_code ec, Bytes bytes) {
            woken = ec == kWake;
            if (!ec) {
                held_ = std::move(bytes);
                received = true;
            }
        });
        if (!woken && !received) return std::nullopt;
    }
}

void ClientQueueReceiver::written() {
    if (ahead_in_hand_ == 0) return;
    channel_->ahead_written.store(ahead_in_hand_);
    ahead_in_hand_ = 0;
}

asio::awaitable<bool> ClientQueueReceiver::ahead_sent() {
    auto [ec] = co_await channel_->ahead_signal.async_receive(asio::as_tuple(asio::use_awaitable));
    co_return !ec;
}

bool ClientQueueReceiver::ahead_outstanding() const {
    std::lock_guard lock(channel_->mutex);
    return channel_->ahead_written.load() < channel_->ahead_sent;
}

ClientQueue make_client_queue(const asio::any_io_executor& executor, std::size_t capacity) {
    auto channel = std::make_shared<ClientQueueChannel>(executor, capacity);
    return {std::make_shared<ClientQueueSender>(channel), std::make_unique<ClientQueueReceiver>(channel)};
}

}  // namespace tarvo::tech
