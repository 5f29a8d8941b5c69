#include "tech/server/jpeg_layout.hpp"

#include <cstring>
#include <optional>

namespace tarvo::tech {
namespace {

constexpr std::uint8_t kMarker = 0xFF;
constexpr std::uint8_t kBaselineFrame = 0xC0;
constexpr std::uint8_t kHuffmanTables = 0xC4;
constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kQuantTables = 0xDB;
constexpr std::uint8_t kRestartInterval = 0xDD;
constexpr std::uint8_t kComment = 0xFE;
constexpr std::uint8_t kTemporary = 0x01;

bool is_restart(std::uint8_t code) {
    return code >= 0xD0 && code <= 0xD7;
}

// Frame markers other than DHT (C4), JPG (C8) and DAC (CC).
bool is_start_of_frame(std::uint8_t code) {
    return code >= 0xC0 && code <= 0xCF && code != kHuffmanTables && code != 0xC8 && code != 0xCC;
}

bool is_application(std::uint8_t code) {
    return code >= 0xE0 && code <= 0xEF;
}

// The code of the next marker at or after `at`, as the decoder finds it: any other bytes, fill
// bytes and stuffed zeros are passed over. `at` ends just past the code; nothing when none is left.
std::optional<std::uint8_t> next_marker(std::span<const std::uint8_t> jpeg, std::size_t& at) {
    while (at < jpeg.size()) {
        const void* found = std::memchr(jpeg.data() + at, kMarker, jpeg.size() - at);
        if (!found) break;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - jpeg.data()) + 1;
        while (at < jpeg.size() && jpeg[at] == kMarker) ++at;
        if (at >= jpeg.size()) break;
        const std::uint8_t code = jpeg[at++];
        if (code != 0) return code;
    }
    at = jpeg.size();
    return std::nullopt;
}

}  // namespace

JpegLayout read_jpeg_layout(std::span<const std::uint8_t> jpeg) {
    JpegLayout layout;
    if (jpeg.size() < 2 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage) return layout;
    std::uint32_t frames = 0;
    bool refused = false;
    std::size_t at = 2;
    // Entropy-coded data and restart markers need no walking of their own: the decoder, too,
    // finds the next segment by looking for the next marker.
    while (auto code = next_marker(jpeg, at)) {
        if (*code == kEndOfImage) break;
        if (is_restart(*code) || *code == kTemporary) continue;
        const bool known = is_start_of_frame(*code) || *code == kHuffmanTables || *code == kStartOfScan ||
                           *code == kQuantTables || *code == kRestartInterval || *code == kComment ||
                           is_application(*code);
        if (!known) {  // arithmetic conditioning, a second SOI, reserved codes: the decoder stops
            refused = true;
            break;
        }
        // Progressive, extended, lossless, hierarchical, arithmetic: counted, then refused.
        if (is_start_of_frame(*code) && *code != kBaselineFrame) refused = true;
        if (at + 1 >= jpeg.size()) break;
        const std::size_t length = (std::size_t{jpeg[at]} << 8) | jpeg[at + 1];
        if (length < 2) {
            refused = true;
            break;
        }
        if (*code == kBaselineFrame) ++frames;
        if (*code == kStartOfScan) ++layout.scans;
        at += length;
    }
    layout.baseline = frames == 1 && !refused;
    return layout;
}

bool decodable_tile_layout(const JpegLayout& layout) {
    return layout.baseline && layout.scans == 1;
}

}  // namespace tarvo::tech
