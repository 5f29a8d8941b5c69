#pragma once

#include <cstdint>

namespace tarvo {

// Draws from a generator owned by the calling thread and seeded from the operating system's entropy
// source on the thread's first draw. Not for secrets.
std::uint64_t random_u64();
std::uint32_t random_u32();

}  // namespace tarvo
