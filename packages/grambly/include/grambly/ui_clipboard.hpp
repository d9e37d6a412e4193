// The clipboard as the UI toolkit sees it: the window layer's clipboard text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grambly {

struct UiClipboard {
    std::optional<std::string> get();
    void set(std::string_view text);
};

}  // namespace grambly
