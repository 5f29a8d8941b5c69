#include "support/rgb_image.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "support/child_process.hpp"

namespace tarvo::test {

Rgb RgbImage::at(int x, int y) const {
    auto i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

RgbImage RgbImage::crop(const PixelRect& rect) const {
    RgbImage out;
    int x0 = std::clamp(rect.x, 0, width), y0 = std::clamp(rect.y, 0, height);
    int x1 = std::clamp(rect.x + rect.width, 0, width), y1 = std::clamp(rect.y + rect.height, 0, height);
    out.width = x1 - x0;
    out.height = y1 - y0;
    if (out.empty()) return {};
    out.pixels.reserve(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = y0; y < y1; ++y) {
        auto row = pixels.begin() + (static_cast<std::ptrdiff_t>(y) * width + x0) * 3;
        out.pixels.insert(out.pixels.end(), row, row + out.width * 3);
    }
    return out;
}

bool RgbImage::save_png(const std::filesystem::path& path) const {
    if (empty()) return false;
    auto ppm = path;
    ppm.replace_extension(".ppm");
    {
        std::ofstream file(ppm, std::ios::binary);
        file << "P6\n" << width << " " << height << "\n255\n";
        file.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
        if (!file) return false;
    }
    auto code =
        run_command({.argv = {"/usr/bin/convert", ppm.string(), path.string()}}, std::chrono::seconds(30));
    std::error_code ignored;
    std::filesystem::remove(ppm, ignored);
    return code == 0;
}

double mean_abs_difference(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.empty()) return 255.0;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
    return static_cast<double>(sum) / static_cast<double>(a.pixels.size());
}

int count_changed(const RgbImage& a, const RgbImage& b, int tolerance) {
    if (a.width != b.width || a.height != b.height) return a.width * a.height;
    int count = 0;
    for (std::size_t i = 0; i + 2 < a.pixels.size(); i += 3)
        for (std::size_t c = 0; c < 3; ++c)
            if (std::abs(int(a.pixels[i + c]) - int(b.pixels[i + c])) > tolerance) {
                ++count;
                break;
            }
    return count;
}

namespace {

// Mean difference of the needle placed at (ox, oy), sampled every `step` pixels.
double sampled_difference(const RgbImage& haystack, const RgbImage& needle, int ox, int oy, int step) {
    std::uint64_t sum = 0, count = 0;
    for (int y = 0; y < needle.height; y += step)
        for (int x = 0; x < needle.width; x += step) {
            auto a = haystack.at(ox + x, oy + y), b = needle.at(x, y);
            for (int c = 0; c < 3; ++c) sum += std::abs(int(a[c]) - int(b[c]));
            count += 3;
        }
    return count ? static_cast<double>(sum) / static_cast<double>(count) : 255.0;
}

}  // namespace

std::optional<std::array<int, 2>> find_subimage(const RgbImage& haystack, const RgbImage& needle,
                                                double max_difference) {
    if (needle.empty() || needle.width > haystack.width || needle.height > haystack.height)
        return std::nullopt;
    int sample_step = std::max(1, std::min(needle.width, needle.height) / 16);
    // Each stage searches around the previous best with a finer placement step; the last one
    // compares every pixel.
    struct Stage {
        int radius;
        int offset_step;
        int sample_step;
    };
    const int max_x = haystack.width - needle.width, max_y = haystack.height - needle.height;
    // The coarse grid may favour a placement a few pixels off whose samples all avoid the
    // needle's edges; the second stage searches that far around it with dense samples.
    const Stage stages[] = {{std::max(max_x, max_y), 4, sample_step}, {4 + sample_step + 2, 1, 3}, {1, 1, 1}};
    std::array<int, 2> best_at{0, 0};
    double best = 1e9;
    bool first = true;
    for (const auto& stage : stages) {
        auto centre = best_at;
        best = 1e9;
        int x_from = first ? 0 : std::max(0, centre[0] - stage.radius);
        int x_to = first ? max_x : std::min(max_x, centre[0] + stage.radius);
        int y_from = first ? 0 : std::max(0, centre[1] - stage.radius);
        int y_to = first ? max_y : std::min(max_y, centre[1] + stage.radius);
        for (int oy = y_from; oy <= y_to; oy += stage.offset_step)
            for (int ox = x_from; ox <= x_to; ox += stage.offset_step) {
                double d = sampled_difference(haystack, needle, ox, oy, stage.sample_step);
                if (d < best) {
                    best = d;
                    best_at = {ox, oy};
                }
            }
        first = false;
    }
    if (best > max_difference) return std::nullopt;
    return best_at;
}

int count_colour(const RgbImage& image, const PixelRect& rect, Rgb colour, int tolerance) {
    int count = 0;
    for (int y = std::max(0, rect.y); y < std::min(image.height, rect.y + rect.height); ++y)
        for (int x = std::max(0, rect.x); x < std::min(image.width, rect.x + rect.width); ++x) {
            auto p = image.at(x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(int(p[c]) - int(colour[c])) <= tolerance;
            count += near;
        }
    return count;
}

std::optional<PixelRect> colour_bounds(const RgbImage& image, Rgb colour, int tolerance) {
    int x0 = image.width, y0 = image.height, x1 = -1, y1 = -1;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            auto p = image.at(x, y);
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(int(p[c]) - int(colour[c])) <= tolerance;
            if (!near) continue;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    if (x1 < 0) return std::nullopt;
    return PixelRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

std::vector<PixelRect> colour_blobs(const RgbImage& image, const PixelRect& region, Rgb colour, int tolerance,
                                    int min_width, int min_height) {
    int x0 = std::max(0, region.x), y0 = std::max(0, region.y);
    int x1 = std::min(image.width, region.x + region.width),
        y1 = std::min(image.height, region.y + region.height);
    if (x1 <= x0 || y1 <= y0) return {};
    int w = x1 - x0, h = y1 - y0;
    std::vector<std::uint8_t> state(static_cast<std::size_t>(w) * h, 0);  // 1 matches, 2 visited
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto p = image.at(x0 + x, y0 + y);
            bool near = true;
            for (int c = 0; c < 3; ++c) near = near && std::abs(int(p[c]) - int(colour[c])) <= tolerance;
            state[static_cast<std::size_t>(y) * w + x] = near;
        }
    std::vector<PixelRect> blobs;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (state[static_cast<std::size_t>(y) * w + x] != 1) continue;
            int bx0 = x, by0 = y, bx1 = x, by1 = y;
            stack.assign(1, {x, y});
            state[static_cast<std::size_t>(y) * w + x] = 2;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                bx0 = std::min(bx0, cx), by0 = std::min(by0, cy), bx1 = std::max(bx1, cx),
                by1 = std::max(by1, cy);
                const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    int nx = cx + dx[k], ny = cy + dy[k];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    auto& s = state[static_cast<std::size_t>(ny) * w + nx];
                    if (s != 1) continue;
                    s = 2;
                    stack.push_back({nx, ny});
                }
            }
            if (bx1 - bx0 + 1 >= min_width && by1 - by0 + 1 >= min_height)
                blobs.push_back({x0 + bx0, y0 + by0, bx1 - bx0 + 1, by1 - by0 + 1});
        }
    std::sort(blobs.begin(), blobs.end(), [](const PixelRect& a, const PixelRect& b) {
        // Blobs on one line (overlapping vertically) sort by x.
        bool same_line = a.y < b.y + b.height && b.y < a.y + a.height;
        return same_line ? a.x < b.x : a.y < b.y;
    });
    return blobs;
}

}  // namespace tarvo::test
