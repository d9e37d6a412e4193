// The modifier keys held with a key or character, the key itself included.
#pragma once

namespace zindle {

struct KeyMods {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool logo = false;  // either Super/Windows key

    bool operator==(const KeyMods&) const = default;
};

}  // namespace zindle
