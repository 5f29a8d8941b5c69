#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include "platform/clipboard.hpp"
#include "platform/linux/x11_clipboard_service.hpp"
#include "platform/linux/x11_handles.hpp"
#include "platform/linux/x_connect.hpp"
#include "utf8.hpp"

namespace tarvo::platform {

std::optional<std::string> read_clipboard_text() {
    auto* service = x11::ClipboardService::instance();
    return service ? service->read() : std::nullopt;
}

bool write_clipboard_text(std::string_view text) {
    auto* service = x11::ClipboardService::instance();
    return service && service->write(text);
}

std::optional<std::uint64_t> clipboard_change_counter() {
    auto* service = x11::ClipboardService::instance();
    if (!service) return std::nullopt;
    return service->change_counter();
}

}  // namespace tarvo::platform

namespace tarvo::platform::x11 {
namespace {

using namespace std::chrono_literals;

// Bounds a caller's wait even if the service thread were stuck on a dead connection.
constexpr auto kAnswerWait = 10s;

// Xlib's error handler is process-wide: errors of the clipboard's own connection (a requestor
// window that vanished mid-transfer) are expected and ignored, all others go to the handler
// that was there before.
std::atomic<Display*> service_display{nullptr};
XErrorHandler previous_error_handler = nullptr;

int on_x_error(Display* display, XErrorEvent* error) {
    if (display == service_display.load()) return 0;
    return previous_error_handler ? previous_error_handler(display, error) : 0;
}

// The default handler of a lost connection ends the process; for the clipboard's own connection it
// returns instead, so that Xlib calls the service's exit handler below.
XIOErrorHandler previous_io_error_handler = nullptr;

int on_x_io_error(Display* display) {
    if (display == service_display.load()) return 0;
    return previous_io_error_handler ? previous_io_error_handler(display) : 0;
}

void on_connection_lost(Display*, void* service) {
    static_cast<ClipboardService*>(service)->mark_connection_lost();
}

}  // namespace

ClipboardService* ClipboardService::instance() {
    // Never destroyed: its thread lives as long as the process.
    static ClipboardService* service = []() -> ClipboardService* {
        x11::DisplayPtr display(x11::open_display());
        if (!display) return nullptr;
        int wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd < 0) return nullptr;
        auto* created = new ClipboardService(display.release(), wake_fd);
        std::thread([created] { created->run(); }).detach();
        return created;
    }();
    return service;
}

ClipboardService::ClipboardService(Display* display, int wake_fd) : display_(display), wake_fd_(wake_fd) {
    service_display = display;
    previous_error_handler = XSetErrorHandler(on_x_error);
    previous_io_error_handler = XSetIOErrorHandler(on_x_io_error);

    Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display_, window_, PropertyChangeMask);

    auto intern = [&](const char* name) { return XInternAtom(display_, name, False); };
    atoms_ = {intern("CLIPBOARD"),
              intern("TARGETS"),
              intern("TIMESTAMP"),
              intern("UTF8_STRING"),
              intern("text/plain;charset=utf-8"),
              intern("TEXT"),
              intern("INCR"),
              intern("TARVO_CLIPBOARD"),
              intern("TARVO_TIME_PROBE")};

    int fixes_error_base = 0;
    if (XFixesQueryExtension(display_, &fixes_event_base_, &fixes_error_base)) {
        XFixesSelectSelectionInput(display_, window_, atoms_.clipboard,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
    } else {
        fixes_event_base_ = -1;
    }

    // Texts up to one request's worth go in one property; longer ones in INCR chunks of that size.
    long max_request_units = XExtendedMaxRequestSize(display_);
    if (max_request_units == 0) max_request_units = XMaxRequestSize(display_);
    chunk_bytes_ = std::min<std::size_t>(static_cast<std::size_t>(max_request_units) * 4 - 1024, 1 << 20);
    XFlush(display_);
}

bool ClipboardService::submit(Request request) {
    {
        std::lock_guard lock(requests_mutex_);
        if (!alive_) return false;
        requests_.push_back(std::move(request));
    }
    std::uint64_t one = 1;
    return ::write(wake_fd_, &one, sizeof one) == sizeof one;
}

std::optional<std::string> ClipboardService::read() {
    ReadRequest request;
    auto answer = request.answer.get_future();
    if (!submit(std::move(request))) return std::nullopt;
    if (answer.wait_for(kAnswerWait) != std::future_status::ready) return std::nullopt;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

bool ClipboardService::write(std::string_view text) {
    WriteRequest request{std::string(text), {}};
    auto answer = request.answer.get_future();
    if (!submit(std::move(request))) return false;
    if (answer.wait_for(kAnswerWait) != std::future_status::ready) return false;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return false;
    }
}

void ClipboardService::take_requests() {
    std::deque<Request> taken;
    {
        std::lock_guard lock(requests_mutex_);
        taken.swap(requests_);
    }
    for (auto& request : taken) {
        if (auto* read = std::get_if<ReadRequest>(&request)) {
            start_read(std::move(read->answer));
        } else {
            auto& write = std::get<WriteRequest>(request);
            write.answer.set_value(take_ownership(std::move(write.text)));
        }
    }
}

void ClipboardService::run() {
    // A write to a server that has gone must fail with EPIPE on this thread, not end the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    XSetIOErrorExitHandler(display_, on_connection_lost, this);
    const int x_fd = ConnectionNumber(display_);
    while (alive_) {
        take_requests();
        while (alive_ && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handle_event(event);
        }
        if (!alive_) break;
        expire_read();
        XFlush(display_);

        int timeout_ms = -1;
        if (pending_read_) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                pending_read_->deadline - std::chrono::steady_clock::now());
            timeout_ms = static_cast<int>(std::max<std::int64_t>(left.count(), 0) + 1);
        }
        pollfd fds[2] = {{x_fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        if (poll(fds, 2, timeout_ms) < 0) continue;
        if (fds[1].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] auto ignored = ::read(wake_fd_, &count, sizeof count);
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) break;
    }
    stop();
}

void ClipboardService::stop() {
    std::deque<Request> left;
    {
        std::lock_guard lock(requests_mutex_);
        alive_ = false;
        left.swap(requests_);
    }
    // Dropping the promises tells every waiter that no answer will come.
    pending_read_.reset();
    queued_reads_.clear();
}

void ClipboardService::handle_event(XEvent& event) {
    if (fixes_event_base_ >= 0 && event.type == fixes_event_base_ + XFixesSelectionNotify) {
        auto& notify = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
        if (notify.selection == atoms_.clipboard) ++changes_;
        return;
    }
    switch (event.type) {
        case SelectionRequest:
            on_selection_request(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == atoms_.clipboard) owned_text_.reset();
            break;
        case SelectionNotify:
            on_selection_notify(event.xselection);
            break;
        case PropertyNotify:
            if (event.xproperty.window == window_)
                on_read_property_change(event.xproperty);
            else
                on_requestor_property_change(event.xproperty);
            break;
        default:
            break;
    }
}

std::string latin1_to_utf8(std::string_view latin1) {
    std::string utf8;
    utf8.reserve(latin1.size());
    for (unsigned char c : latin1) append_utf8(utf8, c);
    return utf8;
}

std::string utf8_to_latin1(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    std::size_t at = 0;
    while (at < utf8.size()) {
        const auto [code_point, length, valid] = decode_utf8_at(utf8, at);
        latin1.push_back(valid && code_point <= 0xFF ? static_cast<char>(code_point) : '?');
        at += length;
    }
    return latin1;
}

}  // namespace tarvo::platform::x11
