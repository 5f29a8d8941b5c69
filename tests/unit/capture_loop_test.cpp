#include "client/capture/capture_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "client/files/incoming_file.hpp"  // ClientShared holds these by unique_ptr
#include "platform/pixel_damage.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;
using Time = CaptureClock::time_point;

// A desktop of fake monitors, a fake outgoing queue and a clock that moves only when the loop
// sleeps or a grab takes time. Each monitor's pixels live here; tests change them between passes.
class FakeWorld {
public:
    struct Screen {
        MonitorInfo monitor;
        Bytes pixels;
    };

    ClientShared shared;
    std::vector<Screen> screens;
    std::vector<ClientMsg> sent;
    std::vector<CaptureClock::duration> sleeps;
    Time now{};
    bool connected = true;
    bool grab_fails = false;
    CaptureClock::duration grab_cost{};
    int capturers_made = 0;
    int grabs = 0;
    bool report_repeats = true;
    // Whether a grab reports where it changed (exactly, band by band), by the grab's number.
    std::function<bool(int)> reports_changes = [](int) { return false; };
    std::function<void()> after_sleep = [] {};
    std::function<void()> after_grab = [] {};
    std::function<void(const ClientMsg&)> after_send = [](const ClientMsg&) {};

    FakeWorld() {
        shared.session_active = true;
        shared.session_generation = 1;
    }

    void add_monitor(std::string name, std::int32_t x, std::uint32_t width, std::uint32_t height,
                     bool primary) {
        screens.push_back(
            {{std::move(name), x, 0, width, height, primary}, Bytes(std::size_t{width} * height * 4)});
    }
    // Changes one pixel of block (u, g) of a monitor, so the next grab has exactly that block changed.
    void paint(std::size_t screen, std::uint32_t u, std::uint32_t g) {
        Screen& s = screens[screen];
        s.pixels[(std::size_t{g} * 64 * s.monitor.width + u * 64) * 4] += 1;
    }
    void stop_at(Time when) {
        after_sleep = [this, when] {
            if (now >= when) shared.session_active = false;
        };
    }

    std::vector<ClientMsg::Frame> frames() const {
        std::vector<ClientMsg::Frame> result;
        for (const ClientMsg& m : sent)
            if (auto* f = std::get_if<ClientMsg::Frame>(&m.value)) result.push_back(*f);
        return result;
    }
    std::vector<ClientMsg::Monitors> monitor_lists() const {
        std::vector<ClientMsg::Monitors> result;
        for (const ClientMsg& m : sent)
            if (auto* l = std::get_if<ClientMsg::Monitors>(&m.value)) result.push_back(*l);
        return result;
    }

    void run() { capture_loop(shared, 1, deps()); }

private:
    class Capturer : public platform::ScreenCapturer {
    public:
        Capturer(FakeWorld& world, platform::DesktopRect rect) : world_(world), rect_(rect) {}
        const platform::DesktopRect& rect() const override { return rect_; }
        std::optional<std::span<const std::uint8_t>> grab() override {
            ++world_.grabs;
            world_.now += world_.grab_cost;
            if (world_.grab_fails) return std::nullopt;
            auto it = std::find_if(world_.screens.begin(), world_.screens.end(), [&](const Screen& s) {
                return s.monitor.x == rect_.x && s.monitor.width == rect_.width;
            });
            if (it == world_.screens.end()) return std::nullopt;
            // Like the real capturer, it knows when a picture is the previous one again.
            repeated_ = world_.report_repeats && !copy_.empty() && copy_ == it->pixels;
            changes_.reset();
            if (!copy_.empty() && world_.reports_changes(world_.grabs)) {
                changes_.emplace();
                for (const platform::DamageRect& band :
                     platform::changed_bands(copy_, it->pixels, rect_.width, rect_.height, 64))
                    changes_->push_back({static_cast<std::int32_t>(band.x), static_cast<std::int32_t>(band.y),
                                         band.width, band.height});
            }
            copy_ = it->pixels;  // like a real grab: a snapshot, valid until the next one
            world_.after_grab();
            return std::span<const std::uint8_t>(copy_);
        }
        bool last_grab_repeated() const override { return repeated_; }
        std::optional<std::span<const platform::DesktopRect>> last_grab_changes() const override {
            if (!changes_) return std::nullopt;
            return std::span<const platform::DesktopRect>(*changes_);
        }

    private:
        FakeWorld& world_;
        platform::DesktopRect rect_;
        Bytes copy_;
        bool repeated_ = false;
        std::optional<std::vector<platform::DesktopRect>> changes_;
    };

