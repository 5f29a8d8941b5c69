#include "tech/server/client_message_handler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <new>

#include "codec.hpp"
#include "shown_text.hpp"
#include "tech/client_queue.hpp"
#include "tech/clipboard_watch.hpp"
#include "tech/server/frame_buffer.hpp"
#include "tech/server/tile_decode.hpp"
#include "utf8.hpp"

namespace tarvo::tech {

ClientMessageHandler::ClientMessageHandler(std::uint64_t connection_id, TechStatePtr state,
                                           std::shared_ptr<ClientQueueSender> own_queue)
    : connection_id_(connection_id), state_(std::move(state)), own_queue_(std::move(own_queue)) {}

ClientMessageHandler::~ClientMessageHandler() {
    drop_receiving_files(*state_, receiving_files_);
    count_open_transfers();
}

void ClientMessageHandler::count_open_transfers() {
    std::lock_guard lock(state_->mutex);
    state_->open_transfers = state_->open_transfers - counted_transfers_ + receiving_files_.size();
    counted_transfers_ = receiving_files_.size();
    if (state_->open_transfers < kMaxOpenTransfersInAll) state_->transfer_bound_logged = false;
}

namespace {

// Peer texts end up in cards and log lines: bounded, and on one line in their own order.
void bound_text(std::string& text, std::size_t max_bytes) {
    text = one_line_text(utf8_prefix(text, max_bytes));
}

void bound_monitors(std::vector<MonitorInfo>& monitors) {
    if (monitors.size() > kMaxMonitors) monitors.resize(kMaxMonitors);
    for (MonitorInfo& monitor : monitors) bound_text(monitor.name, kMaxNameBytes);
}

}  // namespace

ClientEntry* ClientMessageHandler::entry() {
    auto found = state_->clients.find(connection_id_);
    return found == state_->clients.end() ? nullptr : &found->second;
}

ClientMessageHandler::Outcome ClientMessageHandler::on_binary_message(std::span<const std::uint8_t> payload) {
    try {
        auto decoded = decode_client_msg(payload);
        if (!decoded) return {};
        if (!hello_seen_ && !std::holds_alternative<ClientMsg::Hello>(decoded->value))
            return {.close = true, .frame_ack = std::nullopt};
        return apply(decoded->value, payload.size());
    } catch (const std::bad_alloc&) {
        return {};
    }
}

ClientMessageHandler::Outcome ClientMessageHandler::apply(ClientMsg::Variant& message,
                                                          std::size_t message_bytes) {
    Outcome outcome;
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, ClientMsg::Hello>) {
                outcome.close = !on_hello(m);
            } else if constexpr (std::is_same_v<M, ClientMsg::SessionAnswer>) {
                on_session_answer(m.accepted);
            } else if constexpr (std::is_same_v<M, ClientMsg::SessionEnded>) {
                on_session_ended();
            } else if constexpr (std::is_same_v<M, ClientMsg::Frame>) {
                outcome.frame_ack = on_frame(m, message_bytes);
            } else if constexpr (std::is_same_v<M, ClientMsg::Monitors>) {
                on_monitors(m);
            } else if constexpr (std::is_same_v<M, ClientMsg::Clipboard>) {
                on_clipboard(m);
            } else if constexpr (std::is_same_v<M, ClientMsg::FileStart>) {
                on_file_start(m);
            } else if constexpr (std::is_same_v<M, ClientMsg::FileChunk>) {
                receive_file_chunk(*state_, receiving_files_, m);
                count_open_transfers();
            } else if constexpr (std::is_same_v<M, ClientMsg::FileEnd>) {
                receive_file_end(*state_, receiving_files_, received_names_, m);
                count_open_transfers();
            } else {
                static_assert(std::is_same_v<M, ClientMsg::Info>);
                on_info(m);
            }
        },
        message);
    return outcome;
}

void ClientMessageHandler::on_info(ClientMsg::Info& info) {
    bound_text(info.text, kMaxInfoBytes);
    std::string id;
    {
        std::lock_guard lock(state_->mutex);
        if (const ClientEntry* client = entry()) id = client->attendance_id;
    }
    // Named as the client's, so it cannot pass for a line of the technician's own.
    push_log(*state_, fmt::format("Mensagem do cliente {}: {}", id, info.text));
}

