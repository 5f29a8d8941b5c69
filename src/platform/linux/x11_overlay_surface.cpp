// The overlay on X11: an override-redirect window with a 32-bit ARGB visual. Override-redirect
// keeps it out of the window manager's hands (no focus, no task list entry, no decoration); an
// empty input shape lets pointer events through to the windows below.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/capture_exclusion.hpp"
#include "platform/linux/x11_handles.hpp"
#include "platform/linux/x11_pixel_upload.hpp"
#include "platform/linux/x_connect.hpp"
#include "platform/overlay_surface.hpp"
#include "platform/pixel_damage.hpp"

namespace tarvo::platform {
namespace {

constexpr std::uint32_t kLargestWindowSide = 32767;  // X sizes are 16-bit
constexpr unsigned kDamageBandRows = 32;

unsigned clamp_side(std::uint32_t side) {
    return std::clamp(side, 1u, kLargestWindowSide);
}

// A compositor owns this selection while it runs.
Atom compositor_selection(Display* display) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    return XInternAtom(display, name.c_str(), False);
}

// Without a compositor the window's alpha is ignored: keep only the pixels that are at least
// half opaque, un-premultiplied so their colour is the stroke's own.
void build_opaque_mask(std::span<const std::uint8_t> pixels, std::size_t stride, unsigned width,
                       unsigned height, std::span<std::uint8_t> out, std::vector<XRectangle>& runs) {
    runs.clear();
    for (unsigned y = 0; y < height; ++y) {
        const std::uint8_t* src = pixels.data() + y * stride;
        std::uint8_t* dst = out.data() + static_cast<std::size_t>(y) * width * 4;
        unsigned run_start = 0;
        bool in_run = false;
        for (unsigned x = 0; x <= width; ++x) {
            const bool opaque = x < width && src[x * 4 + 3] >= 128;
            if (opaque) {
                const unsigned a = src[x * 4 + 3];
                for (int c = 0; c < 3; ++c) {
                    dst[x * 4 + c] =
                        static_cast<std::uint8_t>(std::min(255u, (src[x * 4 + c] * 255u + a / 2) / a));
                }
                dst[x * 4 + 3] = 255;
                if (!in_run) run_start = x;
            } else if (x < width) {
                std::memset(dst + x * 4, 0, 4);
            }
            if (in_run && !opaque) {
                runs.push_back({static_cast<short>(run_start), static_cast<short>(y),
                                static_cast<unsigned short>(x - run_start), 1});
            }
            in_run = opaque;
        }
    }
}

class X11OverlaySurface final : public OverlaySurface {
public:
    X11OverlaySurface(x11::DisplayPtr display, Visual* visual, Colormap colormap, Window window)
        : display_(std::move(display)), visual_(visual), colormap_(colormap), window_(window) {
        Display* d = display_.get();
        gc_ = XCreateGC(d, window_, 0, nullptr);
        XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
        // A compositor may start or stop at any time: its selection changing owner says so.
        compositor_selection_ = compositor_selection(d);
        int error_base = 0;
        if (XFixesQueryExtension(d, &fixes_event_base_, &error_base)) {
            XFixesSelectSelectionInput(d, DefaultRootWindow(d), compositor_selection_,
                                       XFixesSetSelectionOwnerNotifyMask |
                                           XFixesSelectionWindowDestroyNotifyMask |
                                           XFixesSelectionClientCloseNotifyMask);
        } else {
            fixes_event_base_ = -1;
        }
        composited_ = compositor_running();
    }

    ~X11OverlaySurface() override {
        x11::set_capture_excluded_window(0);
        free_picture();
        XFreeGC(display_.get(), gc_);
        XDestroyWindow(display_.get(), window_);
        XFreeColormap(display_.get(), colormap_);
    }