    std::vector<MonitorInfo> listed() const {
        std::vector<MonitorInfo> monitors;
        for (const Screen& s : screens) monitors.push_back(s.monitor);
        std::stable_sort(monitors.begin(), monitors.end(), [](auto& a, auto& b) {
            return a.primary > b.primary || (a.primary == b.primary && a.x < b.x);
        });
        return monitors;
    }

    CaptureDeps deps() {
        return CaptureDeps{
            .list_monitors = [this] { return listed(); },
            .create_capturer =
                [this](const MonitorInfo& m) {
                    ++capturers_made;
                    return std::make_unique<Capturer>(*this,
                                                      platform::DesktopRect{m.x, m.y, m.width, m.height});
                },
            .send =
                [this](const ClientMsg& msg) {
                    if (!connected) return false;
                    sent.push_back(msg);
                    after_send(msg);
                    return true;
                },
            .now = [this] { return now; },
            .sleep =
                [this](CaptureClock::duration d) {
                    sleeps.push_back(d);
                    now += d;
                    after_sleep();
                },
        };
    }
};

std::size_t full_picture_tiles(const ClientMsg::Frame& f) {
    return (f.height + 63) / 64;
}
bool is_whole(const ClientMsg::Frame& f) {
    return f.tiles.size() == full_picture_tiles(f) &&
           std::all_of(f.tiles.begin(), f.tiles.end(),
                       [&](const Tile& t) { return t.x == 0 && t.w == f.width; });
}

TEST(CaptureLoop, FirstFrameIsWholeWithSeqOneThenChangesWithRisingSeq) {
    FakeWorld world;
    world.add_monitor("M", 0, 256, 192, true);
    world.after_grab = [&] { world.paint(0, 2, 1); };
    world.after_send = [&](const ClientMsg&) { --world.shared.frames_in_flight; };  // acknowledged at once
    world.stop_at(Time{} + 200ms);
    world.run();

    auto frames = world.frames();
    ASSERT_GE(frames.size(), 3u);
    EXPECT_TRUE(is_whole(frames[0]));
    EXPECT_EQ(frames[0].tiles.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].seq, i + 1);
        EXPECT_EQ(frames[i].monitor, 0u);
        EXPECT_EQ(frames[i].width, 256u);
        EXPECT_EQ(frames[i].height, 192u);
    }
    ASSERT_EQ(frames[1].tiles.size(), 1u);
    EXPECT_EQ((std::array{frames[1].tiles[0].x, frames[1].tiles[0].y}), (std::array{128u, 64u}));
    EXPECT_EQ(world.capturers_made, 1);
    EXPECT_FALSE(world.shared.keyframe_requested);
}

TEST(CaptureLoop, WaitsWithTwoUnacknowledgedAndAfterAStallSendsWholeAgain) {
    FakeWorld world;
    world.add_monitor("M", 0, 128, 128, true);
    world.after_grab = [&] { world.paint(0, 1, 1); };
    world.stop_at(Time{} + 4500ms);
    world.run();

    auto frames = world.frames();
    ASSERT_EQ(frames.size(), 4u);  // two, the stall, then the window fills again
    EXPECT_TRUE(is_whole(frames[0]));
    EXPECT_FALSE(is_whole(frames[1]));
    EXPECT_TRUE(is_whole(frames[2]));
    EXPECT_EQ(frames[2].seq, 3u);
    EXPECT_FALSE(is_whole(frames[3]));
    // The waits between frame 2 (at 40 ms) and the stall are 5 ms steps, past 4 s since that frame.
    std::size_t waits = std::count(world.sleeps.begin(), world.sleeps.end(), CaptureClock::duration(5ms));
    EXPECT_GE(waits, 4000u / 5);
    EXPECT_EQ(world.shared.frames_in_flight, 2u);
}

TEST(CaptureLoop, SelectionPastTheEndCapturesMonitorZero) {
    FakeWorld world;
    world.add_monitor("P", 0, 128, 64, true);
    world.add_monitor("S", 128, 64, 64, false);
    world.shared.selected_monitor = 5;
    world.stop_at(Time{} + 100ms);
    world.run();
    auto frames = world.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].monitor, 0u);
    EXPECT_EQ(frames[0].width, 128u);
}

