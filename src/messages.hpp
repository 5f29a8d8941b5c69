#pragma once

// The two message enumerations that the roles exchange, and the records they carry.
// The order of the variants and of the fields is the order on the wire.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo {

using Bytes = std::vector<std::uint8_t>;

// The texts that travel between the clipboards, in either direction: 1 to this many bytes.
inline constexpr std::size_t kMaxClipboardBytes = 1'000'000;
inline bool clipboard_text_travels(std::string_view text) {
    return !text.empty() && text.size() <= kMaxClipboardBytes;
}

struct Tile {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    Bytes jpeg;
    bool operator==(const Tile&) const = default;
};

struct MonitorInfo {
    std::string name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    bool primary = false;
    bool operator==(const MonitorInfo&) const = default;
};

enum class ShapeKind : std::uint32_t { Pen = 0, Highlight = 1, Arrow = 2, Rect = 3 };
enum class MouseButton : std::uint32_t { Left = 0, Right = 1, Middle = 2 };

using Point = std::array<float, 2>;        // x, y, each 0..1 across the shared monitor
using Rgba = std::array<std::uint8_t, 4>;  // not premultiplied

struct Shape {
    std::uint64_t id = 0;
    ShapeKind kind = ShapeKind::Pen;
    Rgba color{};
    float width = 0.0f;
    std::vector<Point> points;
    bool done = false;
    bool keep = false;
    bool operator==(const Shape&) const = default;  // floats compare by value; tests of NaN compare bytes
};

// A file transfer travels the same way in both directions.
struct FileStart {
    std::uint64_t id = 0;
    std::string name;
    std::uint64_t size = 0;
    bool operator==(const FileStart&) const = default;
};
struct FileChunk {
    std::uint64_t id = 0;
    Bytes data;
    bool operator==(const FileChunk&) const = default;
};
struct FileEnd {
    std::uint64_t id = 0;
    bool operator==(const FileEnd&) const = default;
};

// From the client to the technician.
struct ClientMsg {
    struct Hello {
        std::uint32_t version = 1;
        std::string id;
        std::string hostname;
        std::string username;
        std::vector<MonitorInfo> monitors;
        bool operator==(const Hello&) const = default;
    };
    struct SessionAnswer {
        bool accepted = false;
        bool operator==(const SessionAnswer&) const = default;
    };
    struct SessionEnded {
        bool operator==(const SessionEnded&) const = default;
    };
    struct Frame {
        std::uint64_t seq = 0;
        std::uint32_t monitor = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::vector<Tile> tiles;
        bool operator==(const Frame&) const = default;
    };
    struct Monitors {
        std::vector<MonitorInfo> monitors;
        bool operator==(const Monitors&) const = default;
    };
    struct Clipboard {
        std::string text;
        bool operator==(const Clipboard&) const = default;
    };
    using FileStart = tarvo::FileStart;
    using FileChunk = tarvo::FileChunk;
    using FileEnd = tarvo::FileEnd;
    struct Info {
        std::string text;
        bool operator==(const Info&) const = default;
    };

    using Variant = std::variant<Hello, SessionAnswer, SessionEnded, Frame, Monitors, Clipboard, FileStart,
                                 FileChunk, FileEnd, Info>;
    Variant value;
    bool operator==(const ClientMsg&) const = default;
};

// From the technician to the client.
struct TechMsg {
    struct RequestSession {
        std::string name;
        bool operator==(const RequestSession&) const = default;
    };
    struct EndSession {
        bool operator==(const EndSession&) const = default;
    };
    struct FrameAck {
        std::uint64_t seq = 0;
        bool operator==(const FrameAck&) const = default;
    };
    struct SelectMonitor {
        std::uint32_t monitor = 0;
        bool operator==(const SelectMonitor&) const = default;
    };
    struct RequestKeyframe {
        bool operator==(const RequestKeyframe&) const = default;
    };
    struct MouseMove {
        std::int32_t x = 0;
        std::int32_t y = 0;
        bool operator==(const MouseMove&) const = default;
    };
    struct MouseButton {
        tarvo::MouseButton button = tarvo::MouseButton::Left;
        bool down = false;
        bool operator==(const MouseButton&) const = default;
    };
    struct MouseWheel {
        std::int32_t delta = 0;
        bool horizontal = false;
        bool operator==(const MouseWheel&) const = default;
    };
    struct Key {
        std::uint16_t vk = 0;
        bool down = false;
        bool operator==(const Key&) const = default;
    };
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct Draw {
        Shape shape;
        bool operator==(const Draw&) const = default;
    };
    struct ClearDrawings {
        bool operator==(const ClearDrawings&) const = default;
    };
    struct Clipboard {
        std::string text;
        bool operator==(const Clipboard&) const = default;
    };
    using FileStart = tarvo::FileStart;
    using FileChunk = tarvo::FileChunk;
    using FileEnd = tarvo::FileEnd;

    using Variant = std::variant<RequestSession, EndSession, FrameAck, SelectMonitor, RequestKeyframe,
                                 MouseMove, MouseButton, MouseWheel, Key, Text, Draw, ClearDrawings,
                                 Clipboard, FileStart, FileChunk, FileEnd>;
    Variant value;
    bool operator==(const TechMsg&) const = default;
};

}  // namespace tarvo
