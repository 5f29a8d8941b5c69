#include "platform/gui_text.hpp"

#include "utf8.hpp"

namespace tarvo::platform {

std::string gui_text(std::string_view text) {
    struct Replacement {
        std::string from;
        std::string to;
    };
    static const std::array<Replacement, kWideGlyphs.size()> replacements = [] {
        std::array<Replacement, kWideGlyphs.size()> built;
        for (std::size_t i = 0; i < kWideGlyphs.size(); ++i)
            built[i] = {utf8_encode(kWideGlyphs[i].code_point), utf8_encode(kWideGlyphs[i].stand_in)};
        return built;
    }();
    // One pass: a long text costs its length, whatever it holds.
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Replacement* match = nullptr;
        if (static_cast<unsigned char>(text[at]) >= 0xF0)
            for (const Replacement& replacement : replacements)
                if (text.substr(at, replacement.from.size()) == replacement.from) match = &replacement;
        if (match) {
            out += match->to;
            at += match->from.size();
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

}  // namespace tarvo::platform