TEST(CaptureLoop, AnotherMonitorOfTheSameSizeGetsANewCapturerAndAWholePicture) {
    FakeWorld world;
    world.add_monitor("P", 0, 128, 128, true);
    world.add_monitor("S", 128, 128, 128, false);
    world.after_send = [&](const ClientMsg&) { --world.shared.frames_in_flight; };
    world.after_sleep = [&] {
        if (world.now == Time{} + 80ms) world.shared.selected_monitor = 1;  // no key frame asked for
        if (world.now >= Time{} + 200ms) world.shared.session_active = false;
    };
    world.run();
    auto frames = world.frames();
    ASSERT_EQ(frames.size(), 2u);  // monitor 0 whole, then monitor 1 whole; unchanged screens send nothing
    EXPECT_EQ(frames[0].monitor, 0u);
    EXPECT_EQ(frames[1].monitor, 1u);
    EXPECT_TRUE(is_whole(frames[1]));
    EXPECT_EQ(world.capturers_made, 2);
}

TEST(CaptureLoop, AMonitorAttachedDuringTheSessionIsAnnouncedOnceAfterTwoSeconds) {
    FakeWorld world;
    world.add_monitor("P", 0, 64, 64, true);
    world.after_sleep = [&] {
        if (world.now == Time{} + 1000ms) world.add_monitor("L", -64, 64, 64, false);
        if (world.now >= Time{} + 7000ms) world.shared.session_active = false;
    };
    world.run();
    auto lists = world.monitor_lists();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].monitors.size(), 2u);
    EXPECT_EQ(lists[0].monitors[0].name, "P");
    EXPECT_EQ(lists[0].monitors[1].name, "L");
    // Sent with the first pass past 2 s, before any later frame.
    EXPECT_EQ(world.frames().size(), 1u);
}

TEST(CaptureLoop, AnUnchangedScreenSendsNothingAfterTheFirstFrame) {
    FakeWorld world;
    world.add_monitor("M", 0, 64, 64, true);
    world.stop_at(Time{} + 1000ms);
    world.run();
    EXPECT_EQ(world.frames().size(), 1u);
    EXPECT_EQ(world.shared.frames_in_flight, 1u);
    EXPECT_GE(world.grabs, 20);  // one grab per 40 ms
}

TEST(CaptureLoop, RepeatedPicturesStillAnswerKeyframesAndLaterChanges) {
    FakeWorld world;
    world.add_monitor("M", 0, 128, 128, true);
    world.after_send = [&](const ClientMsg&) { --world.shared.frames_in_flight; };
    // Grabs 1-4 repeat; before grab 5 a key frame is asked for; before grab 8 one block changes.
    world.after_sleep = [&] {
        if (world.grabs == 4) world.shared.keyframe_requested = true;
        if (world.grabs == 7) world.paint(0, 1, 1);
        if (world.grabs >= 10) world.shared.session_active = false;
    };
    world.run();

    auto frames = world.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(is_whole(frames[0]));
    EXPECT_TRUE(is_whole(frames[1]));
    ASSERT_EQ(frames[2].tiles.size(), 1u);
    EXPECT_EQ((std::array{frames[2].tiles[0].x, frames[2].tiles[0].y}), (std::array{64u, 64u}));
}

// Each grab, a few scattered pixels change (some in blocks changed before), and each frame is
// acknowledged at once: what it sends must not depend on whether the grabs report their changes.
std::vector<ClientMsg::Frame> scripted_frames(std::function<bool(int)> reports_changes) {
    FakeWorld world;
    world.add_monitor("M", 0, 700, 300, true);
    world.reports_changes = std::move(reports_changes);
    world.after_send = [&](const ClientMsg&) { --world.shared.frames_in_flight; };
    world.after_grab = [&] {
        Bytes& pixels = world.screens[0].pixels;
        for (std::size_t k = 0; k < 3; ++k)
            pixels[(std::size_t(world.grabs) * 7919 + k * 104729) % (pixels.size() / 4) * 4 + k] += 1;
    };
    world.stop_at(Time{} + 800ms);
    world.run();
    return world.frames();
}

TEST(CaptureLoop, GrabsReportingTheirChangesSendTheSameTilesAsTheWholeCompare) {
    const std::vector<ClientMsg::Frame> whole = scripted_frames([](int) { return false; });
    const std::pair<const char*, std::function<bool(int)>> reports[] = {
        {"every grab reports", [](int) { return true; }},
        {"every third grab reports nothing", [](int grab) { return grab % 3 != 0; }},
    };
    ASSERT_GE(whole.size(), 15u);
    for (const auto& [name, reports_changes] : reports) {
        SCOPED_TRACE(name);
        const std::vector<ClientMsg::Frame> limited = scripted_frames(reports_changes);
        ASSERT_EQ(limited.size(), whole.size());
        for (std::size_t f = 0; f < whole.size(); ++f) {
            ASSERT_EQ(limited[f].tiles.size(), whole[f].tiles.size()) << "frame " << f;
            for (std::size_t t = 0; t < whole[f].tiles.size(); ++t) {
                const Tile &a = limited[f].tiles[t], &b = whole[f].tiles[t];
                EXPECT_EQ((std::array{a.x, a.y, a.w, a.h}), (std::array{b.x, b.y, b.w, b.h}));
                EXPECT_TRUE(a.jpeg == b.jpeg);
            }
        }
    }
}