    // Another top-level window mapped or restacked may now cover the overlay: raise it again.
    void pump() override {
        Display* d = display_.get();
        bool covered = false;
        bool compositor_changed = false;
        while (XPending(d) > 0) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == MapNotify && event.xmap.window != window_) covered = true;
            if (event.type == ConfigureNotify && event.xconfigure.window != window_) covered = true;
            if (fixes_event_base_ >= 0 && event.type == fixes_event_base_ + XFixesSelectionNotify)
                compositor_changed = true;
        }
        if (compositor_changed) follow_compositor(compositor_running());
        if (covered && shown_on_screen_) {
            XRaiseWindow(d, window_);
            XFlush(d);
        }
    }

    bool blends() const override { return composited_; }

    void place(const DesktopRect& rect) override {
        Display* d = display_.get();
        composited_ = compositor_running();
        free_picture();
        // Nothing may show before the first picture arrives: black without a compositor.
        set_bounding_empty(!composited_);
        shaped_runs_valid_ = false;
        XMoveResizeWindow(d, window_, rect.x, rect.y, clamp_side(rect.width), clamp_side(rect.height));
        XMapRaised(d, window_);
        shown_on_screen_ = true;
        position_ = {rect.x, rect.y};
        x11::set_capture_excluded_window(window_);
        XFlush(d);
    }

    void hide() override {
        XUnmapWindow(display_.get(), window_);
        shown_on_screen_ = false;
        free_picture();
        x11::set_capture_excluded_window(0);
        XFlush(display_.get());
    }

    void present(const DesktopRect& rect, std::span<const std::uint8_t> pixels, std::size_t stride) override {
        Display* d = display_.get();
        const unsigned width = std::min(rect.width, kLargestWindowSide);
        const unsigned height = std::min(rect.height, kLargestWindowSide);
        if (width == 0 || height == 0 || stride < width * 4u || pixels.size() < stride * height) return;
        if (position_ != std::pair{rect.x, rect.y}) {
            XMoveWindow(d, window_, rect.x, rect.y);
            position_ = {rect.x, rect.y};
        }
        const std::span<std::uint8_t> staged = upload_.prepare(width, height);
        if (composited_) {
            const std::size_t row = static_cast<std::size_t>(width) * 4;
            for (unsigned y = 0; y < height; ++y)
                std::memcpy(staged.data() + y * row, pixels.data() + y * stride, row);
        } else {
            build_opaque_mask(pixels, stride, width, height, staged, runs_);
        }
        if (picture_ == None || picture_width_ != width || picture_height_ != height)
            new_picture(width, height);
        // Sending and repainting a whole monitor costs the server far more than finding what changed.
        const std::vector<DamageRect> dirty = changed_bands(shown_, staged, width, height, kDamageBandRows);
        if (dirty.empty()) return;
        remember_shown(staged, dirty, width);
        for (const DamageRect& part : dirty)
            upload_.put(picture_, gc_, part.x, part.y, part.width, part.height);
        if (!composited_) reshape_rows(dirty, width);
        for (const DamageRect& part : dirty) {
            XClearArea(d, window_, static_cast<int>(part.x), static_cast<int>(part.y), part.width,
                       part.height, False);
        }
        XRaiseWindow(d, window_);
        XFlush(d);
    }

