#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "support/resident_memory.hpp"
#include "support/test_jpeg.hpp"
#include "tech/server/frame_buffer.hpp"
#include "tech/server/jpeg_layout.hpp"
#include "tech/server/tile_decode.hpp"

namespace tarvo::tech {
namespace {

using test::JpegKind;
using test::solid_jpeg;

constexpr Rgba kRed{200, 30, 40, 255};
constexpr Rgba kGrey{90, 90, 90, 255};

bool near(std::uint8_t a, std::uint8_t b) {
    return std::abs(int{a} - int{b}) <= 3;
}

Tile tile_at(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, Bytes jpeg) {
    return Tile{x, y, w, h, std::move(jpeg)};
}

DecodedTile solid_decoded(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                          std::uint8_t value) {
    return DecodedTile{Bytes(std::size_t{w} * h * 3, value), x, y, w, h};
}

TEST(DecodeTile, ThreeComponentJpegGivesRgb) {
    JpegDecoder decoder;
    auto decoded = decode_tile(decoder, tile_at(64, 128, 64, 32, solid_jpeg(64, 32, kRed)));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->x, 64u);
    EXPECT_EQ(decoded->y, 128u);
    ASSERT_EQ(decoded->rgb.size(), 64u * 32 * 3);
    for (std::size_t i = 0; i < decoded->rgb.size(); i += 3) {
        ASSERT_TRUE(near(decoded->rgb[i], kRed[0]) && near(decoded->rgb[i + 1], kRed[1]) &&
                    near(decoded->rgb[i + 2], kRed[2]))
            << i;
    }
}

TEST(DecodeTile, GreyJpegGivesEqualChannels) {
    JpegDecoder decoder;
    auto decoded = decode_tile(decoder, tile_at(0, 0, 16, 16, solid_jpeg(16, 16, kGrey, JpegKind::Grey)));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->rgb.size(), 16u * 16 * 3);
    for (std::size_t i = 0; i < decoded->rgb.size(); i += 3) {
        ASSERT_EQ(decoded->rgb[i], decoded->rgb[i + 1]);
        ASSERT_EQ(decoded->rgb[i], decoded->rgb[i + 2]);
        ASSERT_TRUE(near(decoded->rgb[i], kGrey[0]));
    }
}

TEST(DecodeTile, RejectsWhatCannotBeShown) {
    Bytes good = solid_jpeg(64, 64, kRed);
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes corrupt = good;
    for (std::size_t i = 20; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;
    struct Case {
        const char* name;
        Tile tile;
    } cases[] = {
        {"declared 64x32, image 64x64", tile_at(0, 0, 64, 32, good)},
        {"declared 65536 wide", tile_at(0, 0, 65536 + 64, 64, good)},
        {"cmyk", tile_at(0, 0, 64, 64, solid_jpeg(64, 64, kRed, JpegKind::Cmyk))},
        {"empty", tile_at(0, 0, 64, 64, {})},
        {"not a jpeg", tile_at(0, 0, 64, 64, Bytes(100, 0x42))},
        {"truncated", tile_at(0, 0, 64, 64, truncated)},
        {"corrupt", tile_at(0, 0, 64, 64, corrupt)},
    };
    JpegDecoder decoder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decode_tile(decoder, c.tile));
    }
}

TEST(DecodeTile, GreyToRgbTriplesEachSample) {
    std::uint8_t grey[] = {0, 7, 255};
    EXPECT_EQ(grey_to_rgb(grey), (Bytes{0, 0, 0, 7, 7, 7, 255, 255, 255}));
    EXPECT_TRUE(grey_to_rgb({}).empty());
}

TEST(DecodeTiles, KeepsFrameOrderAndLeavesOutFailures) {
    std::vector<Tile> tiles;
    for (std::uint32_t i = 0; i < 40; ++i) {
        auto shade = static_cast<std::uint8_t>(i * 6);
        Bytes jpeg = i % 5 == 3 ? Bytes{1, 2, 3} : solid_jpeg(16, 16, Rgba{shade, shade, shade, 255});
        tiles.push_back(tile_at(i * 16, 0, 16, 16, std::move(jpeg)));
    }
    tiles.push_back(tile_at(640 - 8, 0, 16, 16, solid_jpeg(16, 16, kRed)));  // sticks out of the frame

    auto decoded = decode_tiles(tiles, 640, 16);
    ASSERT_EQ(decoded.size(), 32u);
    std::uint32_t previous_x = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (i > 0) {
            EXPECT_GT(decoded[i].x, previous_x);
        }
        EXPECT_NE(decoded[i].x / 16 % 5, 3u);
        previous_x = decoded[i].x;
    }
    EXPECT_TRUE(decode_tiles({}, 640, 16).empty());
}

