#pragma once

// A connection's bounded queue of encoded TechMsg byte vectors: many sending ends, one receiving
// end drained by the connection's writer. Once the receiving end is gone the queue is closed:
// every send fails or drops its message.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "messages.hpp"

namespace tarvo::tech {

constexpr std::size_t kClientQueueCapacity = 256;

struct ClientQueueChannel;

class ClientQueueSender {
public:
    explicit ClientQueueSender(std::shared_ptr<ClientQueueChannel> channel);

    // Appends the bytes when there is room; false (and the bytes are lost) when full or closed.
    bool try_send(Bytes bytes);

    // Waits for room, blocking the calling thread; false once the queue is closed. Only for
    // plain threads: a task of the queue's own runtime would wait for itself.
    bool send_wait(Bytes bytes);

    // Waits for room, suspending the calling task; false once the queue is closed. Meant for the
    // task that also owns the receiving end, so that the two never race.
    boost::asio::awaitable<bool> send(Bytes bytes);

    // Puts the bytes ahead of everything queued, without waiting and whatever the queue holds; a
    // later call replaces an earlier one not yet taken. For the one message that must not wait
    // behind data: the end of a session. Does nothing once the queue is closed.
    void send_ahead(Bytes bytes);

    bool closed() const;

    // Waits, blocking the calling thread for at most `limit`, until the writer has written what was
    // sent ahead before the call; false when the time ran out or the queue closed first. For the
    // last message before the process ends.
    bool wait_written(std::chrono::milliseconds limit) const;

private:
    std::shared_ptr<ClientQueueChannel> channel_;
};

class ClientQueueReceiver {
public:
    explicit ClientQueueReceiver(std::shared_ptr<ClientQueueChannel> channel);
    ~ClientQueueReceiver();  // closes the queue for every sender
    ClientQueueReceiver(const ClientQueueReceiver&) = delete;
    ClientQueueReceiver& operator=(const ClientQueueReceiver&) = delete;

    // The next item, waiting for one; nothing once the queue is closed. An item sent ahead
    // comes before all others.
    boost::asio::awaitable<std::optional<Bytes>> receive();

    // The next item if one is queued, without waiting.
    std::optional<Bytes> try_receive();

    // Tells the queue that the last item received has been written out.
    void written();

    // Waits until something is sent ahead; nothing once the queue is closed.
    boost::asio::awaitable<bool> ahead_sent();

    // Something sent ahead has not been written out yet.
    bool ahead_outstanding() const;

private:
    std::optional<Bytes> take_ahead();
    // What goes out next without waiting: one sent ahead first, else the one held back for it.
    std::optional<Bytes> take_ready();

    std::shared_ptr<ClientQueueChannel> channel_;
    std::optional<Bytes> held_;  // an item received while one sent ahead was waiting
    std::uint64_t ahead_in_hand_ = 0;
};

struct ClientQueue {
    std::shared_ptr<ClientQueueSender> sender;
    std::unique_ptr<ClientQueueReceiver> receiver;
};

// Completions of the queue's waiting operations run on `executor`.
ClientQueue make_client_queue(const boost::asio::any_io_executor& executor,
                              std::size_t capacity = kClientQueueCapacity);

}  // namespace tarvo::tech
