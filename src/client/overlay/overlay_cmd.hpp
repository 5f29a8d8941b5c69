#pragma once

#include <cstdint>
#include <variant>

#include "messages.hpp"

namespace tarvo::client {

// A command for the overlay thread.
struct OverlayCmd {
    // Cover the shared monitor's desktop rectangle (physical pixels of the virtual desktop).
    struct Place {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        bool operator==(const Place&) const = default;
    };
    struct Hide {
        bool operator==(const Hide&) const = default;
    };
    struct Upsert {
        Shape shape;
        bool operator==(const Upsert&) const = default;
    };
    struct Clear {
        bool operator==(const Clear&) const = default;
    };

    using Variant = std::variant<Place, Hide, Upsert, Clear>;
    Variant value;
    bool operator==(const OverlayCmd&) const = default;
};

}  // namespace tarvo::client
