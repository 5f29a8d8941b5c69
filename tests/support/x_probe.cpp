#include "support/x_probe.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include "platform/linux/x_connect.hpp"
#include "support/child_process.hpp"
#include "support/wait.hpp"

namespace tarvo::test {
namespace {

// Windows come and go while a test looks at them; their errors are not the test's concern.
int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr open_display(const std::string& name) {
    XSetErrorHandler(ignore_x_errors);
    return DisplayPtr(platform::x11::open_display(name.c_str()));
}

std::string utf8_property(Display* d, Window w, const char* property) {
    Atom atom = XInternAtom(d, property, False), utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, atom, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == utf8 && format == 8) out.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return out;
}

std::string window_name(Display* d, Window w) {
    if (auto name = utf8_property(d, w, "_NET_WM_NAME"); !name.empty()) return name;
    XTextProperty text{};
    std::string out;
    if (XGetWMName(d, w, &text) && text.value) {
        char** list = nullptr;
        int count = 0;
        if (Xutf8TextPropertyToTextList(d, &text, &list, &count) >= Success && list && count > 0)
            out = list[0];
        if (list) XFreeStringList(list);
        XFree(text.value);
    }
    return out;
}

std::string first_atom_name(Display* d, Window w, const char* property) {
    Atom atom = XInternAtom(d, property, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, atom, 0, 16, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (type == XA_ATOM && format == 32 && count > 0) {
            if (char* name = XGetAtomName(d, reinterpret_cast<Atom*>(data)[0])) {
                out = name;
                XFree(name);
            }
        }
        XFree(data);
    }
    return out;
}

void collect(Display* d, Window root, Window w, std::vector<XWindowInfo>& out) {
    Window root_return = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root_return, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i) {
        Window child = children[i];
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(d, child, &attributes)) continue;
        XWindowInfo info;
        info.id = child;
        info.name = window_name(d, child);
        info.window_type = first_atom_name(d, child, "_NET_WM_WINDOW_TYPE");
        XClassHint hint{};
        if (XGetClassHint(d, child, &hint)) {
            if (hint.res_name) info.res_name = hint.res_name, XFree(hint.res_name);
            if (hint.res_class) info.res_class = hint.res_class, XFree(hint.res_class);
        }
        int x = 0, y = 0;
        Window ignored = 0;
        XTranslateCoordinates(d, child, root, 0, 0, &x, &y, &ignored);
        info.rect = {x, y, attributes.width, attributes.height};
        info.viewable = attributes.map_state == IsViewable;
        info.override_redirect = attributes.override_redirect;
        out.push_back(info);
        collect(d, root, child, out);
    }
    if (children) XFree(children);
}

ProcessSpec on_display(const std::string& display, std::vector<std::string> argv) {
    return {.argv = std::move(argv), .env = {{"DISPLAY", display}}};
}

}  // namespace

std::vector<XWindowInfo> list_windows(const std::string& display) {
    std::vector<XWindowInfo> out;
    auto d = open_display(display);
    if (!d) return out;
    Window root = DefaultRootWindow(d.get());
    XGrabServer(d.get());  // a still picture of the tree
    collect(d.get(), root, root, out);
    XUngrabServer(d.get());
    return out;
}

WindowMatch with_name(std::string name) {
    return [name = std::move(name)](const XWindowInfo& w) { return w.name == name; };
}

WindowMatch with_class(std::string res_class) {
    return [res_class = std::move(res_class)](const XWindowInfo& w) {
        return w.res_class == res_class || w.res_name == res_class;
    };
}

WindowMatch viewable(WindowMatch inner) {
    return [inner = std::move(inner)](const XWindowInfo& w) { return w.viewable && inner(w); };
}

std::optional<XWindowInfo> find_window(const std::string& display, const WindowMatch& match) {
    auto windows = list_windows(display);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (match(*it)) return *it;
    return std::nullopt;
}

std::optional<XWindowInfo> wait_for_window(const std::string& display, const WindowMatch& match,
                                           std::chrono::milliseconds timeout) {
    std::optional<XWindowInfo> found;
    wait_until([&] { return (found = find_window(display, match)).has_value(); }, timeout,
               std::chrono::milliseconds(100));
    return found;
}