void ClientMessageHandler::on_file_start(const ClientMsg::FileStart& start) {
    // Each open transfer holds a descriptor; a transfer id already open is replaced, not added.
    if (receiving_files_.size() >= kMaxOpenTransfers && !receiving_files_.contains(start.id)) {
        // One line per connection, so a flood of refusals does not push the log away.
        if (!transfer_refusal_logged_)
            push_log(*state_, "Arquivo recusado: transferências simultâneas demais deste cliente");
        transfer_refusal_logged_ = true;
        return;
    }
    if (!receiving_files_.contains(start.id)) {
        // The place is taken under the lock, so connections starting at once stay within the bound.
        bool refused = false, log = false;
        {
            std::lock_guard lock(state_->mutex);
            refused = state_->open_transfers >= kMaxOpenTransfersInAll;
            log = refused && !state_->transfer_bound_logged;
            if (refused) {
                state_->transfer_bound_logged = true;
            } else {
                ++state_->open_transfers;
                ++counted_transfers_;
            }
        }
        if (log) push_log(*state_, "Arquivo recusado: transferências simultâneas demais");
        if (refused) return;
    }
    receive_file_start(*state_, receiving_files_, start);
    count_open_transfers();
}

bool ClientMessageHandler::on_hello(ClientMsg::Hello& hello) {
    // The registration, and with it the session state, is made once per connection.
    if (hello_seen_) return true;
    bound_text(hello.id, kMaxAttendanceIdBytes);
    bound_text(hello.hostname, kMaxNameBytes);
    bound_text(hello.username, kMaxNameBytes);
    bound_monitors(hello.monitors);
    ClientEntry fresh;
    fresh.attendance_id = hello.id;
    fresh.hostname = hello.hostname;
    fresh.username = std::move(hello.username);
    fresh.monitors = std::move(hello.monitors);
    fresh.queue_tx = own_queue_;
    fresh.image_charge = BudgetHold(state_->memory);
    bool registered = false, log_bound = false;
    {
        std::lock_guard lock(state_->mutex);
        registered = state_->clients.size() < kMaxRegisteredClients;
        // One line each time the bound is reached, not one per refused connection.
        log_bound = !registered && !state_->registration_bound_logged;
        state_->registration_bound_logged = !registered;
        if (registered) state_->clients.insert_or_assign(connection_id_, std::move(fresh));
    }
    if (log_bound)
        push_log(*state_,
                 fmt::format("Conexão recusada: clientes conectados demais ({})", kMaxRegisteredClients));
    if (!registered) return false;
    hello_seen_ = true;
    push_log(*state_, fmt::format("Cliente conectado: {} ({})", hello.id, hello.hostname));
    return true;
}

void ClientMessageHandler::on_session_answer(bool accepted) {
    std::unique_lock lock(state_->mutex);
    ClientEntry* client = entry();
    std::string label = client ? client->attendance_id : std::string();
    bool awaited = client && client->session_status == SessionStatus::Requested;
    if (awaited && !(accepted && state_->active_client)) {
        client->session_status = accepted ? SessionStatus::Active : SessionStatus::Idle;
        client->selected_monitor = 0;
        client->framebuffer.reset();
        charge_image(*client);
        if (accepted) {
            state_->active_client = connection_id_;
            // Only later clipboard changes travel, so the text already there is remembered.
            state_->last_clipboard = read_clipboard_text().value_or(std::string());
            lock.unlock();
            push_log(*state_, fmt::format("Sessão iniciada com {}", label));
        } else {
            lock.unlock();
            push_log(*state_, fmt::format("O cliente {} recusou o acesso", label));
        }
        return;
    }
    // Not awaited: the client is told to end what it started, and nothing is left half-way.
    // When it is the client in session, its session ends here as the technician's own end does.
    if (accepted || state_->active_client == connection_id_) send_end_session(*own_queue_);
    if (client) client->session_status = SessionStatus::Idle;
    if (state_->active_client == connection_id_) {
        state_->active_client.reset();
        if (client) client->framebuffer.reset();
    }
}

void ClientMessageHandler::on_session_ended() {
    {
        std::lock_guard lock(state_->mutex);
        if (ClientEntry* client = entry()) client->session_status = SessionStatus::Idle;
        if (state_->active_client == connection_id_) state_->active_client.reset();
    }
    push_log(*state_, "O cliente encerrou a sessão");
}

