#include "support/tech_window_driver.hpp"

#include <algorithm>

#include "support/wait.hpp"

namespace tarvo::test {
namespace {

// The toolkit's dark style: a button's fill over the panel, and a selected tool's fill.
constexpr Rgb kButton{35, 69, 109};
constexpr Rgb kSelected{31, 57, 88};
constexpr Rgb kCheckBox{29, 47, 73};
constexpr Rgb kCheckMark{66, 150, 250};
constexpr int kTolerance = 10;
constexpr int kLeftPanelWidth = 270;
constexpr int kToolbarHeight = 60;  // the top panel is at most this tall

// An input event wakes the window for a frame and a settle frame after it; a frame already under
// way when the event came may not have read it, the next one has.
constexpr int kFramesPerInput = 2;

}  // namespace

TechWindowDriver::TechWindowDriver(std::string display, XWindowInfo window)
    : display_(std::move(display)),
      window_(std::move(window)),
      frames_(std::make_unique<FrameWatch>(display_, window_.id)) {}

RgbImage TechWindowDriver::grab() {
    if (!parked_) {
        // Bottom-left corner of the left panel: no widget there, and outside the remote image.
        // Moving there repaints the hover away.
        move_pointer(4, window_.rect.height - 4);
        parked_ = true;
    }
    return grab_screen(display_, window_.rect);
}

bool TechWindowDriver::save(const std::filesystem::path& png) {
    return grab().save_png(png);
}

std::vector<PixelRect> TechWindowDriver::card_buttons() {
    auto image = grab();
    return colour_blobs(image, {0, 0, kLeftPanelWidth, image.height}, kButton, kTolerance, 40, 12);
}

bool TechWindowDriver::click_card_button(std::size_t card) {
    auto buttons = card_buttons();
    if (card >= buttons.size()) return false;
    const auto& b = buttons[card];
    return click(b.x + b.width / 2, b.y + b.height / 2);
}

std::vector<PixelRect> TechWindowDriver::toolbar_buttons() {
    auto image = grab();
    return colour_blobs(image, {kLeftPanelWidth, 0, image.width - kLeftPanelWidth, kToolbarHeight}, kButton,
                        kTolerance, 30, 12);
}

bool TechWindowDriver::click_toolbar_button(ToolbarButton which) {
    auto buttons = toolbar_buttons();
    if (buttons.size() < 3) return false;
    // The last three buttons of the row; a monitor chooser may come before them.
    const auto& b = buttons[buttons.size() - 3 + static_cast<std::size_t>(which)];
    return click(b.x + b.width / 2, b.y + b.height / 2);
}

std::optional<XWindowInfo> TechWindowDriver::open_file_chooser() {
    const WindowMatch chooser = viewable(with_name("Arquivos para enviar ao cliente"));
    // A chooser's first start on a busy machine takes a while, and a click made again while it
    // starts would open a second one after it: clicked once more only after a long wait.
    for (int attempt = 0; attempt < 2; ++attempt) {
        click_toolbar_button(ToolbarButton::SendFile);
        if (auto shown = wait_for_window(display_, chooser, std::chrono::seconds(30))) return shown;
    }
    return std::nullopt;
}

bool TechWindowDriver::select_monitor(int index) {
    auto image = grab();
    auto frames = colour_blobs(image, {kLeftPanelWidth, 0, image.width - kLeftPanelWidth, kToolbarHeight},
                               kCheckBox, 5, 40, 12);
    // The chooser is the first wide frame of the row; its list opens right below it, one row per
    // monitor, each about as tall as the closed chooser.
    auto chooser =
        std::find_if(frames.begin(), frames.end(), [](const PixelRect& r) { return r.width > 2 * r.height; });
    if (chooser == frames.end()) return false;
    // The list, open, covers what was below the chooser.
    const PixelRect below{chooser->x, chooser->y + chooser->height + 4, chooser->width, chooser->height};
    const RgbImage closed = image.crop(below);
    if (!click_until(chooser->x + chooser->width / 2, chooser->y + chooser->height / 2,
                     [&](const RgbImage& now) { return mean_abs_difference(now.crop(below), closed) > 8.0; }))
        return false;
    int row = chooser->y + chooser->height + 4 + index * chooser->height + chooser->height / 2;
    return click(chooser->x + 30, row);
}

bool TechWindowDriver::toggle_keep_drawings() {
    auto image = grab();
    auto boxes = colour_blobs(image, {kLeftPanelWidth, 0, image.width - kLeftPanelWidth, kToolbarHeight},
                              kCheckBox, 5, 12, 12);
    // The toolbar's only check box is square.
    for (const auto& b : boxes) {
        if (std::abs(b.width - b.height) > 2) continue;
        const bool was_checked = count_colour(image, b, kCheckMark, 40) > 4;
        return click_until(b.x + b.width / 2, b.y + b.height / 2, [&, b = b](const RgbImage& now) {
            return (count_colour(now, b, kCheckMark, 40) > 4) != was_checked;
        });
    }
    return false;
}

bool TechWindowDriver::choose_tool(int index) {
    // The selected tool shows as a filled area and the others follow it at the toolkit's spacing:
    // a click just past either end of the selected one picks its neighbour. Step there one by one.
    while (tool_ != index) {
        auto image = grab();
        auto selected =
            colour_blobs(image, {kLeftPanelWidth, 0, image.width - kLeftPanelWidth, kToolbarHeight},
                         kSelected, kTolerance, 20, 10);
        if (selected.empty()) return false;
        const auto& s = selected.front();
        int step = index > tool_ ? 1 : -1;
        int x = step > 0 ? s.x + s.width + 14 : s.x - 14;
        // The pointer now covers the new choice, so the old one showing unselected means it was taken.
        if (!click_until(x, s.y + s.height / 2, [&, s = s](const RgbImage& now) {
                auto still = colour_blobs(now, s, kSelected, kTolerance, 20, 10);
                return still.empty();
            }))
            return false;
        tool_ += step;
    }
    return true;
}

std::optional<std::array<int, 2>> TechWindowDriver::locate(const RgbImage& part, std::array<int, 2> part_at,
                                                           double max_difference) {
    auto image = grab();
    auto found = find_subimage(image, part, max_difference);
    if (!found) return std::nullopt;
    return std::array<int, 2>{(*found)[0] - part_at[0], (*found)[1] - part_at[1]};
}

std::optional<std::array<int, 2>> TechWindowDriver::wait_for_part(const RgbImage& part,
                                                                  std::array<int, 2> part_at,
                                                                  std::chrono::milliseconds timeout) {
    std::optional<std::array<int, 2>> last;
    std::optional<std::array<int, 2>> stable;
    wait_until(
        [&] {
            refresh();
            auto now = locate(part, part_at);
            if (now && now == last) stable = now;
            last = now;
            return stable.has_value();
        },
        timeout, std::chrono::milliseconds(250));
    return stable;
}

bool TechWindowDriver::click(int x, int y, int button) {
    const std::string b = std::to_string(button);
    return move_pointer(x, y) && step({"mousedown", b}) && step({"mouseup", b});
}

bool TechWindowDriver::click_until(int x, int y, const std::function<bool(const RgbImage&)>& taken) {
    if (!click(x, y)) return false;
    return wait_until([&] { return taken(grab_screen(display_, window_.rect)); }, std::chrono::seconds(10),
                      std::chrono::milliseconds(100));
}

bool TechWindowDriver::move_pointer(int x, int y) {
    parked_ = false;
    if (pointer_ == std::array<int, 2>{x, y}) return true;  // no move, so no frame to wait for
    pointer_ = {x, y};
    return step(
        {"mousemove", "--sync", std::to_string(window_.rect.x + x), std::to_string(window_.rect.y + y)});
}

bool TechWindowDriver::drag(int x0, int y0, int x1, int y1) {
    constexpr int kSteps = 12;
    if (!move_pointer(x0, y0) || !step({"mousedown", "1"})) return false;
    for (int i = 1; i <= kSteps; ++i)
        if (!move_pointer(x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps)) return false;
    return step({"mouseup", "1"});
}

void TechWindowDriver::refresh() {
    const int x = pointer_ == std::array<int, 2>{4, window_.rect.height - 4} ? 5 : 4;
    move_pointer(x, window_.rect.height - 4);
    parked_ = true;
}

bool TechWindowDriver::wait_for_frames(int count, std::chrono::milliseconds timeout) {
    frames_->restart();
    return frames_->wait_for_frames(count, timeout);
}

bool TechWindowDriver::step(const std::vector<std::string>& xdotool_args) {
    frames_->restart();
    if (!xdotool(display_, xdotool_args)) return false;
    // A window that draws nothing new (a move to where the pointer already is) ends the wait at
    // its bound; that is no failure of the step.
    frames_->wait_for_frames(kFramesPerInput, std::chrono::seconds(2));
    return true;
}

bool TechWindowDriver::focus() {
    frames_->restart();
    if (!focus_window(display_, window_.id)) return false;
    // The frame that read the focus change; one already focused draws none.
    frames_->wait_for_frames(1, std::chrono::seconds(2));
    return true;
}

}  // namespace tarvo::test