TEST(CaptureLoop, AGrabThatReportsNoChangesIsComparedWhole) {
    FakeWorld world;
    world.add_monitor("M", 0, 256, 192, true);
    world.after_send = [&](const ClientMsg&) { --world.shared.frames_in_flight; };
    // Grab 2 reports its change in block (1, 0); grab 3 changes block (3, 2) and reports nothing.
    world.reports_changes = [](int grab) { return grab == 2; };
    world.after_grab = [&] {
        if (world.grabs == 1) world.paint(0, 1, 0);
        if (world.grabs == 2) world.paint(0, 3, 2);
        if (world.grabs >= 3) world.shared.session_active = false;
    };
    world.run();
    auto frames = world.frames();
    ASSERT_EQ(frames.size(), 3u);
    ASSERT_EQ(frames[1].tiles.size(), 1u);
    EXPECT_EQ((std::array{frames[1].tiles[0].x, frames[1].tiles[0].y}), (std::array{64u, 0u}));
    ASSERT_EQ(frames[2].tiles.size(), 1u);
    EXPECT_EQ((std::array{frames[2].tiles[0].x, frames[2].tiles[0].y}), (std::array{192u, 128u}));
}

TEST(CaptureLoop, PassesLastAtLeastFortyMilliseconds) {
    struct Case {
        CaptureClock::duration cost, sleep;
    };
    for (Case c : {Case{15ms, 25ms}, Case{60ms, 0ms}}) {
        FakeWorld world;
        world.add_monitor("M", 0, 64, 64, true);
        world.grab_cost = c.cost;
        world.after_grab = [&] {
            if (world.grabs == 3) world.shared.session_active = false;
        };
        world.run();
        std::vector<CaptureClock::duration> expected(c.sleep > 0ms ? 3 : 0, c.sleep);
        EXPECT_EQ(world.sleeps, expected) << c.cost.count();
    }
}

TEST(CaptureLoop, EndingTheSessionDuringASleepStopsBeforeTheNextGrab) {
    FakeWorld world;
    world.add_monitor("M", 0, 64, 64, true);
    world.after_sleep = [&] {
        world.shared.session_active = false;
        ++world.shared.session_generation;
    };
    world.run();
    EXPECT_EQ(world.grabs, 1);

    // A newer session's generation stops the old thread at its next pass even while active.
    FakeWorld later;
    later.add_monitor("M", 0, 64, 64, true);
    later.shared.session_generation = 2;
    later.run();
    EXPECT_EQ(later.grabs, 0);
}

TEST(CaptureLoop, AFrameThatCannotBeQueuedStopsTheLoop) {
    FakeWorld world;
    world.add_monitor("M", 0, 64, 64, true);
    world.connected = false;
    world.stop_at(Time{} + 10s);  // a bound, should the loop not stop by itself
    world.run();
    EXPECT_EQ(world.grabs, 1);
    EXPECT_EQ(world.shared.frames_in_flight, 1u);
    EXPECT_TRUE(world.sleeps.empty());
}

TEST(CaptureLoop, GrabFailuresAndMissingMonitorsWaitAndTryAgain) {
    FakeWorld world;
    world.grab_fails = true;
    world.after_sleep = [&] {
        if (world.now == Time{} + 500ms) world.add_monitor("M", 0, 64, 64, true);  // found by the re-listing
        if (world.now == Time{} + 800ms) world.grab_fails = false;
        if (world.now >= Time{} + 1000ms) world.shared.session_active = false;
    };
    world.run();
    // 500 ms without a monitor, a failed grab and 300 ms, then a new capturer whose grab works.
    ASSERT_GE(world.sleeps.size(), 2u);
    EXPECT_EQ(world.sleeps[0], CaptureClock::duration(500ms));
    EXPECT_EQ(world.sleeps[1], CaptureClock::duration(300ms));
    EXPECT_EQ(world.capturers_made, 2);
    auto frames = world.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(is_whole(frames[0]));
    EXPECT_TRUE(world.monitor_lists().empty());
}

}  // namespace
}  // namespace tarvo::client
