#pragma once

// Driving the technician window as a person would: it has no accessible widgets, so its buttons
// are found by their colour in a screenshot and clicked with the pointer.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/rgb_image.hpp"
#include "support/x_frame_watch.hpp"
#include "support/x_probe.hpp"

namespace tarvo::test {

class TechWindowDriver {
public:
    TechWindowDriver(std::string display, XWindowInfo window);

    const XWindowInfo& window() const { return window_; }

    // A screenshot of the window (root coordinates shifted to the window), taken with the pointer
    // parked where it highlights nothing.
    RgbImage grab();
    bool save(const std::filesystem::path& png);

    // Buttons of the client cards in the left panel, top to bottom, in window coordinates: one
    // per card ("Conectar", "Cancelar" or "Encerrar sessão").
    std::vector<PixelRect> card_buttons();
    bool click_card_button(std::size_t card);

    // The session toolbar's buttons ("Limpar", "📁 Enviar arquivo", "⟳ Atualizar tela"), left to
    // right; empty while no session is active.
    std::vector<PixelRect> toolbar_buttons();
    enum class ToolbarButton { Clear = 0, SendFile = 1, Refresh = 2 };
    bool click_toolbar_button(ToolbarButton which);
    // "Enviar arquivo", clicked again while no chooser has shown; the chooser once it shows.
    std::optional<XWindowInfo> open_file_chooser();

    // Picks a monitor (0 is the first row) in the toolbar's monitor chooser, which shows only for
    // clients with two monitors or more.
    bool select_monitor(int index);

    // Clicks the "Manter desenhos" check box.
    bool toggle_keep_drawings();

    // Chooses a tool by its place in the toolbar (0 "🖱 Controlar", 1 "✏ Caneta", ...); a new
    // window starts with the first.
    bool choose_tool(int index);

    // Where `part` (a piece of the client's screen at `part_at` on that screen) shows in the
    // window; from it, the window position of a client pixel at scale 1.
    std::optional<std::array<int, 2>> locate(const RgbImage& part, std::array<int, 2> part_at,
                                             double max_difference = 16.0);
    // The same, waiting (bounded) until the part shows at one place in two looks in a row: the
    // first frame of a session lays the toolbar out shorter and the view moves after it.
    std::optional<std::array<int, 2>> wait_for_part(const RgbImage& part, std::array<int, 2> part_at,
                                                    std::chrono::milliseconds timeout);

    // Window coordinates. Each press, release and move is held until the window has drawn the
    // frames that read it: the toolkit reads the pointer once a frame, so a pointer that moved on
    // before the next frame would turn the release into a click elsewhere.
    bool click(int x, int y, int button = 1);
    bool move_pointer(int x, int y);
    bool drag(int x0, int y0, int x1, int y1);
    bool focus();

    // Makes the window draw again with what it now holds (the pointer moves by a pixel where nothing
    // reacts to it) and waits for those frames: a window idle since its last change shows it.
    void refresh();

    // Waits (bounded) until the window has drawn `count` frames from now on.
    bool wait_for_frames(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));

private:
    // Runs the xdotool step, then waits for the frames drawn after it.
    bool step(const std::vector<std::string>& xdotool_args);
    // Clicks and keeps the pointer there until `taken` holds for the window as it now shows
    // (bounded).
    bool click_until(int x, int y, const std::function<bool(const RgbImage&)>& taken);
    std::string display_;
    XWindowInfo window_;
    std::unique_ptr<FrameWatch> frames_;
    int tool_ = 0;
    bool parked_ = false;                        // the pointer rests where it highlights nothing
    std::optional<std::array<int, 2>> pointer_;  // where this driver last put it (window coordinates)
};

}  // namespace tarvo::test
