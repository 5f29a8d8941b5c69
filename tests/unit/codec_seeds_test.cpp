// Every byte example that the codec's fuzz targets start from, as a regression table that runs
// wherever the unit tests run (also the Windows build under Wine): whatever decodes re-encodes to
// exactly the bytes consumed, and the plain and prefix decoders agree.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "codec.hpp"
#include "fuzz/round_trip.hpp"

namespace tarvo {
namespace {

// tests/fuzz/seeds.hex, one string per line, comments included; written by the build.
const char* const kSeedLines[] = {
#include "codec_seeds.inc"
};

std::vector<std::vector<std::uint8_t>> seeds() {
    std::vector<std::vector<std::uint8_t>> all;
    for (const char* line : kSeedLines) {
        if (line[0] == '#' || line[0] == '\0') continue;
        std::istringstream in(line);
        std::vector<std::uint8_t> bytes;
        unsigned value = 0;
        while (in >> std::hex >> value) bytes.push_back(static_cast<std::uint8_t>(value));
        EXPECT_TRUE(in.eof()) << line;
        all.push_back(std::move(bytes));
    }
    return all;
}

TEST(CodecSeeds, EverySeedRoundTripsThroughBothDecoders) {
    const auto all = seeds();
    ASSERT_GE(all.size(), 20u);
    std::size_t decoded = 0;
    for (const auto& seed : all) {
        fuzz::check_round_trip(seed, decode_client_msg_prefix, decode_client_msg, encode_client_msg);
        fuzz::check_round_trip(seed, decode_tech_msg_prefix, decode_tech_msg, encode_tech_msg);
        decoded += decode_client_msg(seed).ok() + decode_tech_msg(seed).ok();
    }
    // The table holds valid messages as well as broken ones.
    EXPECT_GT(decoded, 0u);
    EXPECT_LT(decoded, 2 * all.size());
}

}  // namespace
}  // namespace tarvo
