#pragma once

// Small layout helpers over the GUI toolkit; every text goes through platform::gui_text.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace tarvo::tech {

// Where a frame put each labelled control, in layout order. Kept only while one is installed in
// the toolkit's user data, which test drivers do to find what to click.
struct ControlRects {
    struct Control {
        std::string label;
        ImVec2 min;
        ImVec2 max;
    };
    std::vector<Control> controls;
};
void install_control_rects(ControlRects* rects);
// Records the last item under `label`.
void note_control(std::string_view label);

ImU32 strong_text_colour();
ImU32 weak_text_colour();

// The toolkit draws with 16-bit vertex indices, four vertices a character: a label shows at most
// this many bytes (then "..."), so a panel full of labels stays within what it can draw.
constexpr std::size_t kMaxLabelBytes = 360;

// `text` with spaces turned into line breaks where the next word would pass `width` (as `measure`
// gives widths): the toolkit's own wrapping also breaks after '.' and ',', splitting "127.0.0.1".
// A word wider than the whole line stays on a line of its own.
std::string break_between_words(std::string_view text, float width,
                                const std::function<float(std::string_view)>& measure);

// A label in the current font and text colour, or in `font` / `colour` when given, wrapped
// between words at the window's edge or the caller's wrap position.
void label(std::string_view text, ImFont* font = nullptr, ImU32 colour = 0);

bool button(std::string_view text);

// Vertical space of `height` points.
void add_space(float height);

// Lays out items left to right and starts a new row when the next one would not fit.
class WrappingRow {
public:
    WrappingRow();
    // Call before each item with its width.
    void next(float width);
    // Width of a button, a selectable or a check box with `text`.
    static float button_width(std::string_view text);
    static float selectable_width(std::string_view text);
    static float checkbox_width(std::string_view text);

private:
    float left_;
    float right_;
    bool first_ = true;
};

// A short vertical line between items of a row.
void row_separator(WrappingRow& row);

}  // namespace tarvo::tech
