#include "tech/server/jpeg_layout.hpp"

#include <cstring>

namespace tarvo::tech {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;

bool is_restart(std::uint8_t code) {
    return code >= 0xD0 && code <= 0xD7;
}

// Frame markers other than DHT (C4), JPG (C8) and DAC (CC).
bool is_start_of_frame(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Past the entropy-coded data that starts at `at`: the position of the next marker.
std::size_t skip_entropy_data(std::span<const std::uint8_t> jpeg, std::size_t at) {
    while (at + 1 < jpeg.size()) {
        const void* found = std::memchr(jpeg.data() + at, kMarker, jpeg.size() - at - 1);
        if (!found) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - jpeg.data());
        const std::uint8_t next = jpeg[at + 1];
        if (next != 0 && next != kMarker && !is_restart(next)) return at;
        ++at;
    }
    return jpeg.size();
}

}  // namespace

JpegLayout read_jpeg_layout(std::span<const std::uint8_t> jpeg) {
    JpegLayout layout;
    if (jpeg.size() < 2 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) return layout;
    bool other_coding = false;
    std::size_t at = 2;
    while (at + 1 < jpeg.size()) {
        if (jpeg[at] != kMarker) break;
        const std::uint8_t code = jpeg[at + 1];
        if (code == kMarker) {  // fill byte
            ++at;
            continue;
        }
        at += 2;
        if (code == kEndOfImage) break;
        if (is_restart(code) || code == 0x01) continue;
        if (at + 1 >= jpeg.size()) break;
        const std::size_t length = (std::size_t{jpeg[at]} << 8) | jpeg[at + 1];
        if (length < 2) break;
        if (is_start_of_frame(code)) {
            if (code <= 0xC2)
                layout.huffman = true;
            else
                other_coding = true;  // lossless, hierarchical or arithmetic
        }
        at += length;
        if (code == kStartOfScan) {
            ++layout.scans;
            at = skip_entropy_data(jpeg, at);
        }
    }
    layout.huffman = layout.huffman && !other_coding;
    return layout;
}

}  // namespace tarvo::tech
