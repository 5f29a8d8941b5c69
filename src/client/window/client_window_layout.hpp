#pragma once

// Where the client window's controls go and how big its fonts are, given at 96 DPI and scaled to
// the system DPI.

#include <array>
#include <cstdint>
#include <string_view>

namespace tarvo::client {

// v x max(dpi, 96) / 96, truncated toward zero.
int scale_for_dpi(int v, unsigned dpi);

struct LayoutFont {
    int height;  // pixels
    int weight;  // 400 regular, 700 bold
};

struct LayoutRect {
    int x, y, width, height;
    bool operator==(const LayoutRect&) const = default;
};

enum class LayoutControlKind { Label, Button };

enum class ClientControl { Heading, IdLabel, Instruction, StatusLabel, SendButton, EndButton };

struct LayoutControl {
    ClientControl control;
    LayoutControlKind kind;
    LayoutRect rect;
    LayoutFont font;
    std::uint32_t text_rgb;  // 0xRRGGBB
};

struct ClientWindowLayout {
    int client_width;
    int client_height;
    std::array<LayoutControl, 6> controls;  // in creation order
};

inline constexpr std::uint32_t kWindowBackgroundRgb = 0xFFFFFF;
inline constexpr std::uint32_t kIdTextRgb = 0xFF7800;
inline constexpr std::uint32_t kTextRgb = 0x303030;

ClientWindowLayout client_window_layout(unsigned dpi);

// The layout with a status label `status_height` high where its text needs more than the
// layout gives it: every control below the label moves down by the difference and the window
// grows by as much. Never smaller than `layout`.
ClientWindowLayout grown_for_status(const ClientWindowLayout& layout, int status_height);

}  // namespace tarvo::client
