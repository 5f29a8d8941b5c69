#include "client/window/client_window_layout.hpp"

#include <algorithm>

namespace tarvo::client {

int scale_for_dpi(int v, unsigned dpi) {
    const long long effective = std::max(dpi, 96u);
    return static_cast<int>(static_cast<long long>(v) * effective / 96);
}

ClientWindowLayout client_window_layout(unsigned dpi) {
    const auto s = [dpi](int v) { return scale_for_dpi(v, dpi); };
    const auto rect = [&](int x, int y, int w, int h) { return LayoutRect{s(x), s(y), s(w), s(h)}; };
    const LayoutFont text{s(15), 400};
    const LayoutFont small{s(13), 400};
    const LayoutFont id{s(34), 700};
    const LayoutFont button{s(14), 400};
    using enum LayoutControlKind;
    return ClientWindowLayout{
        s(380),
        s(250),
        {{
            {ClientControl::Heading, Label, rect(20, 18, 340, 22), text, kTextRgb},
            {ClientControl::IdLabel, Label, rect(20, 42, 340, 48), id, kIdTextRgb},
            {ClientControl::Instruction, Label, rect(20, 92, 340, 20), small, kTextRgb},
            {ClientControl::StatusLabel, Label, rect(20, 126, 340, 40), text, kTextRgb},
            {ClientControl::SendButton, Button, rect(20, 186, 200, 36), button, kTextRgb},
            {ClientControl::EndButton, Button, rect(230, 186, 130, 36), button, kTextRgb},
        }},
    };
}

ClientWindowLayout grown_for_status(const ClientWindowLayout& layout, int status_height) {
    ClientWindowLayout grown = layout;
    for (const LayoutControl& status : layout.controls) {
        if (status.control != ClientControl::StatusLabel) continue;
        const int extra = std::max(0, status_height - status.rect.height);
        const int bottom = status.rect.y + status.rect.height;
        for (LayoutControl& control : grown.controls) {
            if (control.control == ClientControl::StatusLabel)
                control.rect.height += extra;
            else if (control.rect.y >= bottom)
                control.rect.y += extra;
        }
        grown.client_height += extra;
    }
    return grown;
}

}  // namespace tarvo::client
