#include "platform/linux/gtk_thread.hpp"

#include <gtk/gtk.h>

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/linux/x_connect.hpp"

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

gboolean run_posted_task(gpointer data) {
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
    g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, new std::function<void()>(std::move(task)),
                    delete_posted_task);
}

void flush_pending_events() {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace tarvo::platform::gtk
