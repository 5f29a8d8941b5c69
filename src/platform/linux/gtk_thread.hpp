#pragma once

// GTK may only be used from one thread: the first one that initialises it through here. Other
// threads hand their GTK work to that thread's main loop.

#include <chrono>
#include <functional>
#include <string>

namespace tarvo::platform::gtk {

// Initialises GTK on the calling thread and makes it GTK's thread. False when GTK cannot start
// (no display) or another thread already owns it.
bool init_on_this_thread();

// True when GTK has been initialised by a thread other than the caller. A caller other than the
// process's main thread first waits up to `grace` for some thread to take GTK: the main thread
// of a program with a GTK window takes it during start-up, and GTK must not end up elsewhere.
bool owned_by_other_thread(std::chrono::milliseconds grace = std::chrono::milliseconds(0));

// Queues `task` for GTK's thread; it runs there when that thread next iterates its main loop.
void post_to_gtk_thread(std::function<void()> task);

// Lets GTK finish pending work (unmapping a closed dialog) when no main loop runs.
void flush_pending_events();

}  // namespace tarvo::platform::gtk
