#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvo {

// Draws from a generator owned by the calling thread and seeded from the operating system's entropy
// source on the thread's first draw. Not for secrets.
std::uint64_t random_u64();
std::uint32_t random_u32();

namespace platform {

// Fills `bytes` from the operating system's entropy source: false when it cannot.
bool fill_entropy(std::span<std::byte> bytes);

}  // namespace platform
}  // namespace tarvo
