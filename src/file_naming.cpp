#include "file_naming.hpp"

#include <glib.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "utf8.hpp"

namespace tarvo {
namespace {

constexpr std::string_view kFallbackName = "arquivo";
constexpr std::string_view kForbiddenAscii = "\"*/:<>?\\|";
constexpr int kMaxNumberedName = 9'999;
// Linux takes at most 255 bytes per name; room is left for the longest " (9999)".
constexpr std::size_t kMaxNameBytes = 255 - 7;
// An extension longer than this is part of what gets shortened.
constexpr std::size_t kMaxKeptExtensionBytes = 32;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::vector<std::string_view> split_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The path without its Windows prefix: a drive ("C:") or, after two leading separators, the server and
// share of a UNC path (which also covers the "\\?\" and "\\.\" forms).
std::vector<std::string_view> components_after_prefix(std::string_view path) {
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        auto parts = split_components(path.substr(2));
        parts.erase(parts.begin(), parts.begin() + std::min<std::size_t>(2, parts.size()));
        return parts;
    }
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') path.remove_prefix(2);
    return split_components(path);
}

std::string_view last_file_name(std::string_view received) {
    auto parts = components_after_prefix(received);
    std::erase(parts, std::string_view("."));
    if (parts.empty() || parts.back() == "..") return {};
    return parts.back();
}

// Bytes of the leading and trailing Unicode white space of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
    while (end > begin) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last || !g_unichar_isspace(g_utf8_get_char(last))) break;
        end = last;
    }
    return {begin, static_cast<std::size_t>(end - begin)};
}

bool exists_no_follow(const std::filesystem::path& path) {
    std::error_code error;
    // A link counts as taken even when it dangles: creating through it would write elsewhere.
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found &&
           !error;
}

}  // namespace

std::string fit_file_name_length(std::string_view name) {
    if (name.size() <= kMaxNameBytes) return std::string(name);
    const std::size_t dot = name.rfind('.');
    const bool keep_extension =
        dot != std::string_view::npos && dot != 0 && name.size() - dot <= kMaxKeptExtensionBytes;
    const std::string_view ext = keep_extension ? name.substr(dot) : std::string_view();
    const std::string_view stem = keep_extension ? name.substr(0, dot) : name;
    return std::string(utf8_prefix(stem, kMaxNameBytes - ext.size())) + std::string(ext);
}

std::string replace_forbidden_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F are the two-byte sequences C2 80..C2 9F.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80) {
            out.push_back('_');
            ++i;
        } else if (byte < 0x20 || byte == 0x7F || kForbiddenAscii.find(text[i]) != std::string_view::npos) {
            out.push_back('_');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string sanitize_file_name(std::string_view received) {
    // Names arrive as checked UTF-8; anything else gets replacement characters before it is parsed.
    std::string valid(received);
    if (!is_valid_utf8(valid)) {
        gchar* repaired = g_utf8_make_valid(received.data(), static_cast<gssize>(received.size()));
        valid = repaired;
        g_free(repaired);
    }
    const std::string replaced = replace_forbidden_chars(last_file_name(valid));
    std::string_view name = trim_white_space(replaced);
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);
    return name.empty() ? std::string(kFallbackName) : std::string(name);
}

std::optional<std::filesystem::path> unique_target_path(const std::filesystem::path& folder,
                                                        std::string_view name) {
    std::filesystem::path path = folder / name;
    if (!exists_no_follow(path)) return path;
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view ext = has_extension ? name.substr(dot) : std::string_view();
    for (int n = 1; n <= kMaxNumberedName; ++n) {
        path = folder / fmt::format("{} ({}){}", stem, n, ext);
        if (!exists_no_follow(path)) return path;
    }
    return std::nullopt;
}

std::optional<CreatedFile> create_unique_file(const std::filesystem::path& folder,
                                              std::string_view received_name) {
    const std::string name = fit_file_name_length(sanitize_file_name(received_name));
    // Each lost race takes a name that the next search skips, so the names run out before the attempts.
    for (int attempt = 0; attempt <= kMaxNumberedName + 1; ++attempt) {
        auto path = unique_target_path(folder, name);
        if (!path) return std::nullopt;
        if (auto file = OutputFile::create_new(*path)) return CreatedFile{std::move(*path), std::move(*file)};
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tarvo
