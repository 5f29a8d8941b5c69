#include "tech/app/throughput.hpp"

#include <fmt/format.h>

namespace tarvo::tech {
namespace {

std::uint64_t progress(std::uint64_t now, std::uint64_t previous) {
    return now > previous ? now - previous : 0;
}

}  // namespace

std::string throughput_text(CounterSample now, CounterSample previous, double elapsed_seconds) {
    const double frames_per_second =
        static_cast<double>(progress(now.frames, previous.frames)) / elapsed_seconds;
    const double kilobytes_per_second =
        static_cast<double>(progress(now.bytes, previous.bytes)) / 1024.0 / elapsed_seconds;
    return fmt::format("{:.0f} quadros/s | {:.0f} KB/s", frames_per_second, kilobytes_per_second);
}

}  // namespace tarvo::tech
