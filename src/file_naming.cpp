#include "file_naming.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "shown_text.hpp"
#include "utf8.hpp"

namespace tarvo {
namespace {

constexpr std::string_view kFallbackName = "arquivo";
constexpr std::string_view kForbiddenAscii = "\"*/:<>?\\|";
constexpr int kMaxNumberedName = 9'999;
constexpr std::size_t kMaxRememberedNames = 1'024;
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

// Unicode space, line and paragraph separators (Zs, Zl, Zp) and the C0 white space; the table is
// fixed by the Unicode standard.
bool is_white_space(char32_t c) {
    switch (c) {
        case U'\t':
        case U'\n':
        case U'\r':
        case U'\f':
        case U' ':
        case U'\u00A0':
        case U'\u1680':
        case U'\u2028':
        case U'\u2029':
        case U'\u202F':
        case U'\u205F':
        case U'\u3000':
            return true;
        default:
            return c >= U'\u2000' && c <= U'\u200A';
    }
}

// Bytes of the leading and trailing Unicode white space of valid UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end) {
        const Utf8Step step = decode_utf8_at(text, begin);
        if (!is_white_space(step.code_point)) break;
        begin += step.length;
    }
    while (end > begin) {
        std::size_t last = end - 1;
        while (last > begin && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
        if (!is_white_space(decode_utf8_at(text, last).code_point)) break;
        end = last;
    }
    return text.substr(begin, end - begin);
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
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        // An invisible or reordering character could make the name read as another one.
        if ((step.valid && is_hidden_control(step.code_point)) ||
            (step.length == 1 && kForbiddenAscii.find(text[pos]) != std::string_view::npos)) {
            out.push_back('_');
        } else {
            out.append(text.substr(pos, step.length));
        }
        pos += step.length;
    }
    return out;
}

namespace {

// Windows opens a device, not a file, for these names in any folder and with any extension: data
// written there would be lost while the transfer reports success.
bool is_reserved_device_name(std::string_view name) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper(base);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" || upper == "CONIN$" ||
        upper == "CONOUT$") {
        return true;
    }
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    // A digit, or the superscripts one, two and three.
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

}  // namespace

std::string sanitize_file_name(std::string_view received) {
    // Names arrive as checked UTF-8; anything else gets replacement characters before it is parsed.
    const std::string valid = to_utf8_lossy(received);
    const std::string replaced = replace_forbidden_chars(last_file_name(valid));
    std::string_view name = trim_white_space(replaced);
    // Dots and white space go from the end together: "a.txt. . " ends as "a.txt".
    while (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
        name = trim_white_space(name);
    }
    if (name.empty()) return std::string(kFallbackName);
    if (is_reserved_device_name(name)) return "_" + std::string(name);
    return std::string(name);
}

namespace {

// Names are UTF-8 on every system; a plain std::string would be read in the ANSI code page on Windows.
std::filesystem::path utf8_path(std::string_view name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace

std::string numbered_name(std::string_view name, int n) {
    if (n == 0) return std::string(name);
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view ext = has_extension ? name.substr(dot) : std::string_view();
    return fmt::format("{} ({}){}", stem, n, ext);
}

std::optional<std::filesystem::path> unique_target_path(const std::filesystem::path& folder,
                                                        std::string_view name) {
    // The plain rule: no memory, and a path counts as claimed when nothing is there.
    return NameNumbering().claim(folder, name, [](const std::filesystem::path& path) {
        return exists_no_follow(path) ? ClaimOutcome::Taken : ClaimOutcome::Claimed;
    });
}

std::optional<std::filesystem::path> NameNumbering::claim(const std::filesystem::path& folder,
                                                          std::string_view name, const Claim& claim) {
    std::filesystem::path path = folder / utf8_path(name);
    switch (claim(path)) {
        case ClaimOutcome::Claimed:
            return path;
        case ClaimOutcome::Failed:
            return std::nullopt;
        case ClaimOutcome::Taken:
            break;
    }
    auto remembered = next_number_.find(path);
    const int first = remembered == next_number_.end() ? 1 : remembered->second;
    // From the remembered number to the last, then the numbers below it: each is tried once.
    for (int step = 0; step < kMaxNumberedName; ++step) {
        const int n = (first - 1 + step) % kMaxNumberedName + 1;
        std::filesystem::path candidate = folder / utf8_path(numbered_name(name, n));
        const ClaimOutcome outcome = claim(candidate);
        if (outcome == ClaimOutcome::Failed) return std::nullopt;
        if (outcome == ClaimOutcome::Taken) continue;
        // The peer chooses the names: the memory is only a hint, dropped when it grows large.
        if (remembered == next_number_.end() && next_number_.size() >= kMaxRememberedNames)
            next_number_.clear();
        next_number_.insert_or_assign(std::move(path), n % kMaxNumberedName + 1);
        return candidate;
    }
    return std::nullopt;
}

}  // namespace tarvo