RgbImage grab_screen(const std::string& display, std::optional<PixelRect> rect) {
    RgbImage out;
    auto d = open_display(display);
    if (!d) return out;
    Window root = DefaultRootWindow(d.get());
    PixelRect r = rect.value_or(PixelRect{0, 0, DisplayWidth(d.get(), DefaultScreen(d.get())),
                                          DisplayHeight(d.get(), DefaultScreen(d.get()))});
    XImage* image = XGetImage(d.get(), root, r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (!image) return out;
    out.width = r.width;
    out.height = r.height;
    out.pixels.resize(static_cast<std::size_t>(r.width) * r.height * 3);
    std::size_t i = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            out.pixels[i++] = static_cast<std::uint8_t>((p & image->red_mask) >> 16);
            out.pixels[i++] = static_cast<std::uint8_t>((p & image->green_mask) >> 8);
            out.pixels[i++] = static_cast<std::uint8_t>(p & image->blue_mask);
        }
    XDestroyImage(image);
    return out;
}

bool xdotool(const std::string& display, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(on_display(display, argv), std::chrono::seconds(20)) == 0;
}

bool click_at(const std::string& display, int x, int y, int button) {
    return xdotool(display, {"mousemove", "--sync", std::to_string(x), std::to_string(y)}) &&
           xdotool(display, {"click", std::to_string(button)});
}

bool press_keys(const std::string& display, const std::vector<std::string>& keys) {
    std::vector<std::string> args{"key", "--delay", "60"};
    args.insert(args.end(), keys.begin(), keys.end());
    return xdotool(display, args);
}

bool type_text(const std::string& display, const std::string& text) {
    return xdotool(display, {"type", "--delay", "40", "--", text});
}

bool focus_window(const std::string& display, unsigned long window) {
    return xdotool(display, {"windowfocus", "--sync", std::to_string(window)});
}

bool move_window(const std::string& display, unsigned long window, int x, int y) {
    return xdotool(display,
                   {"windowmove", "--sync", std::to_string(window), std::to_string(x), std::to_string(y)});
}

bool set_desktop_background(const std::string& display, Rgb colour) {
    auto d = open_display(display);
    if (!d) return false;
    Display* x = d.get();
    int screen = DefaultScreen(x);
    Window root = RootWindow(x, screen);
    unsigned width = static_cast<unsigned>(DisplayWidth(x, screen)),
             height = static_cast<unsigned>(DisplayHeight(x, screen));
    Pixmap pixmap = XCreatePixmap(x, root, width, height, static_cast<unsigned>(DefaultDepth(x, screen)));
    GC gc = XCreateGC(x, pixmap, 0, nullptr);
    XSetForeground(x, gc, (static_cast<unsigned long>(colour[0]) << 16) | (colour[1] << 8) | colour[2]);
    XFillRectangle(x, pixmap, gc, 0, 0, width, height);
    XFreeGC(x, gc);
    Atom root_pixmap = XInternAtom(x, "_XROOTPMAP_ID", False);
    XChangeProperty(x, root, root_pixmap, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pixmap), 1);
    XSetWindowBackgroundPixmap(x, root, pixmap);
    XClearWindow(x, root);
    // The pixmap has to outlive this connection.
    XSetCloseDownMode(x, RetainPermanent);
    XSync(x, False);
    return true;
}

bool has_property(const std::string& display, unsigned long window, const std::string& property) {
    auto d = open_display(display);
    if (!d) return false;
    const Atom atom = XInternAtom(d.get(), property.c_str(), True);
    if (atom == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(d.get(), window, atom, 0, 0, False, AnyPropertyType, &type, &format,
                                         &count, &after, &data) == Success;
    if (data) XFree(data);
    return read && type != None;
}

bool has_selection_owner(const std::string& display, const std::string& selection) {
    auto d = open_display(display);
    if (!d) return false;
    return XGetSelectionOwner(d.get(), XInternAtom(d.get(), selection.c_str(), False)) != None;
}

bool request_close(const std::string& display, unsigned long window) {
    auto d = open_display(display);
    if (!d) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d.get(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d.get(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(d.get(), window, False, NoEventMask, &event) != 0;
    XSync(d.get(), False);
    return sent;
}

std::optional<std::string> read_clipboard(const std::string& display) {
    auto result = capture_command(on_display(display, {"xclip", "-selection", "clipboard", "-o"}),
                                  std::chrono::seconds(10));
    if (result.exit_code != 0) return std::nullopt;
    return result.out;
}

}  // namespace tarvo::test
