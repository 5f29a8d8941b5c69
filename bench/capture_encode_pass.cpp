// The client's capture + encode pass on the real screen, on any system: the primary monitor
// grabbed and encoded whole (the first frame of a session, the worst pass), and grabbed and
// compared on an unchanged screen (the idle pass). Prints the medians; fails nothing.
//   capture_encode_pass [passes]
//   capture_encode_pass --write-picture FILE WIDTH HEIGHT   (the desktop-like picture as PPM)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/capture/monitors.hpp"
#include "client/capture/tiles.hpp"
#include "desktop_picture.hpp"
#include "platform/capture.hpp"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--write-picture") {
        const bench::DesktopPicture picture(std::uint32_t(std::atoi(argv[3])),
                                            std::uint32_t(std::atoi(argv[4])));
        return picture.write_ppm(argv[2]) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const auto monitors = client::list_monitors();
    if (monitors.empty()) {
        std::fprintf(stderr, "no monitor\n");
        return EXIT_FAILURE;
    }
    const auto& monitor = monitors.front();
    auto capturer = platform::create_screen_capturer(client::monitor_rect(monitor));
    if (!capturer) {
        std::fprintf(stderr, "no capturer\n");
        return EXIT_FAILURE;
    }
    client::JpegCompressors compressors;
    std::vector<std::uint8_t> previous;
    std::vector<double> grab_ms, full_ms, idle_ms;
    std::size_t full_bytes = 0;
    int repeated = 0;  // grabs that the back end answered with the previous picture
    for (int i = 0; i < passes + 1; ++i) {
        auto start = Clock::now();
        auto grab = capturer->grab();
        if (!grab) return EXIT_FAILURE;
        const double grabbed = ms_since(start);
        if (i > 0 && capturer->last_grab_repeated()) ++repeated;
        start = Clock::now();
        auto tiles =
            client::encode_changed_tiles(compressors, *grab, previous, monitor.width, monitor.height, true);
        const double encoded = ms_since(start);
        previous.assign(grab->begin(), grab->end());
        start = Clock::now();
        grab = capturer->grab();
        if (!grab) return EXIT_FAILURE;
        const auto unchanged =
            client::encode_changed_tiles(compressors, *grab, previous, monitor.width, monitor.height, false);
        const double idle = ms_since(start);
        if (i == 0) continue;  // the first pass makes the compressors
        grab_ms.push_back(grabbed), full_ms.push_back(encoded), idle_ms.push_back(idle);
        full_bytes = 0;
        for (const auto& tile : tiles) full_bytes += tile.jpeg.size();
        (void)unchanged;
    }
    std::printf(
        "%ux%u, %d passes (medians): grab %.2f ms, full encode %.2f ms (%zu bytes), grab + full encode "
        "%.2f ms, idle pass (grab + compare) %.2f ms; %d of the timed grabs repeated the previous picture\n",
        monitor.width, monitor.height, passes, median(grab_ms), median(full_ms), full_bytes,
        median(grab_ms) + median(full_ms), median(idle_ms), repeated);
    return EXIT_SUCCESS;
}
