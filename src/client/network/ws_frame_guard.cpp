#include "client/network/ws_frame_guard.hpp"

#include <algorithm>

namespace tarvo::client {

bool WsFrameGuard::feed(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size() && phase_ != Phase::Refused) {
        if (phase_ == Phase::Payload) {
            const auto skip =
                static_cast<std::size_t>(std::min<std::uint64_t>(payload_left_, bytes.size() - i));
            payload_left_ -= skip;
            i += skip;
            if (payload_left_ == 0) phase_ = Phase::FrameHeader;
            continue;
        }
        if (phase_ == Phase::HttpResponse) {
            feed_http(bytes[i]);
        } else {
            feed_header(bytes[i]);
        }
        ++i;
    }
    return phase_ != Phase::Refused;
}

void WsFrameGuard::feed_http(std::uint8_t byte) {
    http_tail_ = (http_tail_ << 8) | byte;
    if (http_tail_ == 0x0D0A0D0A) phase_ = Phase::FrameHeader;  // "\r\n\r\n"
}

std::size_t WsFrameGuard::header_length() const {
    std::size_t length = 2;
    if (header_filled_ < 2) return length;
    const std::uint8_t length7 = header_[1] & 0x7F;
    if (length7 == 126) length += 2;
    if (length7 == 127) length += 8;
    if (header_[1] & 0x80) length += 4;  // a mask key; servers should not send one
    return length;
}

void WsFrameGuard::feed_header(std::uint8_t byte) {
    header_[header_filled_++] = byte;
    if (header_filled_ < header_length()) return;

    const std::uint8_t length7 = header_[1] & 0x7F;
    std::uint64_t payload = length7;
    if (length7 >= 126) {
        const std::size_t width = length7 == 126 ? 2 : 8;
        payload = 0;
        for (std::size_t k = 0; k < width; ++k) payload = (payload << 8) | header_[2 + k];
    }
    header_filled_ = 0;
    if (payload > max_payload_) {
        phase_ = Phase::Refused;
    } else if (payload > 0) {
        payload_left_ = payload;
        phase_ = Phase::Payload;
    }
}

}  // namespace tarvo::client
