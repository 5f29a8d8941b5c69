#include "client/capture/tiles.hpp"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <memory>

namespace tarvo::client {

void PrintTo(const TileRect& r, std::ostream* os) {
    *os << '{' << r.x << ',' << r.y << ',' << r.w << ',' << r.h << '}';
}

namespace {

struct Frame {
    std::uint32_t width, height;
    Bytes pixels;

    Frame(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h * 4) {
        // A gradient, so that the JPEG tiles carry real content.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 / 5);
    }
    void touch(std::uint32_t x, std::uint32_t y) { pixels[(std::size_t{y} * width + x) * 4 + 1] ^= 0x5A; }
    // Changes one pixel in the middle of block u of band g.
    void touch_block(std::uint32_t u, std::uint32_t g) {
        touch(std::min(u * 64 + 31, width - 1), std::min(g * 64 + 17, height - 1));
    }
};

struct RectCase {
    const char* name;
    std::uint32_t width, height;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> changed_blocks;  // (u, g)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> changed_pixels;  // (x, y)
    bool force;
    bool previous_empty;
    std::vector<TileRect> expected;
};

std::vector<TileRect> full_1080p() {
    std::vector<TileRect> rects;
    for (std::uint32_t g = 0; g < 16; ++g) rects.push_back({0, g * 64, 1920, 64});
    rects.push_back({0, 1024, 1920, 56});
    return rects;
}

TEST(ChangedTileRects, FollowTheBlockRules) {
    const RectCase cases[] = {
        {"forced 1080p is 17 bands, the last 56 high", 1920, 1080, {}, {}, true, false, full_1080p()},
        {"previous of another length gives the whole frame", 1920, 1080, {}, {}, false, true, full_1080p()},
        {"identical grabs give nothing", 1920, 1080, {}, {}, false, false, {}},
        {"one changed pixel", 1920, 1080, {}, {{100, 70}}, false, false, {{64, 64, 64, 64}}},
        {"blocks 2, 3 and 5 of band 0, then block 0 of band 1",
         1920,
         1080,
         {{2, 0}, {3, 0}, {5, 0}, {0, 1}},
         {},
         false,
         false,
         {{128, 0, 128, 64}, {320, 0, 64, 64}, {0, 64, 64, 64}}},
        {"a run into the narrow last column of 1366 is clipped",
         1366,
         768,
         {{20, 3}, {21, 3}},
         {},
         false,
         false,
         {{1280, 192, 86, 64}}},
        {"the last pixel of the frame", 1366, 770, {}, {{1365, 769}}, false, false, {{1344, 768, 22, 2}}},
        {"the whole band row changed is one run",
         256,
         64,
         {{0, 0}, {1, 0}, {2, 0}, {3, 0}},
         {},
         false,
         false,
         {{0, 0, 256, 64}}},
    };
    for (const RectCase& c : cases) {
        Frame previous(c.width, c.height);
        Frame current = previous;
        for (auto [u, g] : c.changed_blocks) current.touch_block(u, g);
        for (auto [x, y] : c.changed_pixels) current.touch(x, y);
        Pixels before = c.previous_empty ? Pixels{} : Pixels(previous.pixels);
        EXPECT_EQ(changed_tile_rects(current.pixels, before, c.width, c.height, c.force), c.expected)
            << c.name;
    }
}

TEST(ChangedTileRects, EveryByteOfAPixelCountsAndEmptyFramesHaveNoRects) {
    Frame previous(128, 64);
    Frame current = previous;
    current.pixels[(5 * 128 + 70) * 4 + 3] ^= 1;  // the fourth byte alone
    EXPECT_EQ(changed_tile_rects(current.pixels, previous.pixels, 128, 64, false),
              (std::vector<TileRect>{{64, 0, 64, 64}}));
    EXPECT_TRUE(changed_tile_rects({}, {}, 0, 0, true).empty());
}

TEST(ChangedTileRects, ReportedDamageLimitsWhichBlocksAreCompared) {
    struct Case {
        const char* name;
        std::vector<TileRect> damage;
        std::vector<TileRect> expected;
    };
    // Blocks (1, 1), (5, 1) and (2, 3) of a 640 x 300 frame differ.
    const Case cases[] = {
        {"no damage: nothing compared", {}, {}},
        {"damage of one pixel rounds out to its block", {{100, 100, 1, 1}}, {{64, 64, 64, 64}}},
        {"damage across two blocks of a band finds the changed one",
         {{300, 70, 90, 10}},
         {{320, 64, 64, 64}}},
        {"damage past the frame's edge is clipped", {{128, 192, 9000, 9000}}, {{128, 192, 64, 64}}},
        {"damage covering everything equals the whole compare",
         {{0, 0, 640, 300}},
         {{64, 64, 64, 64}, {320, 64, 64, 64}, {128, 192, 64, 64}}},
        {"damage starting outside the frame", {{700, 0, 5, 5}, {0, 400, 5, 5}}, {}},
    };
    Frame previous(640, 300);
    Frame current = previous;
    for (auto [u, g] : {std::pair{1u, 1u}, {5u, 1u}, {2u, 3u}}) current.touch_block(u, g);
    for (const Case& c : cases)
        EXPECT_EQ(changed_tile_rects(current.pixels, previous.pixels, 640, 300, false, Damage(c.damage)),
                  c.expected)
            << c.name;
    EXPECT_EQ(changed_tile_rects(current.pixels, previous.pixels, 640, 300, false, std::nullopt),
              changed_tile_rects(current.pixels, previous.pixels, 640, 300, false, Damage(cases[4].damage)));
    // A forced frame is whole whatever the damage says.
    EXPECT_EQ(
        changed_tile_rects(current.pixels, previous.pixels, 640, 300, true, Damage(cases[0].damage)).size(),
        5u);
}

struct Decoded {
    int width = 0, height = 0;
};

Decoded decoded_size(const Bytes& jpeg) {
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    Decoded size;
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &size.width, &size.height, &subsampling,
                            &colorspace) != 0)
        return {};
    EXPECT_EQ(subsampling, TJSAMP_420);
    return size;
}

