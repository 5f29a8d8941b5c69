#pragma once

// A desktop-like picture in the grab layout (B, G, R, X): flat backgrounds, windows with title
// bars and lines of glyph-like text, and a photo-like region of smooth colour with noise.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tarvo::bench {

class DesktopPicture {
public:
    DesktopPicture(std::uint32_t width, std::uint32_t height)
        : width_(width), height_(height), pixels_(std::size_t{width} * height * 4) {
        fill(0, 0, width, height, 0x70, 0x60, 0x10);        // desktop
        fill(0, height - 40, width, 40, 0x30, 0x30, 0x30);  // task bar
        window(80, 60, 1100, 700);
        window(900, 380, 900, 560);
        photo(1240, 80, 600, 260);
    }

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    std::vector<std::uint8_t>& pixels() { return pixels_; }

    // As a binary PPM, for an image viewer to show on a display under test.
    bool write_ppm(const std::filesystem::path& file) const {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << width_ << " " << height_ << "\n255\n";
        for (std::size_t i = 0; i < pixels_.size(); i += 4) {
            const char rgb[3] = {char(pixels_[i + 2]), char(pixels_[i + 1]), char(pixels_[i])};
            out.write(rgb, 3);
        }
        return static_cast<bool>(out);
    }

    // Changes `count` blocks as typing in a text window would: runs of a few neighbouring blocks.
    void type_blocks(int count, std::uint8_t salt) {
        for (int i = 0; i < count; ++i) {
            std::uint32_t bx = 3 + (i % 5) + (i / 5) * 7, by = 2 + (i / 5) * 2;
            std::uint8_t* p = at(bx * 64 + 20, by * 64 + 30);
            p[0] ^= salt, p[1] ^= salt;
        }
    }

private:
    std::uint8_t* at(std::uint32_t x, std::uint32_t y) { return &pixels_[(std::size_t{y} * width_ + x) * 4]; }

    void set(std::uint32_t x, std::uint32_t y, std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        if (x >= width_ || y >= height_) return;
        std::uint8_t* p = at(x, y);
        p[0] = b, p[1] = g, p[2] = r, p[3] = 0xFF;
    }

    void fill(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h, std::uint8_t b,
              std::uint8_t g, std::uint8_t r) {
        for (std::uint32_t y = y0; y < y0 + h; ++y)
            for (std::uint32_t x = x0; x < x0 + w; ++x) set(x, y, b, g, r);
    }

    std::uint32_t next() { return seed_ = seed_ * 1664525u + 1013904223u; }

    void window(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
        fill(x0, y0, w, 30, 0xC0, 0x70, 0x20);           // title bar
        fill(x0, y0 + 30, w, h - 30, 0xF8, 0xF8, 0xF8);  // body
        // Lines of 8 x 14 glyph cells, words of 2 to 9 letters.
        for (std::uint32_t line = y0 + 44; line + 14 < y0 + h; line += 20) {
            std::uint32_t x = x0 + 12;
            while (x + 80 < x0 + w) {
                std::uint32_t letters = 2 + next() % 8;
                for (std::uint32_t l = 0; l < letters; ++l, x += 8)
                    for (int stroke = 0; stroke < 5; ++stroke) {
                        std::uint32_t sx = x + next() % 6, sy = line + next() % 12, len = 2 + next() % 5;
                        bool vertical = next() & 1;
                        for (std::uint32_t k = 0; k < len; ++k)
                            set(vertical ? sx : sx + k, vertical ? sy + k : sy, 0x20, 0x20, 0x20);
                    }
                x += 8;
            }
        }
    }

    void photo(std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h) {
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                double v = std::sin(x * 0.021) * std::cos(y * 0.033) + std::sin((x + y) * 0.011);
                int noise = static_cast<int>(next() % 17) - 8;
                auto channel = [&](double base, double scale) {
                    int c = static_cast<int>(base + scale * v) + noise;
                    return static_cast<std::uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
                };
                set(x0 + x, y0 + y, channel(90, 60), channel(140, 50), channel(170, 70));
            }
    }

    std::uint32_t width_, height_;
    std::vector<std::uint8_t> pixels_;
    std::uint32_t seed_ = 12345;
};

}  // namespace tarvo::bench
