// Window keys as the document's keyboard events. A fixed table, independent of the keyboard
// layout: character keys give their unshifted lower-case character whatever modifier is held
// (typed text reaches the document separately), and both keys of a modifier pair give the left
// key's code.
#pragma once

#include "dom_types/ui_event.hpp"
#include "zindle/key_code.hpp"
#include "zindle/key_mods.hpp"

namespace vantor_shell_zindle {

dom_types::Modifiers to_modifiers(zindle::KeyMods mods);

dom_types::KeyEventData map_window_key(zindle::KeyCode key, zindle::KeyMods mods, bool released, bool repeat);

}  // namespace vantor_shell_zindle
