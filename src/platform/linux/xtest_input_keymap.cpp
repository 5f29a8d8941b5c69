#include "platform/linux/xtest_input_keymap.hpp"

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>

namespace tarvo::platform::xtest {

namespace {

struct FreeKeyboard {
    void operator()(XkbDescPtr desc) const { XkbFreeKeyboard(desc, 0, True); }
};

}  // namespace

KeymapKeys::KeymapKeys(Display* display, const std::function<bool(KeyCode)>& excluded) {
    const std::unique_ptr<XkbDescRec, FreeKeyboard> desc(
        XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd));
    XkbStateRec state{};
    if (!desc || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return;
    char down[32] = {};
    XQueryKeymap(display, down);
    shift_key_ = XKeysymToKeycode(display, XK_Shift_L);
    // What each key gives in the current state (locks and held modifiers included), and then with
    // Shift added; the unshifted level wins over a shifted one elsewhere.
    const struct {
        unsigned mods;
        bool shift;
    } levels[] = {{state.mods, false}, {static_cast<unsigned>(state.mods | ShiftMask), true}};
    for (const auto& level : levels) {
        if (level.shift && (shift_key_ == 0 || (state.mods & ShiftMask))) continue;
        for (int code = desc->min_key_code; code <= desc->max_key_code; ++code) {
            const auto keycode = static_cast<KeyCode>(code);
            if ((down[code / 8] >> (code % 8)) & 1 || excluded(keycode)) continue;
            unsigned consumed = 0;
            KeySym keysym = NoSymbol;
            if (!XkbTranslateKeyCode(desc.get(), keycode, XkbBuildCoreState(level.mods, state.group),
                                     &consumed, &keysym) ||
                keysym == NoSymbol) {
                continue;
            }
            keys_.try_emplace(keysym, KeyOnMap{keycode, level.shift});
        }
    }
}

std::optional<KeyOnMap> KeymapKeys::find(KeySym keysym) const {
    const auto found = keys_.find(keysym);
    if (found == keys_.end()) return std::nullopt;
    return found->second;
}

}  // namespace tarvo::platform::xtest
