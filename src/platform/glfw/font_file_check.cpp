#include "platform/glfw/font_file_check.hpp"

#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace tarvo::platform {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint32_t read16(Bytes data, std::size_t at) {
    return (std::uint32_t{data[at]} << 8) | data[at + 1];
}
std::uint32_t read32(Bytes data, std::size_t at) {
    return (read16(data, at) << 16) | read16(data, at + 2);
}

struct Table {
    std::size_t offset = 0;
    std::size_t length = 0;
};

// The table's place when the directory names it and it lies inside the data.
std::optional<Table> find_table(Bytes data, std::string_view tag) {
    const std::size_t count = read16(data, 4);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = 12 + 16 * i;
        if (std::string_view(reinterpret_cast<const char*>(data.data() + record), 4) != tag) continue;
        const std::uint64_t offset = read32(data, record + 8);
        const std::uint64_t length = read32(data, record + 12);
        if (offset + length > data.size()) return std::nullopt;
        return Table{static_cast<std::size_t>(offset), static_cast<std::size_t>(length)};
    }
    return std::nullopt;
}

// Format 4: the rasteriser's binary search steps by the header's own search fields, and a segment
// with a range offset indexes the glyph array after it; all of that inside the subtable.
bool usable_segment_map(Bytes data, std::size_t at, std::size_t end) {
    if (at + 14 > end) return false;
    const std::uint32_t seg_count_x2 = read16(data, at + 6);
    const std::uint32_t search_range = read16(data, at + 8);
    const std::uint32_t entry_selector = read16(data, at + 10);
    const std::uint32_t range_shift = read16(data, at + 12);
    const std::uint32_t segments = seg_count_x2 / 2;
    if (segments == 0 || seg_count_x2 % 2 != 0) return false;
    std::uint32_t power = 1;
    std::uint32_t log2 = 0;
    while (power * 2 <= segments) {
        power *= 2;
        ++log2;
    }
    if (search_range != 2 * power || entry_selector != log2 || range_shift != seg_count_x2 - search_range)
        return false;
    const std::size_t ends = at + 14;
    const std::size_t starts = ends + seg_count_x2 + 2;
    const std::size_t range_offsets = starts + 2 * std::size_t{seg_count_x2};
    if (range_offsets + seg_count_x2 > end) return false;
    for (std::size_t i = 0; i < segments; ++i) {
        const std::uint32_t last = read16(data, ends + 2 * i);
        const std::uint32_t first = read16(data, starts + 2 * i);
        const std::uint32_t range_offset = read16(data, range_offsets + 2 * i);
        if (range_offset == 0 || first > last) continue;
        const std::uint64_t last_read =
            range_offsets + 2 * i + range_offset + 2 * std::uint64_t{last - first};
        if (last_read + 2 > end) return false;
    }
    return true;
}

// A cmap subtable of a format the rasteriser reads, whole inside the cmap table.
bool usable_cmap_subtable(Bytes data, const Table& cmap, std::size_t at) {
    const std::size_t end = cmap.offset + cmap.length;
    if (at + 8 > end) return false;
    const std::uint32_t format = read16(data, at);
    std::uint64_t needed = 0;
    switch (format) {
        case 0:
            needed = 6 + 256;
            break;
        case 4:
            return usable_segment_map(data, at, end);
        case 6:
            if (at + 10 > end) return false;
            needed = 10 + 2 * std::uint64_t{read16(data, at + 8)};
            break;
        case 12:
        case 13:
            if (at + 16 > end) return false;
            needed = 16 + 12 * std::uint64_t{read32(data, at + 12)};
            break;
        default:
            return true;  // the rasteriser finds no glyph in it and reads no further
    }
    return at + needed <= end;
}

// The rasteriser takes the last Unicode subtable; every one must hold, and there must be one.
bool usable_cmap(Bytes data, const Table& cmap) {
    if (cmap.length < 4) return false;
    const std::size_t count = read16(data, cmap.offset + 2);
    if (4 + 8 * std::uint64_t{count} > cmap.length) return false;
    bool unicode = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t record = cmap.offset + 4 + 8 * i;
        const std::uint32_t platform = read16(data, record);
        const std::uint32_t encoding = read16(data, record + 2);
        if (platform != 0 && !(platform == 3 && (encoding == 1 || encoding == 10))) continue;
        if (!usable_cmap_subtable(data, cmap, cmap.offset + read32(data, record + 4))) return false;
        unicode = true;
    }
    return unicode;
}

// Every glyph's outline, as 'loca' places it, inside 'glyf'.
bool usable_outlines(Bytes data, const Table& head, const Table& maxp) {
    const auto loca = find_table(data, "loca");
    const auto glyf = find_table(data, "glyf");
    if (!loca || !glyf) return false;
    const bool long_offsets = read16(data, head.offset + 50) != 0;
    const std::size_t glyphs = read16(data, maxp.offset + 4);
    const std::size_t entry = long_offsets ? 4 : 2;
    if ((glyphs + 1) * entry > loca->length) return false;
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i <= glyphs; ++i) {
        const std::size_t at = loca->offset + i * entry;
        const std::uint64_t offset = long_offsets ? read32(data, at) : 2 * std::uint64_t{read16(data, at)};
        if (offset < previous || offset > glyf->length) return false;
        previous = offset;
    }
    return true;
}

}  // namespace

bool usable_font_data(Bytes data) {
    if (data.size() < 12 || data.size() > kMaxFontFileBytes) return false;
    const std::uint32_t version = read32(data, 0);
    const bool truetype = version == 0x00010000 || version == 0x74727565;  // 1.0, 'true'
    const bool cff = version == 0x4F54544F;                                // 'OTTO'
    if (!truetype && !cff) return false;
    const std::size_t count = read16(data, 4);
    if (count == 0 || 12 + 16 * count > data.size()) return false;

    const auto head = find_table(data, "head");
    const auto hhea = find_table(data, "hhea");
    const auto hmtx = find_table(data, "hmtx");
    const auto maxp = find_table(data, "maxp");
    const auto cmap = find_table(data, "cmap");
    if (!head || !hhea || !hmtx || !maxp || !cmap) return false;
    if (head->length < 54 || read32(data, head->offset + 12) != 0x5F0F3CF5) return false;  // magic number
    if (hhea->length < 36 || maxp->length < 6) return false;
    if (4 * std::uint64_t{read16(data, hhea->offset + 34)} > hmtx->length) return false;  // long metrics
    if (!usable_cmap(data, *cmap)) return false;
    return cff ? find_table(data, "CFF ").has_value() : usable_outlines(data, *head, *maxp);
}

std::optional<std::vector<std::uint8_t>> read_usable_font(const std::string& utf8_path) {
    const std::filesystem::path path(std::u8string(utf8_path.begin(), utf8_path.end()));
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < 12 || size > kMaxFontFileBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return std::nullopt;
    if (!usable_font_data(bytes)) return std::nullopt;
    return bytes;
}

}  // namespace tarvo::platform
