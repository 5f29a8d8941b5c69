#include "support/x_test_window.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <poll.h>

#include "platform/linux/x_connect.hpp"
#include "support/wait.hpp"

namespace tarvo::test {

XTestWindow::XTestWindow(const std::string& display, PixelRect where, int block)
    : rect_(where), block_(block) {
    thread_ = std::thread([this, display] { run(display); });
    wait_until([this] { return ready_.load(); }, std::chrono::seconds(10), std::chrono::milliseconds(10));
}

XTestWindow::~XTestWindow() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

Rgb XTestWindow::pattern_at(int x, int y) const {
    // Neighbouring blocks differ strongly in every channel, and no two blocks of a row or column
    // share a colour, so a placement off by one block never looks right.
    int col = x / block_, row = y / block_;
    return {static_cast<std::uint8_t>((col * 67 + row * 29) % 256),
            static_cast<std::uint8_t>((row * 83 + 40) % 256),
            static_cast<std::uint8_t>((col * 41 + row * 113 + 90) % 256)};
}

RgbImage XTestWindow::pattern() const {
    RgbImage image;
    image.width = rect_.width;
    image.height = rect_.height;
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (auto c : pattern_at(x, y)) image.pixels.push_back(c);
    return image;
}

void XTestWindow::focus() {
    focus_requested_ = true;
    wait_until([this] { return !focus_requested_.load(); }, std::chrono::seconds(5),
               std::chrono::milliseconds(5));
}

std::vector<ReceivedInput> XTestWindow::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void XTestWindow::clear_received() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

void XTestWindow::run(std::string display_name) {
    Display* d = platform::x11::open_display(display_name.c_str());
    if (!d) {
        ready_ = true;
        return;
    }
    // Load the keyboard map now, as toolkits do when they start. Xlib would load it at the first
    // key, and a key remapped between its reading the map and its asking for change notices is
    // never reported: a character typed on a lent key would then read as NoSymbol.
    XKeysymToKeycode(d, XK_space);
    int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                            ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
    attributes.background_pixel = BlackPixel(d, screen);
    Window w = XCreateWindow(d, RootWindow(d, screen), rect_.x, rect_.y, static_cast<unsigned>(rect_.width),
                             static_cast<unsigned>(rect_.height), 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWEventMask | CWBackPixel, &attributes);
    XStoreName(d, w, "Tarvo test window");
    XSizeHints hints{};
    hints.flags = PPosition | USPosition;
    hints.x = rect_.x;
    hints.y = rect_.y;
    XSetWMNormalHints(d, w, &hints);
    GC gc = XCreateGC(d, w, 0, nullptr);
    XMapRaised(d, w);
    XSync(d, False);

    auto paint = [&] {
        for (int y = 0; y < rect_.height; y += block_)
            for (int x = 0; x < rect_.width; x += block_) {
                auto c = pattern_at(x, y);
                XSetForeground(d, gc, (static_cast<unsigned long>(c[0]) << 16) | (c[1] << 8) | c[2]);
                XFillRectangle(d, w, gc, x, y, static_cast<unsigned>(block_), static_cast<unsigned>(block_));
            }
        XFlush(d);
    };
    auto record = [&](ReceivedInput input) {
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(input));
    };
    while (!stop_) {
        if (focus_requested_) {
            XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
            XSync(d, False);
            focus_requested_ = false;
        }
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            switch (e.type) {
                case MapNotify:
                    paint();
                    window_ = w;
                    ready_ = true;
                    break;
                case Expose:
                    if (e.xexpose.count == 0) paint();
                    break;
                case MappingNotify:
                    // As every Xlib client must, or keys remapped while it runs are looked up stale.
                    XRefreshKeyboardMapping(&e.xmapping);
                    break;
                case MotionNotify:
                    record({ReceivedInput::Kind::Motion, e.xmotion.x_root, e.xmotion.y_root, 0, {}});
                    break;
                case ButtonPress:
                case ButtonRelease:
                    record({e.type == ButtonPress ? ReceivedInput::Kind::ButtonDown
                                                  : ReceivedInput::Kind::ButtonUp,
                            e.xbutton.x_root,
                            e.xbutton.y_root,
                            e.xbutton.button,
                            {}});
                    break;
                case KeyPress:
                case KeyRelease: {
                    KeySym sym = XLookupKeysym(&e.xkey, 0);
                    const char* name = XKeysymToString(sym);
                    char text[16] = {};
                    KeySym typed = NoSymbol;
                    XLookupString(&e.xkey, text, sizeof text - 1, &typed, nullptr);
                    if (const char* typed_name = XKeysymToString(typed)) name = typed_name;
                    record({e.type == KeyPress ? ReceivedInput::Kind::KeyDown : ReceivedInput::Kind::KeyUp,
                            e.xkey.x_root, e.xkey.y_root, e.xkey.keycode, name ? name : ""});
                    break;
                }
                default:
                    break;
            }
        }
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        poll(&fd, 1, 20);
    }
    XFreeGC(d, gc);
    XDestroyWindow(d, w);
    XCloseDisplay(d);
}

}  // namespace tarvo::test
