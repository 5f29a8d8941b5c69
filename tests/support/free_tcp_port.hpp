#pragma once

#include <cstdint>

namespace tarvo::test {

// A free TCP port on 127.0.0.1 at the time of the call (bound to port 0, then closed), so that
// test runs sharing a machine do not meet on a fixed port. 0 when none could be bound.
std::uint16_t free_tcp_port();

}  // namespace tarvo::test