std::array<std::uint8_t, 4> pixel(const Bytes& buffer, std::uint32_t width, std::uint32_t x,
                                  std::uint32_t y) {
    const auto* p = &buffer[(std::size_t{y} * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(BlitTiles, CopiesOnlyTilesWhollyInsideTheFrame) {
    constexpr std::uint32_t W = 100, H = 50;
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    struct Case {
        const char* name;
        DecodedTile tile;
        bool copied;
    } cases[] = {
        {"touching the right and bottom edges", solid_decoded(90, 40, 10, 10, 9), true},
        {"one pixel past the right edge", solid_decoded(91, 0, 10, 10, 9), false},
        {"one pixel past the bottom edge", solid_decoded(0, 41, 10, 10, 9), false},
        {"zero height", solid_decoded(0, 0, 10, 0, 9), false},
        {"x + w wraps around 32 bits", solid_decoded(kMax - 4, 0, 10, 1, 9), false},
        {"y + h wraps around 32 bits", solid_decoded(0, kMax, 1, 2, 9), false},
        {"pixels shorter than w x h", DecodedTile{Bytes(10, 9), 0, 0, 10, 10}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer(W * H * 4, 0);
        blit_tiles(buffer, W, H, std::span(&c.tile, 1));
        bool any_written = std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b != 0; });
        EXPECT_EQ(any_written, c.copied);
        if (c.copied) {
            EXPECT_EQ(pixel(buffer, W, 99, 49), (std::array<std::uint8_t, 4>{9, 9, 9, 255}));
            EXPECT_EQ(pixel(buffer, W, 89, 49), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
        }
    }
}

TEST(BlitTiles, LaterTilesWinAndPixelsKeepTheirChannelOrder) {
    constexpr std::uint32_t W = 8, H = 4;
    DecodedTile first = solid_decoded(0, 0, 4, 4, 10);
    DecodedTile second{Bytes{}, 2, 1, 2, 1};
    second.rgb = {1, 2, 3, 4, 5, 6};
    DecodedTile row_of_five{Bytes(15), 1, 3, 5, 1};
    for (std::uint8_t i = 0; i < 15; ++i) row_of_five.rgb[i] = static_cast<std::uint8_t>(100 + i);
    std::vector<DecodedTile> tiles{first, second, row_of_five};
    Bytes buffer(W * H * 4, 0);
    blit_tiles(buffer, W, H, tiles);
    for (std::uint32_t i = 0; i < 5; ++i) {
        auto base = static_cast<std::uint8_t>(100 + 3 * i);
        EXPECT_EQ(pixel(buffer, W, 1 + i, 3),
                  (std::array<std::uint8_t, 4>{base, static_cast<std::uint8_t>(base + 1),
                                               static_cast<std::uint8_t>(base + 2), 255}));
    }
    EXPECT_EQ(pixel(buffer, W, 1, 1), (std::array<std::uint8_t, 4>{10, 10, 10, 255}));
    EXPECT_EQ(pixel(buffer, W, 2, 1), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
    EXPECT_EQ(pixel(buffer, W, 3, 1), (std::array<std::uint8_t, 4>{4, 5, 6, 255}));
    EXPECT_EQ(pixel(buffer, W, 4, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(BlitTiles, LargeFramesCopiedInBandsStillLetLaterTilesWin) {
    constexpr std::uint32_t W = 1024, H = 600;
    std::vector<DecodedTile> tiles{solid_decoded(0, 0, W, H, 10), solid_decoded(100, 50, 501, 333, 20),
                                   solid_decoded(0, 599, 7, 1, 30)};
    Bytes buffer(W * H * 4, 0);
    blit_tiles(buffer, W, H, tiles);
    for (auto [x, y, value] : {std::tuple{0u, 0u, 10},
                               {99u, 50u, 10},
                               {100u, 50u, 20},
                               {600u, 382u, 20},
                               {601u, 382u, 10},
                               {600u, 383u, 10},
                               {6u, 599u, 30},
                               {7u, 599u, 10}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        auto v = static_cast<std::uint8_t>(value);
        EXPECT_EQ(pixel(buffer, W, x, y), (std::array<std::uint8_t, 4>{v, v, v, 255}));
    }
}

TEST(ApplyFrame, BufferIsKeptWhileSizeAndMonitorStayAndRemadeOtherwise) {
    ClientEntry entry;
    std::vector<DecodedTile> left{solid_decoded(0, 0, 2, 2, 50)};
    std::vector<DecodedTile> right{solid_decoded(2, 0, 2, 2, 60)};

    apply_frame(entry, 0, 4, 2, left);
    ASSERT_TRUE(entry.framebuffer);
    EXPECT_EQ(entry.framebuffer->size(), 4u * 2 * 4);
    EXPECT_EQ(pixel(*entry.framebuffer, 4, 3, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    auto first_version = entry.frame_version;
    EXPECT_NE(first_version, 0u);

    apply_frame(entry, 0, 4, 2, right);
    EXPECT_EQ(pixel(*entry.framebuffer, 4, 0, 0), (std::array<std::uint8_t, 4>{50, 50, 50, 255}));
    EXPECT_EQ(pixel(*entry.framebuffer, 4, 3, 1), (std::array<std::uint8_t, 4>{60, 60, 60, 255}));
    EXPECT_GT(entry.frame_version, first_version);

    apply_frame(entry, 1, 4, 2, right);  // same size, other monitor
    EXPECT_EQ(entry.frame_monitor, 1u);
    EXPECT_EQ(pixel(*entry.framebuffer, 4, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    auto before_empty = entry.frame_version;
    apply_frame(entry, 1, 4, 2, {});  // no tiles: same image, new version
    EXPECT_GT(entry.frame_version, before_empty);
    EXPECT_EQ(pixel(*entry.framebuffer, 4, 3, 1), (std::array<std::uint8_t, 4>{60, 60, 60, 255}));

    apply_frame(entry, 1, 0, 2, right);
    ASSERT_TRUE(entry.framebuffer);
    EXPECT_TRUE(entry.framebuffer->empty());
    EXPECT_EQ(entry.frame_width, 0u);
}

TEST(ApplyFrame, FramesOf4GiBOrMoreDropTheImage) {
    EXPECT_FALSE(frame_size_supported(32768, 32768));
    EXPECT_FALSE(frame_size_supported(65536, 65536));
    EXPECT_FALSE(frame_size_supported(std::numeric_limits<std::uint32_t>::max(), 2));

    ClientEntry entry;
    apply_frame(entry, 0, 4, 2, {});
    auto version = entry.frame_version;
    apply_frame(entry, 0, 65536, 65536, {});
    EXPECT_FALSE(entry.framebuffer);
    EXPECT_EQ(entry.frame_version, version);
}

}  // namespace
}  // namespace tarvo::tech

namespace tarvo::tech {
namespace {

TEST(JpegLayout, TellsCodingAndScans) {
    auto baseline = test::solid_jpeg(64, 64, Rgba{1, 2, 3, 255});
    auto progressive = test::solid_jpeg(64, 64, Rgba{1, 2, 3, 255}, test::JpegKind::ProgressiveRgb);
    EXPECT_TRUE(read_jpeg_layout(baseline).baseline);
    EXPECT_EQ(read_jpeg_layout(baseline).scans, 1u);
    EXPECT_TRUE(decodable_tile_layout(read_jpeg_layout(baseline)));
    EXPECT_TRUE(decodable_tile_layout(read_jpeg_layout(test::solid_jpeg(64, 64, kGrey, JpegKind::Grey))));
    EXPECT_FALSE(read_jpeg_layout(progressive).baseline);
    EXPECT_GT(read_jpeg_layout(progressive).scans, 5u);
    // Arithmetic coding (SOF9) and extended sequential (SOF1) are refused; truncated or foreign
    // bytes say nothing.
    for (std::uint8_t frame_code : {0xC1, 0xC9}) {
        Bytes other = baseline;
        for (std::size_t i = 0; i + 1 < other.size(); ++i)
            if (other[i] == 0xFF && other[i + 1] == 0xC0) other[i + 1] = frame_code;
        EXPECT_FALSE(read_jpeg_layout(other).baseline) << int{frame_code};
    }
    for (std::size_t cut : {0u, 1u, 2u, 3u, 21u, 150u})
        EXPECT_LE(read_jpeg_layout(std::span(baseline).first(cut)).scans, 1u);
    EXPECT_FALSE(read_jpeg_layout(Bytes{0x89, 'P', 'N', 'G'}).baseline);
}

void append(Bytes& out, std::initializer_list<std::uint8_t> bytes) {
    out.insert(out.end(), bytes);
}

// A grey progressive 4096 x 4096 image as a hostile client makes it: a DC scan, then 499 AC
// scans of a single end-of-band-run code each, an empty comment and one stray byte after the DC
// scan's data. About 6 KB that cost the decoder 500 passes over 16 megapixels.
Bytes progressive_scan_bomb(bool stray_byte) {
    Bytes jpeg{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
    jpeg.insert(jpeg.end(), 64, 1);
    append(jpeg, {0xFF, 0xC2, 0x00, 0x0B, 0x08, 0x10, 0x00, 0x10, 0x00, 0x01, 0x01, 0x11, 0x00});
    append(jpeg, {0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00});
    append(jpeg, {0xFF, 0xC4, 0x00, 0x14, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0});
    append(jpeg, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    if (stray_byte) append(jpeg, {0xFF, 0xFE, 0x00, 0x02, 0x00});
    for (int scan = 1; scan < 500; ++scan)
        append(jpeg, {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00, 0x7F});
    append(jpeg, {0xFF, 0xD9});
    return jpeg;
}

// Where the segment that starts with marker `code` begins in a clean JPEG.
std::size_t segment_at(const Bytes& jpeg, std::uint8_t code) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
    return jpeg.size();
}

Bytes inserted(Bytes jpeg, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), bytes);
    return jpeg;
}

TEST(JpegLayout, StrayBytesDoNotHideScansFromTheCount) {
    const Bytes baseline = test::solid_jpeg(64, 64, kRed);
    const std::size_t sos = segment_at(baseline, 0xDA);
    const std::size_t eoi = baseline.size() - 2;
    ASSERT_LT(sos, eoi);
    // The first scan's header and data again, as a second scan before the end.
    const Bytes second_scan(baseline.begin() + static_cast<std::ptrdiff_t>(sos), baseline.end() - 2);
    auto with_second_scan = [&](std::initializer_list<std::uint8_t> before) {
        Bytes jpeg = inserted(baseline, eoi, before);
        jpeg.insert(jpeg.end() - 2, second_scan.begin(), second_scan.end());
        return jpeg;
    };
    struct Case {
        const char* name;
        Bytes jpeg;
        std::uint32_t scans;
        bool decodable;
    } cases[] = {
        {"the encoder's own", baseline, 1, true},
        {"a stray byte between header segments", inserted(baseline, sos, {0x00}), 1, true},
        {"fill bytes and a stuffed zero before a segment", inserted(baseline, sos, {0xFF, 0xFF, 0x00, 0x55}),
         1, true},
        {"a comment and stray bytes after the data",
         inserted(baseline, eoi, {0xFF, 0xFE, 0x00, 0x02, 0x00, 0x12}), 1, true},
        {"a second scan", with_second_scan({}), 2, false},
        {"a second scan behind a comment and a stray byte", with_second_scan({0xFF, 0xFE, 0x00, 0x02, 0x00}),
         2, false},
        {"a second scan behind restart markers and fill", with_second_scan({0xFF, 0xD0, 0xFF, 0xFF, 0x01}), 2,
         false},
        {"a second start of image", inserted(baseline, sos, {0xFF, 0xD8}), 0, false},
        {"a reserved marker", inserted(baseline, sos, {0xFF, 0x02, 0x00, 0x02}), 0, false},
        {"the progressive scan bomb", progressive_scan_bomb(false), 500, false},
        {"the progressive scan bomb with its stray byte", progressive_scan_bomb(true), 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JpegLayout layout = read_jpeg_layout(c.jpeg);
        if (c.scans) {
            EXPECT_EQ(layout.scans, c.scans);
        }
        EXPECT_EQ(decodable_tile_layout(layout), c.decodable);
    }
    // Stray bytes at every place between the header segments change nothing of the count.
    for (std::size_t at = 2; at <= sos; ++at) {
        if (baseline[at] != 0xFF || baseline[at + 1] == 0x00) continue;
        SCOPED_TRACE(at);
        EXPECT_TRUE(decodable_tile_layout(read_jpeg_layout(inserted(baseline, at, {0x00, 0x42}))));
    }
}

TEST(DecodeTile, RefusesWhatTheClientNeverEncodes) {
    JpegDecoder decoder;
    const Tile bomb{0, 0, 4096, 4096, progressive_scan_bomb(true)};
    EXPECT_FALSE(decode_tile(decoder, bomb));
    EXPECT_TRUE(decode_tiles(std::vector<Tile>(4, bomb), 4096, 4096).empty());
    EXPECT_FALSE(
        decode_tile(decoder, tile_at(0, 0, 64, 64, solid_jpeg(64, 64, kRed, JpegKind::ProgressiveRgb))));
}

TEST(DecodeFrameTiles, TilesClaimingMorePixelsThanTheirBytesHoldAreDroppedBeforeAnyBuffer) {
    Tile bomb{0, 0, 8000, 8000, test::jpeg_claiming_size(8000, 8000)};  // 192 MB of pixels
    JpegDecoder decoder;
    test::reset_peak_resident();
    const long before = test::resident_kib();
    EXPECT_FALSE(decode_tile(decoder, bomb));
    const long rise_kib = test::peak_rise_kib(before);
    std::printf("[ memory ] a %zu-byte tile claiming 8000 x 8000: peak rose by %ld KiB\n", bomb.jpeg.size(),
                rise_kib);
    EXPECT_LT(rise_kib, 64 * 1024);
}

TEST(DecodeFrameTiles, WhatOneFrameHoldsAtOnceIsBounded) {
    // Overlapping 1024 x 1024 tiles: each batch holds at most kDecodeBatchPixels, all are applied.
    const Tile tile{0, 0, 1024, 1024, test::solid_jpeg(1024, 1024, Rgba{200, 10, 10, 255})};
    const std::vector<Tile> tiles(40, tile);
    std::size_t batches = 0, applied = 0;
    decode_frame_tiles(tiles, 1024, 1024, [&](std::vector<DecodedTile>& batch) {
        ++batches;
        std::uint64_t pixels = 0;
        for (const DecodedTile& decoded : batch) pixels += std::uint64_t{decoded.w} * decoded.h;
        EXPECT_LE(pixels, kDecodeBatchPixels);
        applied += batch.size();
    });
    EXPECT_EQ(applied, tiles.size());
    EXPECT_GT(batches, 1u);
}

TEST(DecodeFrameTiles, DecodingWorkOfOneFrameIsBounded) {
    // Each tile costs its pixels: past the frame's budget the rest are dropped undecoded.
    const Tile tile{0, 0, 1024, 1024, solid_jpeg(1024, 1024, kRed)};
    const std::vector<Tile> tiles(kFrameDecodeWork / (1024 * 1024) + 10, tile);
    auto decoded = decode_tiles(tiles, 1024, 1024);
    EXPECT_EQ(decoded.size(), kFrameDecodeWork / (1024 * 1024));
}

TEST(ApplyFrame, AFrameWithoutDecodedTilesMakesNoBuffer) {
    ClientEntry entry;
    apply_frame(entry, 0, 6000, 6000, {});
    EXPECT_FALSE(entry.framebuffer);
    EXPECT_NE(entry.frame_version, 0u);
    std::vector<DecodedTile> one{solid_decoded(0, 0, 2, 2, 50)};
    apply_frame(entry, 0, 4, 2, one);
    ASSERT_TRUE(entry.framebuffer);
    apply_frame(entry, 0, 4, 2, {});  // same size: kept
    EXPECT_TRUE(entry.framebuffer);
    apply_frame(entry, 0, 8, 2, {});  // another size and nothing decoded: dropped
    EXPECT_FALSE(entry.framebuffer);
}

TEST(ApplyFrame, FrameSizesAreBoundedByTheMonitorsAndAHardLimit) {
    std::vector<MonitorInfo> monitors{{"A", 0, 0, 1920, 1080, true}, {"B", 1920, 0, 1080, 1920, false}};
    EXPECT_TRUE(frame_fits_monitors(1920, 1080, monitors));
    EXPECT_TRUE(frame_fits_monitors(1080, 1920, monitors));
    EXPECT_FALSE(frame_fits_monitors(1920, 1920, monitors));
    EXPECT_TRUE(frame_fits_monitors(0, 5000, monitors));
    EXPECT_FALSE(frame_fits_monitors(1, 1, {}));
    EXPECT_TRUE(frame_size_supported(7680, 4320));
    EXPECT_TRUE(frame_size_supported(kMaxFrameSide, 2048));
    EXPECT_FALSE(frame_size_supported(kMaxFrameSide + 1, 1));
    EXPECT_FALSE(frame_size_supported(30000, 25000));
    EXPECT_FALSE(frame_size_supported(kMaxFrameSide, kMaxFrameSide));
}

}  // namespace
}  // namespace tarvo::tech
