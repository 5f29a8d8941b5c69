#include "tech/client_queue.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <mutex>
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

    asio::experimental::concurrent_channel<void(error_code, Bytes)> channel;
    std::mutex mutex;
    bool closed = false;
};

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

bool ClientQueueSender::closed() const {
    return !channel_->channel.is_open();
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

ClientQueue make_client_queue(const asio::any_io_executor& executor, std::size_t capacity) {
    auto channel = std::make_shared<ClientQueueChannel>(executor, capacity);
    return {std::make_shared<ClientQueueSender>(channel), std::make_unique<ClientQueueReceiver>(channel)};
}

}  // namespace tarvo::tech
