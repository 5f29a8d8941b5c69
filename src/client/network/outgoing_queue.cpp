#include "client/network/outgoing_queue.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>

namespace tarvo::client {

namespace asio = boost::asio;

OutgoingQueue::OutgoingQueue(const asio::any_io_executor& executor, std::size_t capacity)
    : channel_(executor, capacity) {}

bool OutgoingQueue::send_wait(Bytes bytes) {
    std::promise<bool> done;
    auto queued = done.get_future();
    {
        // The send is enqueued before close() can run, so close() fails it if it has to wait.
        std::lock_guard lock(closing_mutex_);
        if (closed_) return false;
        channel_.async_send(
            boost::system::error_code{}, std::move(bytes),
            [done = std::move(done)](boost::system::error_code ec) mutable { done.set_value(!ec); });
    }
    try {
        return queued.get();
    } catch (const std::future_error&) {
        return false;  // the runtime went away without completing the send
    }
}

asio::awaitable<bool> OutgoingQueue::async_send(Bytes bytes) {
    auto [ec] = co_await channel_.async_send(boost::system::error_code{}, std::move(bytes),
                                             asio::as_tuple(asio::use_awaitable));
    co_return !ec;
}

void OutgoingQueue::close() {
    std::lock_guard lock(closing_mutex_);
    closed_ = true;
    // close() alone leaves the senders that wait for room pending, and cancel() after close()
    // would take them for receivers: cancel them first.
    channel_.cancel();
    channel_.close();
}

}  // namespace tarvo::client
