#include "client/window/client_window_wake.hpp"

#include <mutex>
#include <utility>

namespace tarvo::client {
namespace {

struct WakerSlot {
    std::mutex mutex;
    std::function<void()> waker;
};

WakerSlot& slot() {
    static WakerSlot instance;
    return instance;
}

}  // namespace

void register_client_window_waker(std::function<void()> waker) {
    std::lock_guard lock(slot().mutex);
    slot().waker = std::move(waker);
}

void wake_client_window() {
    std::function<void()> waker;
    {
        std::lock_guard lock(slot().mutex);
        waker = slot().waker;
    }
    if (waker) waker();
}

}  // namespace tarvo::client
