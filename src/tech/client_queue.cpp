#include "tech/client_queue.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvo::tech {

namespace asio = boost::asio;
using boost::system::error_code;

struct ClientQueueChannel {
    ClientQueueChannel(const asio::any_io_executor& executor, std::size_t capacity)
        : channel(executor, capacity) {}

    // Closing leaves waiting senders waiting, so the receiver cancels them first; the mutex keeps
    // a blocking sender from slipping in between the two steps.
    void close_for_senders() {
        std::lock_guard lock(mutex);
        closed = true;
        channel.cancel();
        channel.close();
    }

    void count_taken(bool taken) {
        if (taken) accepted.fetch_add(1);
    }

    asio::experimental::concurrent_channel<void(error_code, Bytes)> channel;
    std::mutex mutex;
    bool closed = false;
    // Items the queue took and items the writer wrote, for wait_written.
    std::atomic<std::uint64_t> accepted{0};
    std::atomic<std::uint64_t> written{0};
};

ClientQueueSender::ClientQueueSender(std::shared_ptr<ClientQueueChannel> channel)
    : channel_(std::move(channel)) {}

bool ClientQueueSender::try_send(Bytes bytes) {
    const bool taken = channel_->channel.try_send(error_code{}, std::move(bytes));
    channel_->count_taken(taken);
    return taken;
}

bool ClientQueueSender::send_wait(Bytes bytes) {
    // The channel keeps the bytes when it refuses them, so they can still be waited with.
    if (channel_->channel.try_send(error_code{}, std::move(bytes))) {
        channel_->count_taken(true);
        return true;
    }
    std::future<void> sent;
    {
        std::lock_guard lock(channel_->mutex);
        if (channel_->closed) return false;
        sent = channel_->channel.async_send(error_code{}, std::move(bytes), asio::use_future);
    }
    try {
        sent.get();
        channel_->count_taken(true);
        return true;
    } catch (const boost::system::system_error&) {
        return false;  // closed while waiting
    }
}

asio::awaitable<bool> ClientQueueSender::send(Bytes bytes) {
    auto [ec] = co_await channel_->channel.async_send(error_code{}, std::move(bytes),
                                                      asio::as_tuple(asio::use_awaitable));
    channel_->count_taken(!ec);
    co_return !ec;
}

bool ClientQueueSender::closed() const {
    return !channel_->channel.is_open();
}

bool ClientQueueSender::wait_written(std::chrono::milliseconds limit) const {
    constexpr auto kPoll = std::chrono::milliseconds(5);
    const std::uint64_t target = channel_->accepted.load();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (channel_->written.load() >= target) return true;
        if (closed() || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

ClientQueueReceiver::ClientQueueReceiver(std::shared_ptr<ClientQueueChannel> channel)
    : channel_(std::move(channel)) {}

ClientQueueReceiver::~ClientQueueReceiver() {
    channel_->close_for_senders();
}

asio::awaitable<std::optional<Bytes>> ClientQueueReceiver::receive() {
    auto [ec, bytes] = co_await channel_->channel.async_receive(asio::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    co_return std::move(bytes);
}

std::optional<Bytes> ClientQueueReceiver::try_receive() {
    std::optional<Bytes> item;
    channel_->channel.try_receive([&](error_code ec, Bytes bytes) {
        if (!ec) item = std::move(bytes);
    });
    return item;
}

void ClientQueueReceiver::mark_written() {
    channel_->written.fetch_add(1);
}

ClientQueue make_client_queue(const asio::any_io_executor& executor, std::size_t capacity) {
    auto channel = std::make_shared<ClientQueueChannel>(executor, capacity);
    return {std::make_shared<ClientQueueSender>(channel), std::make_unique<ClientQueueReceiver>(channel)};
}

}  // namespace tarvo::tech
