#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

// The clipboard service held by the native display state. Texts are UTF-8. Failures are not
// errors: a handler writes its diagnostic line and answers absent or false.
class ClipboardHandler {
  public:
    virtual ~ClipboardHandler() = default;
    virtual std::optional<std::string> get() = 0;
    // True when the text was stored.
    virtual bool set(std::string_view text) = 0;
};

}  // namespace zindle
