#pragma once

// A GTK text view of the test's own, on its own thread and X connection: an ordinary toolkit
// application that turns key events into text with its own copy of the keyboard map, as an
// editor on the user's desktop does.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace tarvo::test {

class GtkTextProbe {
public:
    // Every `every`-th key press holds the view up for `pause`, as an editor stalls now and then
    // (a redraw of a long document, a loaded machine).
    struct Stalls {
        int every = 0;  // 0: never
        std::chrono::milliseconds pause{};
    };

    // A window at (x, y) of width x height on $DISPLAY, holding the keyboard focus. GTK can start
    // once per process.
    GtkTextProbe(int x, int y, int width, int height, Stalls stalls);
    ~GtkTextProbe();
    GtkTextProbe(const GtkTextProbe&) = delete;
    GtkTextProbe& operator=(const GtkTextProbe&) = delete;

    bool ok() const { return window_ != 0; }
    unsigned long window() const { return window_; }
    // What the view holds, as of its last idle moment (UTF-8).
    std::string text() const;

private:
    void run(int x, int y, int width, int height, Stalls stalls);

    std::atomic<unsigned long> window_{0};
    std::atomic<bool> ready_{false};
    mutable std::mutex mutex_;
    std::string text_;
    std::atomic<void*> loop_{nullptr};  // the GMainLoop, for the destructor to end
    std::thread thread_;
};

}  // namespace tarvo::test
