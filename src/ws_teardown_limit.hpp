#pragma once

// After a WebSocket Close (the peer's, or our own when we fail the connection) the WebSocket
// stream waits for the peer to drop TCP, and holds its write lock meanwhile; a stuck peer or
// relay never drops it. A layer under the WebSocket stream bounds that wait: its teardown cuts
// the TCP connection kTeardownLimit after it began.

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <boost/system/error_code.hpp>
#include <chrono>
#include <concepts>
#include <memory>
#include <optional>
#include <utility>

namespace tarvo {

inline constexpr std::chrono::seconds kTeardownLimit{5};

// Owned by the layer; cutting stops once the layer is gone.
class TeardownDeadline {
public:
    template <class Layer>
    void arm(Layer& layer) {
        timer_.emplace(layer.get_executor(), kTeardownLimit);
        timer_->async_wait([&layer, alive = std::weak_ptr<int>(alive_)](boost::system::error_code ec) {
            if (ec || alive.expired()) return;
            boost::system::error_code ignored;
            boost::beast::get_lowest_layer(layer).close(ignored);
        });
    }

private:
    std::optional<boost::asio::steady_timer> timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// A stream layer that passes reads, writes and the WebSocket teardown to the layer below; layers
// that change one of them derive from it.
template <class NextLayer>
class StreamLayer {
public:
    using executor_type = typename NextLayer::executor_type;
    using next_layer_type = NextLayer;

    template <class... Args>
    explicit StreamLayer(Args&&... args) : next_(std::forward<Args>(args)...) {}

    executor_type get_executor() { return next_.get_executor(); }
    NextLayer& next_layer() { return next_; }
    const NextLayer& next_layer() const { return next_; }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        return next_.async_read_some(buffers, std::forward<Token>(token));
    }
    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return next_.async_write_some(buffers, std::forward<Token>(token));
    }

protected:
    NextLayer next_;
};

// A layer built on StreamLayer, whatever it changes besides.
template <class Layer>
concept PassesTeardown = std::derived_from<Layer, StreamLayer<typename Layer::next_layer_type>>;

// The WebSocket stream closes its layer through these when it tears a connection down.
template <class Layer>
requires PassesTeardown<Layer>
void teardown(boost::beast::role_type role, Layer& stream, boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, stream.next_layer(), ec);
}

template <class Layer, class Handler>
requires PassesTeardown<Layer>
void async_teardown(boost::beast::role_type role, Layer& stream, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

// The layer that bounds the teardown; the layers under it may be any.
template <class NextLayer>
class TeardownLimitedStream : public StreamLayer<NextLayer> {
public:
    using StreamLayer<NextLayer>::StreamLayer;

    TeardownDeadline& teardown_deadline() { return deadline_; }

private:
    TeardownDeadline deadline_;
};

template <class NextLayer, class Handler>
void async_teardown(boost::beast::role_type role, TeardownLimitedStream<NextLayer>& stream,
                    Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    stream.teardown_deadline().arm(stream.next_layer());
    async_teardown(role, stream.next_layer(), std::forward<Handler>(handler));
}

}  // namespace tarvo
