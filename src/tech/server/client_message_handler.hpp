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
// Files one connection may be receiving at once.
constexpr std::size_t kMaxOpenTransfers = 16;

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

    bool hello_seen() const { return hello_seen_; }

private:
    void on_hello(ClientMsg::Hello& hello);
    void on_session_answer(bool accepted);
    void on_session_ended();
    std::uint64_t on_frame(ClientMsg::Frame& frame, std::size_t message_bytes);
    void on_monitors(ClientMsg::Monitors& monitors);
    void on_clipboard(ClientMsg::Clipboard& clipboard);
    void on_info(ClientMsg::Info& info);
    void on_file_start(const ClientMsg::FileStart& start);
    Outcome apply(ClientMsg::Variant& message, std::size_t message_bytes);

    ClientEntry* entry();  // this connection's entry; the caller holds the lock

    std::uint64_t connection_id_;
    TechStatePtr state_;
    std::shared_ptr<ClientQueueSender> own_queue_;
    bool hello_seen_ = false;
    bool transfer_refusal_logged_ = false;
    ReceivingFiles receiving_files_;
    NameNumbering received_names_;
};

}  // namespace tarvo::tech