TEST(EncodeChangedTiles, FullPictureDecodesToEachRectangleInOrder) {
    Frame frame(1920, 1080);
    JpegCompressors compressors;
    std::vector<Tile> tiles = encode_changed_tiles(compressors, frame.pixels, {}, 1920, 1080, false);
    std::vector<TileRect> expected = full_1080p();
    ASSERT_EQ(tiles.size(), expected.size());
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ((TileRect{tiles[i].x, tiles[i].y, tiles[i].w, tiles[i].h}), expected[i]);
        Decoded size = decoded_size(tiles[i].jpeg);
        EXPECT_EQ(size.width, static_cast<int>(tiles[i].w));
        EXPECT_EQ(size.height, static_cast<int>(tiles[i].h));
    }
}

TEST(EncodeChangedTiles, KeepsPixelsOfTheRectangleItself) {
    // A tile in the middle of the frame must show that rectangle, not the frame's origin.
    Frame frame(256, 128);
    for (std::uint32_t y = 64; y < 128; ++y)
        for (std::uint32_t x = 128; x < 192; ++x) {
            std::uint8_t* p = &frame.pixels[(std::size_t{y} * 256 + x) * 4];
            p[0] = 255, p[1] = 0, p[2] = 0;  // blue
        }
    JpegCompressor compressor;
    std::optional<Tile> tile = encode_tile(compressor, frame.pixels, 256, {128, 64, 64, 64});
    ASSERT_TRUE(tile);
    std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), tjDestroy);
    Bytes rgb(64 * 64 * 3);
    ASSERT_EQ(
        tjDecompress2(handle.get(), tile->jpeg.data(), tile->jpeg.size(), rgb.data(), 64, 0, 64, TJPF_RGB, 0),
        0);
    EXPECT_LT(rgb[32 * 64 * 3 + 32 * 3 + 0], 30);   // red
    EXPECT_GT(rgb[32 * 64 * 3 + 32 * 3 + 2], 220);  // blue
}

TEST(EncodeChangedTiles, ATileThatFailsToEncodeIsLeftOutAndTheOthersKeepTheirOrder) {
    // JPEG cannot hold an image wider than 65,500 pixels: the middle run fails in the real encoder.
    const std::uint32_t columns = 1030, width = columns * 64;
    Frame previous(width, 64);
    Frame current = previous;
    current.touch_block(0, 0);
    for (std::uint32_t u = 2; u < 1028; ++u) current.touch_block(u, 0);
    current.touch_block(1029, 0);
    ASSERT_EQ(changed_tile_rects(current.pixels, previous.pixels, width, 64, false).size(), 3u);

    JpegCompressors compressors;
    std::vector<Tile> tiles =
        encode_changed_tiles(compressors, current.pixels, previous.pixels, width, 64, false);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].x, 0u);
    EXPECT_EQ(tiles[1].x, 1029u * 64);
    EXPECT_EQ(decoded_size(tiles[1].jpeg).width, 64);
}

TEST(EncodeChangedTiles, PiecesOfEverySizeJoinInRectangleOrder) {
    // Scattered single blocks (one piece, encoded inline), then ever more of the frame, so that
    // the work is cut into several pieces of unequal rectangle counts.
    JpegCompressor reference;
    JpegCompressors compressors;
    for (std::uint32_t every : {97u, 13u, 5u, 2u, 1u}) {
        SCOPED_TRACE(every);
        Frame previous(1366, 768);
        Frame current = previous;
        for (std::uint32_t n = 0; n < 22 * 12; n += every) current.touch_block(n % 22, n / 22);
        const std::vector<TileRect> rects =
            changed_tile_rects(current.pixels, previous.pixels, 1366, 768, false);
        const std::vector<Tile> expected = encode_tile_batch(reference, current.pixels, 1366, rects);
        const std::vector<Tile> tiles = encode_tiles(compressors, current.pixels, 1366, rects);
        ASSERT_EQ(tiles.size(), expected.size());
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ((TileRect{tiles[i].x, tiles[i].y, tiles[i].w, tiles[i].h}), rects[i]);
            EXPECT_TRUE(tiles[i].jpeg == expected[i].jpeg) << i;
        }
    }
}

TEST(EncodeChangedTilesKeeping, LeavesThePreviousGrabEqualToTheCurrentOne) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool previous_empty;
        bool force;
    };
    const Case cases[] = {
        {"changed blocks only, narrow last column and band", 1366, 200, false, false},
        {"previous of another length", 1366, 200, true, false},
        {"forced", 300, 130, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame current(c.width, c.height);
        Bytes previous;
        if (!c.previous_empty) {
            previous = current.pixels;
            // Differences in both a changed run and the narrow last column and band.
            for (std::size_t i = 0; i < previous.size(); i += 99991) previous[i] ^= 0x33;
        }
        JpegCompressors compressors;
        std::vector<Tile> tiles =
            encode_changed_tiles_keeping(compressors, current.pixels, previous, c.width, c.height, c.force);
        EXPECT_FALSE(tiles.empty());
        EXPECT_TRUE(previous == current.pixels);
    }
    Frame same(64, 64);
    Bytes previous = same.pixels;
    JpegCompressors compressors;
    EXPECT_TRUE(encode_changed_tiles_keeping(compressors, same.pixels, previous, 64, 64, false).empty());
    EXPECT_TRUE(previous == same.pixels);
}

}  // namespace
}  // namespace tarvo::client