private:
    bool compositor_running() { return XGetSelectionOwner(display_.get(), compositor_selection_) != None; }

    // The window is drawn the other way from now on. Without a compositor nothing may show until
    // the next picture has been shaped (the window would be black); with one, the whole window
    // blends. Either way the next picture is sent whole.
    void follow_compositor(bool composited) {
        if (composited == composited_) return;
        composited_ = composited;
        shown_.clear();
        shaped_runs_valid_ = false;
        set_bounding_empty(!composited_);
        XFlush(display_.get());
    }

    void set_bounding_empty(bool empty) {
        if (empty) {
            XShapeCombineRectangles(display_.get(), window_, ShapeBounding, 0, 0, nullptr, 0, ShapeSet,
                                    Unsorted);
        } else {
            XShapeCombineMask(display_.get(), window_, ShapeBounding, 0, 0, None, ShapeSet);
        }
    }

    // The picture becomes the window's background pixmap, so the server repaints it by itself
    // whenever part of the window is exposed again.
    void new_picture(unsigned width, unsigned height) {
        free_picture();
        picture_ = XCreatePixmap(display_.get(), window_, width, height, 32);
        picture_width_ = width;
        picture_height_ = height;
        XSetWindowBackgroundPixmap(display_.get(), window_, picture_);
    }

    void remember_shown(std::span<const std::uint8_t> staged, std::span<const DamageRect> dirty,
                        unsigned width) {
        if (shown_.size() != staged.size()) {
            shown_.assign(staged.begin(), staged.end());
            return;
        }
        const std::size_t row = static_cast<std::size_t>(width) * 4;
        for (const DamageRect& part : dirty) {
            std::memcpy(shown_.data() + part.y * row, staged.data() + part.y * row, part.height * row);
        }
    }

    // The bounding shape of the changed rows is rebuilt from their opaque runs. Shape changes are
    // costly for the server, and a fading picture keeps its shape until it drops below half
    // opacity: an unchanged set of runs leaves the shape alone.
    void reshape_rows(std::span<const DamageRect> dirty, unsigned width) {
        const auto same_run = [](const XRectangle& a, const XRectangle& b) {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        };
        if (shaped_runs_valid_ &&
            std::equal(runs_.begin(), runs_.end(), shaped_runs_.begin(), shaped_runs_.end(), same_run)) {
            return;
        }
        shaped_runs_ = runs_;
        shaped_runs_valid_ = true;
        band_rects_.clear();
        dirty_runs_.clear();
        const auto by_row = [](const XRectangle& run, long y) { return run.y < y; };
        for (const DamageRect& part : dirty) {
            band_rects_.push_back({0, static_cast<short>(part.y), static_cast<unsigned short>(width),
                                   static_cast<unsigned short>(part.height)});
            const auto first =
                std::lower_bound(runs_.begin(), runs_.end(), static_cast<long>(part.y), by_row);
            const auto last =
                std::lower_bound(first, runs_.end(), static_cast<long>(part.y + part.height), by_row);
            dirty_runs_.insert(dirty_runs_.end(), first, last);
        }
        Display* d = display_.get();
        XShapeCombineRectangles(d, window_, ShapeBounding, 0, 0, band_rects_.data(),
                                static_cast<int>(band_rects_.size()), ShapeSubtract, YXBanded);
        if (dirty_runs_.empty()) return;
        XShapeCombineRectangles(d, window_, ShapeBounding, 0, 0, dirty_runs_.data(),
                                static_cast<int>(dirty_runs_.size()), ShapeUnion, YXBanded);
    }

    void free_picture() {
        shown_.clear();
        if (picture_ == None) return;
        XSetWindowBackground(display_.get(), window_, 0);
        XFreePixmap(display_.get(), picture_);
        picture_ = None;
    }

    x11::DisplayPtr display_;
    Visual* visual_;
    Colormap colormap_;
    Window window_;
    GC gc_ = nullptr;
    Pixmap picture_ = None;
    unsigned picture_width_ = 0;
    unsigned picture_height_ = 0;
    Atom compositor_selection_ = None;
    int fixes_event_base_ = -1;
    bool composited_ = false;
    bool shown_on_screen_ = false;
    std::pair<std::int32_t, std::int32_t> position_{0, 0};
    x11::PixelUpload upload_{display_.get(), visual_};
    std::vector<std::uint8_t> shown_;  // what the picture pixmap holds
    std::vector<XRectangle> runs_;
    std::vector<XRectangle> band_rects_;
    std::vector<XRectangle> shaped_runs_;  // the runs the bounding shape was last built from
    bool shaped_runs_valid_ = false;
    std::vector<XRectangle> dirty_runs_;
};

void describe_window(Display* display, Window window) {
    XClassHint class_hint;
    char name[] = "tarvo";
    char class_name[] = "TarvoOverlay";
    class_hint.res_name = name;
    class_hint.res_class = class_name;
    XSetClassHint(display, window, &class_hint);

    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(display, window, &hints);

    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom states[] = {XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
                           XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False)};
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 3);
}

}  // namespace

std::unique_ptr<OverlaySurface> create_overlay_surface() {
    x11::DisplayPtr display(x11::open_display());
    if (!display) return nullptr;
    Display* d = display.get();
    XVisualInfo info;
    if (!XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &info)) return nullptr;
    const Window root = DefaultRootWindow(d);
    const Colormap colormap = XCreateColormap(d, root, info.visual, AllocNone);

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = colormap;
    attributes.border_pixel = 0;
    attributes.background_pixel = 0;
    attributes.event_mask = 0;
    const Window window = XCreateWindow(
        d, root, 0, 0, 1, 1, 0, info.depth, InputOutput, info.visual,
        CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &attributes);
    if (window == None) {
        XFreeColormap(d, colormap);
        return nullptr;
    }
    describe_window(d, window);
    // Click-through: an empty input region.
    XShapeCombineRectangles(d, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XFlush(d);
    return std::make_unique<X11OverlaySurface>(std::move(display), info.visual, colormap, window);
}

}  // namespace tarvo::platform
