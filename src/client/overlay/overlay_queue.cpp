/*
 * Keeps the commands in a deque behind one mutex, in a channel that both ends own jointly, so
 * either may be destroyed first. send appends and wakes the receiver, which takes the whole deque
 * at once. Each end's destructor lowers its flag under the lock, and that is how the other end
 * learns it is gone.
 */
#include "client/overlay/overlay_queue.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace tarvo::client {

namespace detail {
struct OverlayChannel {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<OverlayCmd> queued;
    bool sender_alive = true;
    bool receiver_alive = true;
};
}  // namespace detail

OverlaySender::OverlaySender(std::shared_ptr<detail::OverlayChannel> channel)
    : channel_(std::move(channel)) {}

OverlaySender::~OverlaySender() {
    {
        std::lock_guard lock(channel_->mutex);
        channel_->sender_alive = false;
    }
    // Wakes a waiting receiver, which would otherwise sit out its timeout.
    channel_->arrived.notify_all();
}

bool OverlaySender::send(OverlayCmd cmd) {
    // Runs outside the lock, so a slow observer does not hold up other threads; it also sees
    // commands that are then dropped.
    if (observer_) observer_(cmd);
    {
        std::lock_guard lock(channel_->mutex);
        if (!channel_->receiver_alive) return false;
        channel_->queued.push_back(std::move(cmd));
    }
    channel_->arrived.notify_one();
    return true;
}

OverlayReceiver::OverlayReceiver(std::shared_ptr<detail::OverlayChannel> channel)
    : channel_(std::move(channel)) {}

OverlayReceiver::~OverlayReceiver() {
    if (!channel_) return;  // moved from
    std::lock_guard lock(channel_->mutex);
    channel_->receiver_alive = false;
    channel_->queued.clear();
}

std::optional<std::vector<OverlayCmd>> OverlayReceiver::receive_batch(std::chrono::milliseconds timeout) {
    std::unique_lock lock(channel_->mutex);
    channel_->arrived.wait_for(lock, timeout,
                               [this] { return !channel_->queued.empty() || !channel_->sender_alive; });
    // Commands left by a departed sender are still delivered; the end is reported only on an empty
    // queue.
    if (channel_->queued.empty()) {
        if (!channel_->sender_alive) return std::nullopt;
        return std::vector<OverlayCmd>{};
    }
    std::vector<OverlayCmd> batch;
    batch.reserve(channel_->queued.size());
    for (auto& cmd : channel_->queued) batch.push_back(std::move(cmd));
    channel_->queued.clear();
    return batch;
}

OverlayQueue make_overlay_queue() {
    auto channel = std::make_shared<detail::OverlayChannel>();
    return OverlayQueue{std::make_shared<OverlaySender>(channel), OverlayReceiver(channel)};
}

}  // namespace tarvo::client
