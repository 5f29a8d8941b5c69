#include "platform/linux/gtk_thread.hpp"

#include <gtk/gtk.h>

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/x_connect.hpp"

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace tarvo::platform::gtk {
namespace {

struct Ownership {
    std::mutex mutex;
    std::condition_variable claimed;
    std::optional<std::thread::id> owner;
    bool initialised = false;
};

Ownership& ownership() {
    static Ownership instance;
    return instance;
}

// GLib's main context hands a posted task over under locks of its own (futexes, which
// ThreadSanitizer does not see). The hand-off is named to it, so that what the poster wrote before
// posting reads as written before the task runs.
void hand_over(void* task) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(task);
#else
    (void)task;
#endif
}
void take_over(void* task) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(task);
#else
    (void)task;
#endif
}

gboolean run_posted_task(gpointer data) {
    take_over(data);
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

bool init_on_this_thread() {
    Ownership& o = ownership();
    std::lock_guard lock(o.mutex);
    const auto me = std::this_thread::get_id();
    if (o.owner) return *o.owner == me && o.initialised;
    {
        // GTK opens its display here, grabbing the server on the way: no other connection may start
        // meanwhile.
        const auto connecting = x11::hold_connect_lock();
        o.initialised = gtk_init_check(nullptr, nullptr) != FALSE;
    }
    if (o.initialised) {
        o.owner = me;
        o.claimed.notify_all();
    }
    return o.initialised;
}

bool owned_by_other_thread(std::chrono::milliseconds grace) {
    Ownership& o = ownership();
    std::unique_lock lock(o.mutex);
    if (!o.owner && gettid() != getpid()) {
        o.claimed.wait_for(lock, grace, [&] { return o.owner.has_value(); });
    }
    return o.owner && *o.owner != std::this_thread::get_id();
}

void post_to_gtk_thread(std::function<void()> task) {
    // The default main context is the one GTK's thread iterates; g_idle_add is thread-safe.
    auto* posted = new std::function<void()>(std::move(task));
    hand_over(posted);
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, posted, delete_posted_task);
}

void flush_pending_events() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // The loop finds nothing pending, and sends nothing, whenever another thread holds the main
    // context for a moment (GLib runs some callbacks on whichever thread finds it free): a closed
    // dialog would then stay on the screen, its buttons dead, until GTK runs again.
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
}

}  // namespace tarvo::platform::gtk
