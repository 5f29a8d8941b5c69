#pragma once

// The role and the options of one run, from the command line, the executable's own name and
// TARVO_SERVIDOR. Pure functions except where the name says otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvo {

inline constexpr std::uint16_t kDefaultTechnicianPort = 17070;
inline constexpr std::string_view kDefaultTechnicianName = "Orvel Tech";

enum class Role { Client, Technician };

struct ClientStart {
    std::string server_url;
};

struct TechnicianStart {
    std::uint16_t port = kDefaultTechnicianPort;
    std::string display_name;
};

using Startup = std::variant<ClientStart, TechnicianStart>;

// The file name of `path` (text; malformed parts become U+FFFD) without its last extension,
// lower-cased; folders do not count.
std::string executable_stem(std::string_view path);

// The value after the first argument equal to `option`; nothing when absent or last.
std::optional<std::string_view> option_value(std::span<const std::string> args, std::string_view option);

// A decimal 0..65535 with an optional single leading '+'; nothing for anything else.
std::optional<std::uint16_t> parse_port(std::string_view value);

Role choose_role(std::span<const std::string> args, std::string_view stem);

// "--servidor", else TARVO_SERVIDOR when set and valid UTF-8 (`servidor_env` is null when unset), else
// `built_in_url`.
std::string client_server_url(std::span<const std::string> args, const char* servidor_env,
                              std::string_view built_in_url);

TechnicianStart technician_options(std::span<const std::string> args);

// The server URL the client dials when nothing else names one; set when the program is built.
std::string_view built_in_server_url();

Startup parse_startup(std::span<const std::string> args, std::string_view stem, const char* servidor_env);

}  // namespace tarvo
