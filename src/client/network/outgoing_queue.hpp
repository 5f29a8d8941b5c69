#pragma once

// The queue between the client's threads and one connection's writer: at most 32 encoded
// messages. Plain threads wait for room; the connection task awaits it. Once closed (the writer
// is gone), waiting and later sends fail and nothing more is delivered.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <mutex>
#include <utility>

#include "messages.hpp"

namespace tarvo::client {

class OutgoingQueue {
public:
    static constexpr std::size_t kCapacity = 32;

    explicit OutgoingQueue(const boost::asio::any_io_executor& executor, std::size_t capacity = kCapacity);
    OutgoingQueue(const OutgoingQueue&) = delete;
    OutgoingQueue& operator=(const OutgoingQueue&) = delete;

    // For plain threads, never for code on the executor: blocks while the queue is full.
    // True when queued, false once the queue is closed.
    bool send_wait(Bytes bytes);

    // For the connection task: waits for room without blocking its thread.
    boost::asio::awaitable<bool> async_send(Bytes bytes);

    // Completes with the next element, or with an error once the queue is closed.
    template <class Token>
    auto async_receive(Token&& token) {
        return channel_.async_receive(std::forward<Token>(token));
    }

    // Fails every send that waits for room and every later send.
    void close();

private:
    boost::asio::experimental::concurrent_channel<void(boost::system::error_code, Bytes)> channel_;
    std::mutex closing_mutex_;
    bool closed_ = false;  // guarded by closing_mutex_
};

}  // namespace tarvo::client
