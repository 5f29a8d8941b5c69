#include "random.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace tarvo {
namespace {

std::mt19937_64 make_seeded_generator() {
    std::array<std::uint32_t, 8> seed{};
    auto* out = reinterpret_cast<unsigned char*>(seed.data());
    std::size_t filled = 0;
    while (filled < sizeof(seed)) {
        const ssize_t got = getrandom(out + filled, sizeof(seed) - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Without entropy every id would repeat across runs; nothing sensible can go on.
            std::fputs("failed to seed the random number generator\n", stderr);
            std::abort();
        }
        filled += static_cast<std::size_t>(got);
    }
    std::seed_seq sequence(seed.begin(), seed.end());
    return std::mt19937_64(sequence);
}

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
