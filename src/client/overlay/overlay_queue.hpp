#pragma once

// The unbounded queue that carries commands to the overlay thread: many senders, one receiver.
// Sending never waits; once the receiver is gone, commands are dropped.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "client/overlay/overlay_cmd.hpp"

namespace tarvo::client {

namespace detail {
struct OverlayChannel;
}

// The sending end. Share it by shared_ptr; the queue counts as having no sender once it is destroyed.
class OverlaySender {
public:
    explicit OverlaySender(std::shared_ptr<detail::OverlayChannel> channel);
    ~OverlaySender();
    OverlaySender(const OverlaySender&) = delete;
    OverlaySender& operator=(const OverlaySender&) = delete;

    // Never blocks. False when the receiver is gone and the command was dropped.
    bool send(OverlayCmd cmd);

    // Called on the sending thread with each command just before it is queued; set before the
    // first send. Tests act there to force an interleaving of senders.
    void set_observer(std::function<void(const OverlayCmd&)> observer) { observer_ = std::move(observer); }

private:
    std::shared_ptr<detail::OverlayChannel> channel_;
    std::function<void(const OverlayCmd&)> observer_;
};

class OverlayReceiver {
public:
    explicit OverlayReceiver(std::shared_ptr<detail::OverlayChannel> channel);
    ~OverlayReceiver();
    OverlayReceiver(OverlayReceiver&&) noexcept = default;
    OverlayReceiver& operator=(OverlayReceiver&&) noexcept = default;

    // Waits up to `timeout` for a command, then takes it and every command queued behind it, in
    // arrival order. Empty after a timeout; nothing at all once the sender is gone and the queue
    // is drained.
    std::optional<std::vector<OverlayCmd>> receive_batch(std::chrono::milliseconds timeout);

private:
    std::shared_ptr<detail::OverlayChannel> channel_;
};

struct OverlayQueue {
    std::shared_ptr<OverlaySender> sender;
    OverlayReceiver receiver;
};

OverlayQueue make_overlay_queue();

}  // namespace tarvo::client
