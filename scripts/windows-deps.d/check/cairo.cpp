// An anti-aliased stroke into an image surface.
#include <cairo.h>
#include <cstdint>
#include <cstdio>

int main() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 3);
    cairo_move_to(cr, 4, 4);
    cairo_line_to(cr, 60, 40);
    cairo_stroke(cr);
    // Cairo may hold drawing back, so the surface is flushed before its memory is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s), dark = 0, grey = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // A pixel is one native-endian 32-bit word with blue in its low byte. Only black,
            // white and their blends are drawn, so blue alone gives the brightness.
            std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
            unsigned g = p & 0xff;
            if (g < 0x20)
                ++dark;
            else if (g < 0xe0)
                ++grey;
        }
    std::printf("cairo %s: %d dark and %d anti-aliased pixels, status %s\n", cairo_version_string(), dark,
                grey, cairo_status_to_string(cairo_status(cr)));
    // The line is about 67 pixels long and 3 wide, some 200 pixels of area, so both limits leave
    // room for differences in anti-aliasing.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && dark > 50 && grey > 20;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return ok ? 0 : 1;
}
