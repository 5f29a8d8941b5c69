#include "client/greeting.hpp"

#include <cstdlib>
#include <string_view>

#include "utf8.hpp"

namespace tarvo::client {
namespace {

std::string env_text_or(const char* name, std::string_view fallback) {
    const char* value = std::getenv(name);
    if (value && is_valid_utf8(value)) return value;
    return std::string(fallback);
}

}  // namespace

std::string host_name() {
    return env_text_or("COMPUTERNAME", "PC");
}

std::string user_name() {
    return env_text_or("USERNAME", "usuário");
}

ClientMsg make_hello(const std::string& attendance_id, std::vector<MonitorInfo> monitors) {
    return ClientMsg{ClientMsg::Hello{1, attendance_id, host_name(), user_name(), std::move(monitors)}};
}

}  // namespace tarvo::client
