#include "options.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "platform/text_case.hpp"
#include "utf8.hpp"

namespace tarvo {
std::string executable_stem(std::string_view path) {
    const std::string text = to_utf8_lossy(path);
    const std::u8string name =
        std::filesystem::path(std::u8string(text.begin(), text.end())).filename().u8string();
    std::string_view file_name(reinterpret_cast<const char*>(name.data()), name.size());
    const std::size_t dot = file_name.rfind('.');
    if (dot != std::string_view::npos && dot != 0) file_name = file_name.substr(0, dot);
    return platform::lower_case(file_name);
}

std::optional<std::string_view> option_value(std::span<const std::string> args, std::string_view option) {
    const auto found = std::find(args.begin(), args.end(), option);
    if (found == args.end() || std::next(found) == args.end()) return std::nullopt;
    return std::string_view(*std::next(found));
}

std::optional<std::uint16_t> parse_port(std::string_view value) {
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), port);
    if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return port;
}

Role choose_role(std::span<const std::string> args, std::string_view stem) {
    const bool asked = std::find(args.begin(), args.end(), std::string_view("--tecnico")) != args.end();
    return asked || stem.find("tecnico") != std::string_view::npos ? Role::Technician : Role::Client;
}

std::string client_server_url(std::span<const std::string> args, const char* servidor_env,
                              std::string_view built_in_url) {
    if (const auto url = option_value(args, "--servidor")) return std::string(*url);
    if (servidor_env && is_valid_utf8(servidor_env)) return servidor_env;
    return std::string(built_in_url);
}

TechnicianStart technician_options(std::span<const std::string> args) {
    TechnicianStart start;
    if (const auto port = option_value(args, "--porta"))
        start.port = parse_port(*port).value_or(kDefaultTechnicianPort);
    start.display_name = std::string(option_value(args, "--nome").value_or(kDefaultTechnicianName));
    return start;
}

std::string_view built_in_server_url() {
    return TARVO_DEFAULT_SERVER_URL;
}

Startup parse_startup(std::span<const std::string> args, std::string_view stem, const char* servidor_env) {
    if (choose_role(args, stem) == Role::Technician) return technician_options(args);
    return ClientStart{client_server_url(args, servidor_env, built_in_server_url())};
}

}  // namespace tarvo
