#pragma once

// What the technician does with each message of one client connection, in arrival order. The
// connection task feeds it every binary message and carries out what it returns.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "messages.hpp"
#include "tech/server/received_files.hpp"
#include "tech/tech_state.hpp"

namespace tarvo::tech {

// Texts from a client are cut to these lengths in bytes where they arrive: an attendance ID is
// nine digits and two spaces; host, user and monitor names are short.
constexpr std::size_t kMaxAttendanceIdBytes = 11;
constexpr std::size_t kMaxNameBytes = 128;
constexpr std::size_t kMaxInfoBytes = 300;
constexpr std::size_t kMaxMonitors = 32;
// Files one connection may be receiving at once, and all connections together: each holds a
// descriptor.
constexpr std::size_t kMaxOpenTransfers = 16;
constexpr std::size_t kMaxOpenTransfersInAll = 64;
// Clients registered at once; a Hello beyond it closes its connection.
constexpr std::size_t kMaxRegisteredClients = 64;

// How many first bytes of a message that is not kept on_dropped_message needs.
std::size_t dropped_message_head_bytes();

class ClientMessageHandler {
public:
    struct Outcome {
        bool close = false;                      // end the connection, telling the client nothing
        std::optional<std::uint64_t> frame_ack;  // queue FrameAck with this seq, waiting for room
    };

    ClientMessageHandler(std::uint64_t connection_id, TechStatePtr state,
                         std::shared_ptr<ClientQueueSender> own_queue);
    ~ClientMessageHandler();  // the connection is over: its unfinished files go
    ClientMessageHandler(const ClientMessageHandler&) = delete;
    ClientMessageHandler& operator=(const ClientMessageHandler&) = delete;

    // An undecodable message is ignored; anything but Hello before the first Hello closes. A
    // message whose handling runs out of memory is dropped.
    Outcome on_binary_message(std::span<const std::uint8_t> payload);

    // A binary message that was not kept, for want of memory, of which only `head` (its first
    // bytes) was: a frame is acknowledged and the client's image dropped.
    Outcome on_dropped_message(std::span<const std::uint8_t> head);

    // This connection's client is the one in session.
    bool in_session() const;

    bool hello_seen() const { return hello_seen_; }

private:
    bool on_hello(ClientMsg::Hello& hello);  // false: the connection is refused
    void on_session_answer(bool accepted);
    void on_session_ended();
    std::uint64_t on_frame(ClientMsg::Frame& frame, std::size_t message_bytes);
    void on_monitors(ClientMsg::Monitors& monitors);
    void on_clipboard(ClientMsg::Clipboard& clipboard);
    void on_info(ClientMsg::Info& info);
    void on_file_start(const ClientMsg::FileStart& start);
    Outcome apply(ClientMsg::Variant& message, std::size_t message_bytes);

    ClientEntry* entry();                    // this connection's entry; the caller holds the lock
    void charge_image(ClientEntry& client);  // its image on the budget; the caller holds the lock
    void count_open_transfers();             // brings TechState::open_transfers up to date with ours

    std::uint64_t connection_id_;
    TechStatePtr state_;
    std::shared_ptr<ClientQueueSender> own_queue_;
    bool hello_seen_ = false;
    bool transfer_refusal_logged_ = false;
    std::size_t counted_transfers_ = 0;
    ReceivingFiles receiving_files_;
    NameNumbering received_names_;
};

}  // namespace tarvo::tech
