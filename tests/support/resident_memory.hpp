#pragma once

// This process's resident memory from /proc/self/status, and its peak since the last reset.

#include <algorithm>
#include <fstream>
#include <string>

namespace tarvo::test {

// ThreadSanitizer keeps several shadow bytes per byte of heap: resident size then says little
// about how much the program holds.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kResidentSizeFollowsTheHeap = false;
#else
inline constexpr bool kResidentSizeFollowsTheHeap = true;
#endif

// The value of a "Vm...:" line of /proc/self/status in KiB, 0 when absent.
inline long status_kib(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    long value = 0;
    while (status >> name) {
        if (name == field) {
            status >> value;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

inline long resident_kib() {
    return status_kib("VmRSS:");
}

// Sets the peak (VmHWM) back to the present resident size.
inline void reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// How far resident memory rose above `before_kib` at its peak since the last reset.
inline long peak_rise_kib(long before_kib) {
    return std::max(status_kib("VmHWM:"), resident_kib()) - before_kib;
}

}  // namespace tarvo::test
