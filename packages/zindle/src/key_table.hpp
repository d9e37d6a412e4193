// Key identity: hardware scan codes (set-1 make codes, plus 0x100 for extended keys) are the
// window layer's internal key identity; the platform translation produces them, and this table
// turns them into KeyCodes.
#pragma once

#include <cstdint>

#include "zindle/key_code.hpp"
#include "zindle/key_mods.hpp"

namespace zindle {

// Any code outside the table is KeyCode::Unknown. Only the low 9 bits are meaningful.
KeyCode scan_code_to_key_code(std::uint16_t scan_code);

// The modifiers as they are once the key event has happened: a modifier key being pressed counts
// as held, one being released as no longer held.
KeyMods mods_after_key(KeyMods before, KeyCode key, bool pressed);

}  // namespace zindle

#include <bitset>
#include <string_view>
#include <vector>

namespace zindle {

// Which keys are held, to tell an auto-repeated press from a first one.
class HeldKeys {
  public:
    // True when the key was already held: the press is a repeat.
    bool press(std::uint16_t scan_code) {
        const bool repeat = held_.test(scan_code & 0x1FF);
        held_.set(scan_code & 0x1FF);
        return repeat;
    }
    void release(std::uint16_t scan_code) { held_.reset(scan_code & 0x1FF); }
    // Keys released while the window lacks the focus send it no release.
    void clear() { held_.reset(); }

  private:
    std::bitset<0x200> held_;
};

// The characters a key press typed (its text as UTF-8), one per code point; none while Alt is
// held, since Alt combinations are commands rather than text. Invalid bytes become U+FFFD.
std::vector<std::uint32_t> typed_characters(std::string_view utf8, KeyMods mods);

}  // namespace zindle
