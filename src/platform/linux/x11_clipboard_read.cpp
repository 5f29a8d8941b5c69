#include <X11/Xatom.h>

#include "platform/linux/x11_clipboard_service.hpp"
#include "platform/linux/x11_handles.hpp"
#include "utf8.hpp"

namespace tarvo::platform::x11 {
namespace {

using namespace std::chrono_literals;

// How long an owner may take to answer a conversion or to send its next INCR chunk.
constexpr auto kOwnerPatience = 2s;

struct PropertyValue {
    Atom type = None;
    int format = 0;
    std::string bytes;
};

// Reads and deletes our own property; deleting it is what asks an INCR owner for the next chunk.
std::optional<PropertyValue> take_property(Display* display, Window window, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, bytes_after = 0;
    unsigned char* raw = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format,
                           &items, &bytes_after, &raw) != Success)
        return std::nullopt;
    const XPtr<unsigned char> data(raw);
    PropertyValue value{type, format, {}};
    if (data && format == 8) value.bytes.assign(reinterpret_cast<const char*>(data.get()), items);
    return value;
}

}  // namespace

void ClipboardService::start_read(std::promise<std::optional<std::string>> answer) {
    if (pending_read_) {
        queued_reads_.push_back(std::move(answer));
        return;
    }
    if (owned_text_ && XGetSelectionOwner(display_, atoms_.clipboard) == window_) {
        answer.set_value(*owned_text_);
        return;
    }
    pending_read_.emplace();
    pending_read_->answer = std::move(answer);
    ask_for_conversion(atoms_.utf8_string);
}

void ClipboardService::ask_for_conversion(Atom target) {
    pending_read_->stage = PendingRead::Stage::AwaitingNotify;
    pending_read_->target = target;
    pending_read_->deadline = std::chrono::steady_clock::now() + kOwnerPatience;
    XDeleteProperty(display_, window_, atoms_.property);
    XConvertSelection(display_, atoms_.clipboard, target, atoms_.property, window_, CurrentTime);
}

void ClipboardService::on_selection_notify(const XSelectionEvent& event) {
    if (!pending_read_ || pending_read_->stage != PendingRead::Stage::AwaitingNotify ||
        event.requestor != window_ || event.selection != atoms_.clipboard)
        return;
    if (event.property == None) {
        // Owners that predate UTF8_STRING may still offer Latin-1 text.
        if (pending_read_->target == atoms_.utf8_string)
            ask_for_conversion(XA_STRING);
        else
            finish_read(std::nullopt);
        return;
    }
    auto value = take_property(display_, window_, event.property);
    if (!value) return finish_read(std::nullopt);
    if (value->type == atoms_.incr) {
        pending_read_->stage = PendingRead::Stage::ReceivingChunks;
        pending_read_->chunk_type = None;
        pending_read_->deadline = std::chrono::steady_clock::now() + kOwnerPatience;
        return;
    }
    pending_read_->chunk_type = value->type;
    pending_read_->data = std::move(value->bytes);
    finish_read(value->format == 8 ? std::optional<std::string>(std::move(pending_read_->data))
                                   : std::nullopt);
}

void ClipboardService::on_read_property_change(const XPropertyEvent& event) {
    if (!pending_read_ || pending_read_->stage != PendingRead::Stage::ReceivingChunks ||
        event.atom != atoms_.property || event.state != PropertyNewValue)
        return;
    auto value = take_property(display_, window_, atoms_.property);
    if (!value) return finish_read(std::nullopt);
    if (value->type == None) return;  // the notice of the INCR marker that we already took
    pending_read_->chunk_type = value->type;
    pending_read_->deadline = std::chrono::steady_clock::now() + kOwnerPatience;
    if (value->bytes.empty()) return finish_read(std::move(pending_read_->data));
    pending_read_->data += value->bytes;
}

void ClipboardService::finish_read(std::optional<std::string> text) {
    if (text) {
        Atom type = pending_read_->chunk_type;
        if (type == XA_STRING)
            text = latin1_to_utf8(*text);
        else if (type == atoms_.utf8_string || type == atoms_.text_plain_utf8)
            text = to_utf8_lossy(*text);  // an owner's bytes are not always what it says
        else
            text.reset();
    }
    pending_read_->answer.set_value(std::move(text));
    pending_read_.reset();
    if (!queued_reads_.empty()) {
        auto next = std::move(queued_reads_.front());
        queued_reads_.pop_front();
        start_read(std::move(next));
    }
}

void ClipboardService::expire_read() {
    if (pending_read_ && std::chrono::steady_clock::now() >= pending_read_->deadline)
        finish_read(std::nullopt);
}

}  // namespace tarvo::platform::x11
