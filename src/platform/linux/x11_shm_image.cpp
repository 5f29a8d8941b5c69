#include "platform/linux/x11_shm_image.hpp"

#include <utility>

#include "platform/linux/xcb_handles.hpp"

namespace tarvo::platform::x11 {

std::unique_ptr<ShmImage> ShmImage::create(xcb_connection_t* connection, std::size_t bytes) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!extension || !extension->present) return nullptr;

    auto memory = ShmSegment::create(bytes);
    if (!memory) return nullptr;
    xcb_shm_seg_t segment = xcb_generate_id(connection);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(
        connection,
        xcb_shm_attach_checked(connection, segment, static_cast<std::uint32_t>(memory->id()), 0)));
    memory->mark_for_removal();
    if (error) return nullptr;
    return std::unique_ptr<ShmImage>(new ShmImage(connection, std::move(*memory), bytes, segment));
}

ShmImage::~ShmImage() {
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
}

bool ShmImage::read(xcb_drawable_t drawable, std::int16_t x, std::int16_t y, std::uint16_t width,
                    std::uint16_t height) {
    XcbReply<xcb_shm_get_image_reply_t> reply(
        xcb_shm_get_image_reply(connection_,
                                xcb_shm_get_image(connection_, drawable, x, y, width, height, ~0u,
                                                  XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
                                nullptr));
    return reply && reply->size == std::size_t{width} * height * 4 && reply->size <= bytes_;
}

}  // namespace tarvo::platform::x11
