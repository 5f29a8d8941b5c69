#pragma once

#include <functional>

#include "messages.hpp"

namespace tarvo::client {

// Queues one message for the technician; false when it could not be queued (no connection).
using ClientMsgSender = std::function<bool(const ClientMsg&)>;

}  // namespace tarvo::client
