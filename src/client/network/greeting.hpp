#pragma once

// The client's Hello: who it is and which monitors it has.

#include <string>
#include <vector>

#include "messages.hpp"

namespace tarvo::client {

// COMPUTERNAME when set and valid UTF-8 (also when empty), else the system's host name, else "PC".
std::string host_name();
// USERNAME under the same rule, else the name of the user running the process, else "usuário".
std::string user_name();

ClientMsg make_hello(const std::string& attendance_id, std::vector<MonitorInfo> monitors);

}  // namespace tarvo::client
