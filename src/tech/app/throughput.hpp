#pragma once

// The toolbar's throughput line: frames and kilobytes per second since the last computation.

#include <cstdint>
#include <string>

namespace tarvo::tech {

struct CounterSample {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
};

// "{:.0} quadros/s | {:.0} KB/s" over `elapsed_seconds`; a counter below its previous value (a new
// client entry) counts as no progress.
std::string throughput_text(CounterSample now, CounterSample previous, double elapsed_seconds);

}  // namespace tarvo::tech
