#include "client/session/consent_file.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/known_folders.hpp"
#include "utf8.hpp"

namespace tarvo::client {
namespace {

bool is_unicode_space(char32_t c) {
    static constexpr std::array<char32_t, 9> kOthers = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                        0x2029, 0x202F, 0x205F, 0x3000};
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A)) return true;
    for (char32_t other : kOthers)
        if (c == other) return true;
    return false;
}

// Decodes the code point that starts at `pos` of valid UTF-8; returns it and its length.
std::pair<char32_t, std::size_t> code_point_at(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    return {c, length};
}

// Unicode white space off both ends of valid UTF-8.
std::string_view trim_space(std::string_view text) {
    while (!text.empty()) {
        auto [c, length] = code_point_at(text, 0);
        if (!is_unicode_space(c)) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_unicode_space(code_point_at(text, start).first)) break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// Decimal u64 with an optional single leading plus sign, nothing else.
std::optional<std::uint64_t> parse_seconds(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The next line of `rest` without its line feed (and a carriage return just before it).
std::optional<std::string_view> next_line(std::string_view& rest) {
    if (rest.empty()) return std::nullopt;
    auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::filesystem::path> consent_file_path() {
    auto base = platform::local_app_data_folder();
    if (base.empty()) return std::nullopt;
    return base / "Tarvo" / "consentimento.txt";
}

std::uint64_t unix_now_secs() {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

ConsentCheck evaluate_consent(std::string_view file_text, std::string_view server_url, std::uint64_t now) {
    if (!is_valid_utf8(file_text)) return {};
    auto url_line = next_line(file_text);
    if (!url_line || *url_line != server_url) return {};
    auto time_line = next_line(file_text);
    if (!time_line) return {};
    auto granted_at = parse_seconds(trim_space(*time_line));
    if (!granted_at || now < *granted_at) return {};
    const std::uint64_t elapsed = now - *granted_at;
    if (elapsed >= kConsentValiditySecs) return {};
    return {true, kConsentValiditySecs - elapsed};
}

ConsentCheck check_consent(std::string_view server_url) {
    auto path = consent_file_path();
    if (!path) return {};
    auto text = read_whole_file(*path);
    if (!text) return {};
    return evaluate_consent(*text, server_url, unix_now_secs());
}

void save_consent(std::string_view server_url) {
    auto path = consent_file_path();
    if (!path) return;
    std::error_code ignored;
    std::filesystem::create_directories(path->parent_path(), ignored);
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out << fmt::format("{}\n{}\n", server_url, unix_now_secs());
}

void forget_consent() {
    auto path = consent_file_path();
    if (!path) return;
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
}

}  // namespace tarvo::client
