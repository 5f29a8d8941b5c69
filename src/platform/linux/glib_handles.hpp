#pragma once

// Owners for what GLib hands out for the caller to free.

#include <glib.h>

#include <memory>

namespace tarvo::platform::glib {

struct GFreeDeleter {
    void operator()(gpointer data) const { g_free(data); }
};
// A string from GLib (g_utf8_strdown, g_filename_to_utf8...).
using CharPtr = std::unique_ptr<gchar, GFreeDeleter>;

}  // namespace tarvo::platform::glib
