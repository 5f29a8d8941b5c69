#include "client/client_shared.hpp"

#include <utility>

#include "client/input/input_queue.hpp"
#include "client/network/outgoing_queue.hpp"
#include "client/overlay/overlay_queue.hpp"
#include "client/window/client_window_wake.hpp"
#include "codec.hpp"

namespace tarvo::client {

ClientShared::ClientShared() : input(std::make_unique<InputQueue>(session_generation)) {}
ClientShared::~ClientShared() = default;

namespace {

enum class StatusKind { Event, FileFailure, Connection };

void change_status(ClientShared& shared, std::string text, StatusKind kind) {
    {
        std::lock_guard lock(shared.status_mutex);
        if (kind == StatusKind::Connection && shared.status_holds_file_failure) return;
        shared.status = std::move(text);
        shared.status_holds_file_failure = kind == StatusKind::FileFailure;
    }
    wake_window();
}

}  // namespace

void set_status(ClientShared& shared, std::string text) {
    change_status(shared, std::move(text), StatusKind::Event);
}

void set_status_str(ClientShared& shared, std::string_view text) {
    set_status(shared, std::string(text));
}

void set_file_failure_status(ClientShared& shared, std::string text) {
    change_status(shared, std::move(text), StatusKind::FileFailure);
}

void set_connection_status(ClientShared& shared, std::string_view text) {
    change_status(shared, std::string(text), StatusKind::Connection);
}

std::string status_text(ClientShared& shared) {
    std::lock_guard lock(shared.status_mutex);
    return shared.status;
}

void wake_window() {
    wake_client_window();
}

bool send_client_msg(ClientShared& shared, const ClientMsg& msg) {
    std::shared_ptr<OutgoingQueue> queue;
    {
        std::lock_guard lock(shared.outgoing_mutex);
        queue = shared.outgoing_tx;
    }
    return send_client_msg_on(queue, msg);
}

bool send_client_msg_on(const std::shared_ptr<OutgoingQueue>& queue, const ClientMsg& msg) {
    if (!queue) return false;
    return queue->send_wait(encode_client_msg_or_empty(msg));
}

void send_overlay_cmd(ClientShared& shared, OverlayCmd cmd) {
    std::shared_ptr<OverlaySender> sender;
    {
        std::lock_guard lock(shared.overlay_mutex);
        sender = shared.overlay_tx;
    }
    if (sender) sender->send(std::move(cmd));  // dropped once the overlay is gone
}

}  // namespace tarvo::client
