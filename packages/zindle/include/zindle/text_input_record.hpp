// Input-method text events. The window layer does not produce them yet; typed characters arrive
// through EventHandler::char_event instead.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace zindle {

struct TextInputEnabled {};
struct TextInputDisabled {};
struct TextInputPreedit {
    std::string text;
    std::optional<std::pair<std::size_t, std::size_t>> cursor;
};
struct TextInputCommit {
    std::string text;
};

using TextInputRecord = std::variant<TextInputEnabled, TextInputDisabled, TextInputPreedit, TextInputCommit>;

}  // namespace zindle
