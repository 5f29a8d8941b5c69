#include "shown_text.hpp"

#include "utf8.hpp"

namespace tarvo {

bool is_hidden_control(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0x061C || c == 0x180E || c == 0xFEFF) return true;
    if (c >= 0x200B && c <= 0x200F) return true;  // zero-width space, (non-)joiner, LRM, RLM
    if (c >= 0x2028 && c <= 0x202E) return true;  // separators, embeddings and overrides
    if (c >= 0x2060 && c <= 0x206F) return true;  // word joiner, isolates, deprecated formats
    if (c >= 0xFFF9 && c <= 0xFFFB) return true;  // interlinear annotation
    return c >= 0xE0000 && c <= 0xE007F;          // tags
}

std::string one_line_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Step step = decode_utf8_at(text, pos);
        if (!step.valid) {
            shown += "\uFFFD";
        } else if (is_hidden_control(step.code_point)) {
            shown += ' ';
        } else {
            shown.append(text.substr(pos, step.length));
        }
        pos += step.length;
    }
    return shown;
}

}  // namespace tarvo
