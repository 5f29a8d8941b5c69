#include <X11/Xatom.h>

#include <algorithm>

#include "platform/linux/x11_clipboard_service.hpp"

namespace tarvo::platform::x11 {
namespace {

using namespace std::chrono_literals;

// A requestor that stops fetching INCR chunks is forgotten after this long.
constexpr auto kTransferLifetime = 60s;

Bool is_time_probe(Display*, XEvent* event, XPointer arg) {
    auto* probe = reinterpret_cast<std::pair<Window, Atom>*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == probe->first &&
           event->xproperty.atom == probe->second;
}

}  // namespace

// Selection ownership needs a real server time, not CurrentTime: a zero-length append to our
// own window produces a PropertyNotify that carries one.
Time ClipboardService::server_time() {
    XChangeProperty(display_, window_, atoms_.time_probe, XA_STRING, 8, PropModeAppend, nullptr, 0);
    std::pair<Window, Atom> probe{window_, atoms_.time_probe};
    XEvent event;
    XIfEvent(display_, &event, is_time_probe, reinterpret_cast<XPointer>(&probe));
    return event.xproperty.time;
}

bool ClipboardService::take_ownership(std::string text) {
    Time now = server_time();
    XSetSelectionOwner(display_, atoms_.clipboard, window_, now);
    if (XGetSelectionOwner(display_, atoms_.clipboard) != window_) return false;
    owned_text_ = std::make_shared<const std::string>(std::move(text));
    owned_since_ = now;
    return true;
}

void ClipboardService::on_selection_request(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = None;
    reply.time = request.time;

    bool ours = request.selection == atoms_.clipboard && request.owner == window_ && owned_text_ &&
                (request.time == CurrentTime || request.time >= owned_since_);
    if (ours) {
        Atom property = request.property == None ? request.target : request.property;  // obsolete requestors
        if (answer_target(request.requestor, property, request.target)) reply.property = property;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

bool ClipboardService::answer_target(Window requestor, Atom property, Atom target) {
    if (target == atoms_.targets) {
        const Atom offered[] = {atoms_.targets,         atoms_.timestamp, atoms_.utf8_string,
                                atoms_.text_plain_utf8, XA_STRING,        atoms_.text};
        XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), std::size(offered));
        return true;
    }
    if (target == atoms_.timestamp) {
        long since = static_cast<long>(owned_since_);
        XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&since), 1);
        return true;
    }
    if (target == atoms_.utf8_string || target == atoms_.text_plain_utf8 || target == atoms_.text) {
        put_text(requestor, property, target == atoms_.text ? atoms_.utf8_string : target, owned_text_);
        return true;
    }
    if (target == XA_STRING) {
        put_text(requestor, property, XA_STRING,
                 std::make_shared<const std::string>(utf8_to_latin1(*owned_text_)));
        return true;
    }
    return false;
}

void ClipboardService::put_text(Window requestor, Atom property, Atom type,
                                std::shared_ptr<const std::string> data) {
    if (data->size() <= chunk_bytes_) {
        XChangeProperty(display_, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
        return;
    }
    auto now = std::chrono::steady_clock::now();
    std::erase_if(outgoing_, [&](const OutgoingTransfer& transfer) {
        return (transfer.requestor == requestor && transfer.property == property) ||
               now - transfer.started > kTransferLifetime;
    });
    // The requestor's deletion of the property asks for each next chunk.
    XSelectInput(display_, requestor, PropertyChangeMask);
    long size = static_cast<long>(data->size());
    XChangeProperty(display_, requestor, property, atoms_.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    outgoing_.push_back({requestor, property, type, std::move(data), 0, now});
}

void ClipboardService::on_requestor_property_change(const XPropertyEvent& event) {
    if (event.state != PropertyDelete) return;
    auto transfer = std::find_if(outgoing_.begin(), outgoing_.end(), [&](const OutgoingTransfer& t) {
        return t.requestor == event.window && t.property == event.atom;
    });
    if (transfer == outgoing_.end()) return;
    std::size_t count = std::min(chunk_bytes_, transfer->data->size() - transfer->offset);
    XChangeProperty(display_, transfer->requestor, transfer->property, transfer->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer->data->data() + transfer->offset),
                    static_cast<int>(count));
    transfer->offset += count;
    if (count > 0) return;
    // The zero-length chunk ends the transfer.
    Window requestor = transfer->requestor;
    outgoing_.erase(transfer);
    bool still_fetching = std::any_of(outgoing_.begin(), outgoing_.end(),
                                      [&](const OutgoingTransfer& t) { return t.requestor == requestor; });
    if (!still_fetching) XSelectInput(display_, requestor, NoEventMask);
}

}  // namespace tarvo::platform::x11
