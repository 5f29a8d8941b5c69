#pragma once

// The characters that the keyboard map already has on a key, as the keyboard stands now: typed on
// that key (with Shift when it sits on the shifted level), they need no borrowed key and no change
// of the map.

#include <X11/Xlib.h>

#include <functional>
#include <optional>
#include <unordered_map>

namespace tarvo::platform::xtest {

struct KeyOnMap {
    KeyCode keycode = 0;
    bool shift = false;
};

class KeymapKeys {
public:
    // Reads the map, the modifiers and the keys held down now. Keys held, and the keys for which
    // `excluded` is true, are not used.
    KeymapKeys(Display* display, const std::function<bool(KeyCode)>& excluded);

    std::optional<KeyOnMap> find(KeySym keysym) const;
    KeyCode shift_key() const { return shift_key_; }

private:
    std::unordered_map<KeySym, KeyOnMap> keys_;
    KeyCode shift_key_ = 0;
};

}  // namespace tarvo::platform::xtest
