#pragma once

// A shared-memory segment attached to the X server, into which MIT-SHM GetImage writes a
// rectangle of a drawable without copying it through the socket.

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/linux/shm_segment.hpp"

namespace tarvo::platform::x11 {

class ShmImage {
public:
    // Null when the server has no MIT-SHM or cannot attach the segment (remote display, other IPC
    // namespace).
    static std::unique_ptr<ShmImage> create(xcb_connection_t* connection, std::size_t bytes);
    ~ShmImage();
    ShmImage(const ShmImage&) = delete;
    ShmImage& operator=(const ShmImage&) = delete;

    // ZPixmap with all planes; false when the server refused (rectangle outside the drawable).
    bool read(xcb_drawable_t drawable, std::int16_t x, std::int16_t y, std::uint16_t width,
              std::uint16_t height);
    std::uint8_t* data() const { return static_cast<std::uint8_t*>(memory_.address()); }

private:
    ShmImage(xcb_connection_t* connection, ShmSegment memory, std::size_t bytes, xcb_shm_seg_t segment)
        : connection_(connection), memory_(std::move(memory)), bytes_(bytes), segment_(segment) {}

    xcb_connection_t* connection_;
    ShmSegment memory_;  // detached after the server lets go of it
    std::size_t bytes_;
    xcb_shm_seg_t segment_;
};

}  // namespace tarvo::platform::x11
