#include "client/capture/capture_loop.hpp"

#include "client/capture/monitors.hpp"
#include "client/capture/tiles.hpp"

namespace tarvo::client {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t frame_window = 2;
constexpr auto wait_step = 5ms;
constexpr auto stall_limit = 4s;
constexpr auto monitor_check_period = 2s;
constexpr auto no_monitor_wait = 500ms;
constexpr auto capturer_failure_wait = 500ms;
constexpr auto grab_failure_wait = 300ms;
constexpr auto minimum_pass = 40ms;

enum class Pass { Continue, Stop };

class CaptureLoop {
public:
    CaptureLoop(ClientShared& shared, std::uint64_t generation, const CaptureDeps& deps)
        : shared_(shared), generation_(generation), deps_(deps), monitors_(deps.list_monitors()) {
        last_monitor_check_ = last_frame_ = deps_.now();
    }

    void run() {
        if (!shared_.session_active) return;
        while (run_pass() == Pass::Continue && shared_.session_active) {
        }
    }

private:
    Pass run_pass() {
        if (shared_.session_generation != generation_) return Pass::Stop;
        const CaptureClock::time_point pass_start = deps_.now();

        if (shared_.frames_in_flight >= frame_window) {
            if (pass_start - last_frame_ > stall_limit) {
                // The technician stopped acknowledging: forget those frames and start over whole.
                shared_.frames_in_flight = 0;
                shared_.keyframe_requested = true;
            }
            deps_.sleep(wait_step);
            return Pass::Continue;
        }

        watch_monitors(pass_start);
        if (monitors_.empty()) {
            deps_.sleep(no_monitor_wait);
            monitors_ = deps_.list_monitors();
            return Pass::Continue;
        }
        const std::uint32_t selected = shared_.selected_monitor;
        const std::uint32_t index = selected < monitors_.size() ? selected : 0;

        if (!capturer_ || capturer_->rect() != monitor_rect(monitors_[index])) {
            capturer_ = deps_.create_capturer(monitors_[index]);  // the old one goes once the new one exists
            previous_.clear();                                    // so that the next picture is whole
            if (!capturer_) {
                deps_.sleep(capturer_failure_wait);
                return Pass::Continue;
            }
        }

        std::optional<Pixels> grab = capturer_->grab();
        if (!grab) {
            capturer_.reset();
            deps_.sleep(grab_failure_wait);
            return Pass::Continue;
        }
        // Taken only after a grab that worked, so a request made while waiting is not lost.
        const bool requested = shared_.keyframe_requested.exchange(false);
        const bool force = requested || grab->size() != previous_.size();
        const platform::DesktopRect& rect = capturer_->rect();
        std::vector<Tile> tiles;
        // A picture known to equal the previous one has no changed block: neither compare nor copy it.
        if (force || !capturer_->last_grab_repeated()) {
            const bool limited = take_changes();
            tiles = encode_changed_tiles_keeping(compressors_, *grab, previous_, rect.width, rect.height,
                                                 force, limited ? Damage(changes_) : std::nullopt);
        }

        if (!tiles.empty()) {
            ++seq_;
            ++shared_.frames_in_flight;
            last_frame_ = deps_.now();
            ClientMsg frame{ClientMsg::Frame{seq_, index, rect.width, rect.height, std::move(tiles)}};
            if (!deps_.send(frame)) return Pass::Stop;
        }

        const CaptureClock::duration spent = deps_.now() - pass_start;
        if (spent < minimum_pass) deps_.sleep(minimum_pass - spent);
        return Pass::Continue;
    }

    // The grab's changed parts as rectangles of the frame; false when the capturer does not know them.
    bool take_changes() {
        const std::optional<std::span<const platform::DesktopRect>> parts = capturer_->last_grab_changes();
        if (!parts) return false;
        changes_.clear();
        for (const platform::DesktopRect& part : *parts) {
            if (part.x < 0 || part.y < 0) return false;  // not of this rectangle: compare everything
            changes_.push_back({static_cast<std::uint32_t>(part.x), static_cast<std::uint32_t>(part.y),
                                part.width, part.height});
        }
        return true;
    }

    void watch_monitors(CaptureClock::time_point pass_start) {
        if (pass_start - last_monitor_check_ <= monitor_check_period) return;
        std::vector<MonitorInfo> fresh = deps_.list_monitors();
        if (fresh != monitors_) {
            monitors_ = std::move(fresh);
            deps_.send(ClientMsg{ClientMsg::Monitors{monitors_}});  // a failure shows at the next frame
        }
        last_monitor_check_ = deps_.now();
    }

    ClientShared& shared_;
    const std::uint64_t generation_;
    const CaptureDeps& deps_;

    std::vector<MonitorInfo> monitors_;
    std::unique_ptr<platform::ScreenCapturer> capturer_;
    Bytes previous_;
    std::vector<TileRect> changes_;  // kept for its capacity
    std::uint64_t seq_ = 0;
    CaptureClock::time_point last_monitor_check_;
    CaptureClock::time_point last_frame_;
    JpegCompressors compressors_;
};

}  // namespace

void capture_loop(ClientShared& shared, std::uint64_t generation, const CaptureDeps& deps) {
    CaptureLoop(shared, generation, deps).run();
}

}  // namespace tarvo::client
