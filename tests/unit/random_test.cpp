#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

std::vector<std::uint64_t> draws(int n) {
    std::vector<std::uint64_t> out;
    for (int i = 0; i < n; ++i) out.push_back(random_u64());
    return out;
}

// A generator with a fixed or shared seed would repeat ids across threads and runs.
TEST(Random, EachThreadDrawsItsOwnSequence) {
    std::vector<std::uint64_t> first;
    std::vector<std::uint64_t> second;
    std::thread a([&] { first = draws(8); });
    std::thread b([&] { second = draws(8); });
    a.join();
    b.join();
    EXPECT_NE(first, second);
    std::set<std::uint64_t> distinct(first.begin(), first.end());
    EXPECT_EQ(distinct.size(), first.size());
}

TEST(Random, U32UsesTheWholeRange) {
    std::uint32_t seen_high_bits = 0;
    for (int i = 0; i < 256; ++i) seen_high_bits |= random_u32();
    EXPECT_EQ(seen_high_bits, 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tarvo
