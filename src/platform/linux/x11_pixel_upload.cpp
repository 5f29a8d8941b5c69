#include "platform/linux/x11_pixel_upload.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace tarvo::platform::x11 {
namespace {

// Shared memory only works when client and server share the machine.
bool local_display(Display* display) {
    const std::string_view name = DisplayString(display);
    return name.starts_with(":") || name.starts_with("unix:");
}

}  // namespace

PixelUpload::PixelUpload(Display* display, Visual* visual)
    : display_(display),
      visual_(visual),
      shm_usable_(local_display(display) && XShmQueryExtension(display)) {}

PixelUpload::~PixelUpload() {
    release_shared();
}

void PixelUpload::release_shared() {
    if (shared_image_ == nullptr) return;
    XShmDetach(display_, &segment_);
    XSync(display_, False);
    shared_image_->data = nullptr;  // the segment is not the image's to free
    XDestroyImage(shared_image_);
    memory_.reset();
    shared_image_ = nullptr;
}

bool PixelUpload::make_shared(unsigned width, unsigned height) {
    XImage* image = XShmCreateImage(display_, visual_, 32, ZPixmap, nullptr, &segment_, width, height);
    if (image == nullptr) return false;
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
    if (image->bytes_per_line != static_cast<int>(width * 4)) {
        XDestroyImage(image);
        return false;
    }
    auto memory = ShmSegment::create(bytes);
    if (!memory) {
        XDestroyImage(image);
        return false;
    }
    segment_.shmid = memory->id();
    segment_.shmaddr = static_cast<char*>(memory->address());
    image->data = segment_.shmaddr;
    segment_.readOnly = True;
    const bool attached = XShmAttach(display_, &segment_) != 0;
    XSync(display_, False);
    memory->mark_for_removal();
    if (!attached) {
        image->data = nullptr;
        XDestroyImage(image);
        return false;
    }
    memory_ = std::move(memory);
    shared_image_ = image;
    return true;
}

std::span<std::uint8_t> PixelUpload::prepare(unsigned width, unsigned height) {
    const std::size_t bytes = static_cast<std::size_t>(width) * 4 * height;
    if (width != width_ || height != height_) {
        release_shared();
        heap_.clear();
        width_ = width;
        height_ = height;
        if (!shm_usable_ || !make_shared(width, height)) heap_.resize(bytes);
    }
    if (shared_image_ != nullptr) return {reinterpret_cast<std::uint8_t*>(shared_image_->data), bytes};
    return heap_;
}

void PixelUpload::put(Drawable target, GC gc, unsigned x, unsigned y, unsigned width, unsigned height) {
    if (x >= width_ || y >= height_) return;
    width = std::min(width, width_ - x);
    height = std::min(height, height_ - y);
    const int sx = static_cast<int>(x);
    const int sy = static_cast<int>(y);
    if (shared_image_ != nullptr) {
        XShmPutImage(display_, target, gc, shared_image_, sx, sy, sx, sy, width, height, False);
        XSync(display_, False);
        return;
    }
    // The image only borrows the pixels; its data pointer is cleared before it is destroyed.
    XImage* image = XCreateImage(display_, visual_, 32, ZPixmap, 0, reinterpret_cast<char*>(heap_.data()),
                                 width_, height_, 32, static_cast<int>(width_ * 4));
    if (image == nullptr) return;
    image->byte_order = LSBFirst;
    XPutImage(display_, target, gc, image, sx, sy, sx, sy, width, height);
    image->data = nullptr;
    XDestroyImage(image);
}

}  // namespace tarvo::platform::x11
