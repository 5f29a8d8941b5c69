#include "utf8.hpp"

#include <cstdint>

namespace tarvo {

Utf8Step decode_utf8_at(std::string_view text, std::size_t pos) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data()) + pos;
    const std::size_t available = text.size() - pos;
    const std::uint8_t lead = p[0];
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t value = 0;
    // Bounds of the first continuation byte exclude overlong forms, surrogates and values past U+10FFFF.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= available) return {0, i, false};
        const std::uint8_t byte = p[i];
        const bool in_range = i == 1 ? (byte >= low && byte <= high) : (byte & 0xC0) == 0x80;
        if (!in_range) return {0, i, false};
        value = (value << 6) | (byte & 0x3F);
    }
    return {value, length, true};
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

namespace {

constexpr char32_t replacement_character = 0xFFFD;

}  // namespace

void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string utf8_encode(char32_t code_point) {
    std::string out;
    append_utf8(out, code_point);
    return out;
}

std::string to_utf8_lossy(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t pos = 0; pos < bytes.size();) {
        const Utf8Step step = decode_utf8_at(bytes, pos);
        if (step.valid) {
            out.append(bytes.substr(pos, step.length));
        } else {
            append_utf8(out, replacement_character);
        }
        pos += step.length;
    }
    return out;
}

std::vector<std::string> collect_arguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.push_back(to_utf8_lossy(argv[i]));
    return args;
}

std::u16string utf8_to_utf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        const char32_t cp = step.valid ? step.code_point : replacement_character;
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        pos += step.length;
    }
    return out;
}

namespace {

// One step of UTF-16 decoding: a code point and the units it took; nothing for an unpaired surrogate.
struct Utf16Step {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
};

Utf16Step decode_utf16_at(std::u16string_view units, std::size_t pos) {
    const char16_t unit = units[pos];
    if (unit < 0xD800 || unit > 0xDFFF) return {unit, 1, true};
    if (unit <= 0xDBFF && pos + 1 < units.size() && units[pos + 1] >= 0xDC00 && units[pos + 1] <= 0xDFFF) {
        const char32_t cp = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(units[pos + 1]) - 0xDC00);
        return {cp, 2, true};
    }
    return {};
}

}  // namespace

std::string utf16_to_utf8_lossy(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t pos = 0; pos < units.size();) {
        const Utf16Step step = decode_utf16_at(units, pos);
        append_utf8(out, step.valid ? step.code_point : replacement_character);
        pos += step.length;
    }
    return out;
}

bool is_valid_utf16(std::u16string_view units) {
    for (std::size_t pos = 0; pos < units.size();) {
        const Utf16Step step = decode_utf16_at(units, pos);
        if (!step.valid) return false;
        pos += step.length;
    }
    return true;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace tarvo
