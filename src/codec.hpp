#pragma once

// The binary form of the wire messages: little-endian fixed-width fields in declaration order,
// u32 variant indices, u64 lengths ahead of texts, byte lists and lists. Stateless; any thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "messages.hpp"
#include "result.hpp"

namespace tarvo {

// One allocation, sized exactly, per message.
Result<Bytes> encode_client_msg(const ClientMsg& msg);
Result<Bytes> encode_tech_msg(const TechMsg& msg);
// The encoded message, or no bytes when it cannot be encoded (a queue drops an empty message).
Bytes encode_client_msg_or_empty(const ClientMsg& msg);
Bytes encode_tech_msg_or_empty(const TechMsg& msg);

// Reads one message from the start of `bytes`; trailing bytes are ignored.
Result<ClientMsg> decode_client_msg(std::span<const std::uint8_t> bytes);
Result<TechMsg> decode_tech_msg(std::span<const std::uint8_t> bytes);

// A decoded message with the number of bytes it took from the start of the input.
template <class Msg>
struct DecodedPrefix {
    Msg msg;
    std::size_t consumed = 0;
};

// The decoders above, also reporting where the message ended.
Result<DecodedPrefix<ClientMsg>> decode_client_msg_prefix(std::span<const std::uint8_t> bytes);
Result<DecodedPrefix<TechMsg>> decode_tech_msg_prefix(std::span<const std::uint8_t> bytes);

}  // namespace tarvo
