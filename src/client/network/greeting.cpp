#include "client/network/greeting.hpp"

#include <string_view>
#include <utility>

#include "platform/process.hpp"

namespace tarvo::client {
namespace {

// The Windows variable first (also when empty), then what the system itself calls it.
std::string name_or(const char* variable, std::string system_name, std::string_view fallback) {
    if (auto value = platform::environment_text(variable)) return std::move(*value);
    if (!system_name.empty()) return system_name;
    return std::string(fallback);
}

}  // namespace

std::string host_name() {
    return name_or("COMPUTERNAME", platform::system_host_name(), "PC");
}

std::string user_name() {
    return name_or("USERNAME", platform::system_user_name(), "usuário");
}

ClientMsg make_hello(const std::string& attendance_id, std::vector<MonitorInfo> monitors) {
    return ClientMsg{ClientMsg::Hello{1, attendance_id, host_name(), user_name(), std::move(monitors)}};
}

}  // namespace tarvo::client