std::uint64_t ClientMessageHandler::on_frame(ClientMsg::Frame& frame, std::size_t message_bytes) {
    bool shown = false, session = false;
    std::size_t new_image_bytes = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (ClientEntry* client = entry()) {
            shown = frame_size_supported(frame.width, frame.height) &&
                    frame_fits_monitors(frame.width, frame.height, client->monitors);
            session = state_->active_client == connection_id_;
            if (!buffer_matches(*client, frame.monitor, frame.width, frame.height))
                new_image_bytes = std::size_t{frame.width} * frame.height * 4;
        }
    }
    // Decoding and a new image take memory: a client outside the session gets only what the
    // budget has room for, and its frame is dropped otherwise.
    BudgetHold work(state_->memory);
    if (shown &&
        !work.resize(new_image_bytes + decode_peak_bytes(frame.tiles, frame.width, frame.height), session))
        shown = false;
    // Decoded on the worker pool outside the lock; the lock is held only for each batch's copy.
    bool any_tile = false;
    if (shown) {
        decode_frame_tiles(frame.tiles, frame.width, frame.height, [&](std::vector<DecodedTile>& batch) {
            std::lock_guard lock(state_->mutex);
            if (ClientEntry* client = entry()) {
                blit_frame_batch(*client, frame.monitor, frame.width, frame.height, batch);
                any_tile = true;
            }
            batch.clear();
        });
    }
    frame.tiles.clear();
    {
        std::lock_guard lock(state_->mutex);
        if (ClientEntry* client = entry()) {
            client->bytes_received += message_bytes;
            client->frames_received += 1;
            if (shown)
                finish_frame(*client, frame.monitor, frame.width, frame.height, any_tile);
            else
                client->framebuffer.reset();
            charge_image(*client);
        }
    }
    return frame.seq;
}

void ClientMessageHandler::charge_image(ClientEntry& client) {
    const bool counted = client.framebuffer && state_->active_client != connection_id_;
    client.image_charge.resize(counted ? client.framebuffer->capacity() : 0, true);
}

bool ClientMessageHandler::in_session() const {
    std::lock_guard lock(state_->mutex);
    return state_->active_client == connection_id_;
}

namespace {

// A frame's fields before its tiles, and the tile count that ends them.
std::size_t frame_head_bytes() {
    static const std::size_t bytes = [] {
        auto encoded = encode_client_msg(ClientMsg{ClientMsg::Frame{}});
        return encoded ? encoded->size() : 0;
    }();
    return bytes;
}

// The seq of a frame from the first bytes of its message: the head alone, with no tiles, decodes.
std::optional<std::uint64_t> frame_seq_of(std::span<const std::uint8_t> head) {
    const std::size_t bytes = frame_head_bytes();
    if (bytes < sizeof(std::uint64_t) || head.size() < bytes) return std::nullopt;
    Bytes alone(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(bytes));
    std::fill(alone.end() - sizeof(std::uint64_t), alone.end(), std::uint8_t{0});
    auto decoded = decode_client_msg(alone);
    if (!decoded) return std::nullopt;
    auto* frame = std::get_if<ClientMsg::Frame>(&decoded->value);
    if (!frame) return std::nullopt;
    return frame->seq;
}

}  // namespace

std::size_t dropped_message_head_bytes() {
    return frame_head_bytes();
}

ClientMessageHandler::Outcome ClientMessageHandler::on_dropped_message(std::span<const std::uint8_t> head) {
    if (!hello_seen_) return {.close = true, .frame_ack = std::nullopt};
    auto seq = frame_seq_of(head);
    if (!seq) return {};
    {
        std::lock_guard lock(state_->mutex);
        if (ClientEntry* client = entry()) {
            client->frames_received += 1;
            client->framebuffer.reset();
            charge_image(*client);
        }
    }
    return {.close = false, .frame_ack = seq};
}

void ClientMessageHandler::on_monitors(ClientMsg::Monitors& monitors) {
    {
        std::lock_guard lock(state_->mutex);
        bound_monitors(monitors.monitors);
        if (ClientEntry* client = entry()) client->monitors = std::move(monitors.monitors);
    }
    wake_ui(*state_);
}

void ClientMessageHandler::on_clipboard(ClientMsg::Clipboard& clipboard) {
    // The same bounds as the texts the technician sends.
    if (!clipboard_text_travels(clipboard.text)) return;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->active_client != connection_id_) return;
        // Remembered first, so the watcher does not send the text back.
        state_->last_clipboard = clipboard.text;
    }
    write_clipboard_text(clipboard.text);
}

}  // namespace tarvo::tech
