#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/client_window_host.hpp"
#include "platform/linux/x11_handles.hpp"
#include "platform/linux/x_connect.hpp"

namespace tarvo::platform {

unsigned system_dpi() {
    constexpr unsigned kDefault = 96;
    x11::DisplayPtr display(x11::open_display());
    if (!display) return kDefault;
    const char* resources = XResourceManagerString(display.get());
    if (resources == nullptr) return kDefault;
    XrmInitialize();
    const std::unique_ptr<std::remove_pointer_t<XrmDatabase>, decltype(&XrmDestroyDatabase)> database(
        XrmGetStringDatabase(resources), &XrmDestroyDatabase);
    if (!database) return kDefault;
    char* type = nullptr;
    XrmValue value{};
    if (!XrmGetResource(database.get(), "Xft.dpi", "Xft.Dpi", &type, &value) || value.addr == nullptr) {
        return kDefault;
    }
    char* end = nullptr;
    const double dpi = std::strtod(value.addr, &end);
    if (end == value.addr || !std::isfinite(dpi) || dpi < 1.0 || dpi > 10000.0) return kDefault;
    return static_cast<unsigned>(dpi);
}

}  // namespace tarvo::platform
