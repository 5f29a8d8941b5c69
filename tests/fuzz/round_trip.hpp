#pragma once

// What every input must satisfy: whatever decodes re-encodes to exactly the bytes that the decoder
// consumed (the encoding is canonical), and the plain decoder agrees with the prefix decoder.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace tarvo::fuzz {

template <class DecodePrefix, class Decode, class Encode>
void check_round_trip(std::span<const std::uint8_t> input, DecodePrefix decode_prefix, Decode decode,
                      Encode encode) {
    auto decoded = decode_prefix(input);
    if (decode(input).ok() != decoded.ok()) {
        std::fputs("the decoders disagree on whether the input decodes\n", stderr);
        std::abort();
    }
    if (!decoded) return;
    if (decoded->consumed > input.size()) {
        std::fputs("the decoder consumed more bytes than it was given\n", stderr);
        std::abort();
    }
    auto encoded = encode(decoded->msg);
    const auto consumed = input.first(decoded->consumed);
    if (!encoded || encoded->size() != consumed.size() ||
        !std::equal(encoded->begin(), encoded->end(), consumed.begin())) {
        std::fprintf(stderr, "re-encoding gave %zu bytes that differ from the %zu bytes consumed\n",
                     encoded ? encoded->size() : 0, consumed.size());
        std::abort();
    }
}

}  // namespace tarvo::fuzz
