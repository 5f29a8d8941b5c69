#include "platform/linux/capture_exclusion.hpp"

#include <atomic>

namespace tarvo::platform::x11 {
namespace {
std::atomic<unsigned long> excluded_window{0};
}

void set_capture_excluded_window(unsigned long window) {
    excluded_window.store(window);
}
unsigned long capture_excluded_window() {
    return excluded_window.load();
}

}  // namespace tarvo::platform::x11
