#pragma once

// A client-side picture of 32-bit pixels that is copied into a drawable of the same depth: in
// shared memory when the server is local and offers MIT-SHM, else through the socket.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/linux/shm_segment.hpp"

namespace tarvo::platform::x11 {

class PixelUpload {
public:
    PixelUpload(Display* display, Visual* visual);
    ~PixelUpload();
    PixelUpload(const PixelUpload&) = delete;
    PixelUpload& operator=(const PixelUpload&) = delete;

    // A buffer of width x height pixels, row stride width x 4, for the next put(). Its contents
    // are undefined.
    std::span<std::uint8_t> prepare(unsigned width, unsigned height);

    // Copies a rectangle of the prepared buffer to the same place in `target`; returns once the
    // server has read it, so the buffer may be written again.
    void put(Drawable target, GC gc, unsigned x, unsigned y, unsigned width, unsigned height);

private:
    void release_shared();
    bool make_shared(unsigned width, unsigned height);

    Display* display_;
    Visual* visual_;
    bool shm_usable_;
    unsigned width_ = 0;
    unsigned height_ = 0;
    XImage* shared_image_ = nullptr;
    XShmSegmentInfo segment_{};
    std::optional<ShmSegment> memory_;  // the shared image's pixels
    std::vector<std::uint8_t> heap_;
};

}  // namespace tarvo::platform::x11
