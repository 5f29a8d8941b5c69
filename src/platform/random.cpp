#include "platform/random.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tarvo {
namespace {

std::mt19937_64 make_seeded_generator() {
    std::array<std::uint32_t, 8> seed{};
    if (!platform::fill_entropy(std::as_writable_bytes(std::span(seed)))) {
        // Without entropy every id would repeat across runs; nothing sensible can go on.
        std::fputs("failed to seed the random number generator\n", stderr);
        std::abort();
    }
    std::seed_seq sequence(seed.begin(), seed.end());
    return std::mt19937_64(sequence);
}

// The engine is plain integers: trivially destructible, as mingw-w64's thread_local storage needs.
std::mt19937_64& thread_generator() {
    thread_local std::mt19937_64 generator = make_seeded_generator();
    return generator;
}

}  // namespace

std::uint64_t random_u64() {
    return thread_generator()();
}

std::uint32_t random_u32() {
    return static_cast<std::uint32_t>(thread_generator()() >> 32);
}

}  // namespace tarvo
