/*
 * Forwards clipboard reads and writes straight to the window layer's clipboard functions.
 */
#include "grambly/ui_clipboard.hpp"

#include "zindle/window_functions.hpp"

namespace grambly {

std::optional<std::string> UiClipboard::get() {
    return zindle::clipboard_get();
}

void UiClipboard::set(std::string_view text) {
    zindle::clipboard_set(text);
}

}  // namespace grambly
