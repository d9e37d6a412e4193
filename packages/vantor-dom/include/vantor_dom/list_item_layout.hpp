// The marker of one list item: a single character or a text, drawn inside the item's first line
// or outside it with a text layout of its own.
#pragma once

#include <memory>
#include <string>
#include <variant>

#include "rich_text/text_layout.hpp"

namespace vantor_dom {

struct MarkerChar {
    char32_t value = 0;
};
struct MarkerString {
    std::string value;
};
using ListMarker = std::variant<MarkerChar, MarkerString>;

struct MarkerInside {};
struct MarkerOutside {
    std::unique_ptr<rich_text::TextLayout> layout;
};
using MarkerPosition = std::variant<MarkerInside, MarkerOutside>;

struct ListItemLayout {
    ListMarker marker;
    MarkerPosition position;

    ListItemLayout(ListMarker m, MarkerPosition p) : marker(std::move(m)), position(std::move(p)) {}
    // A copy owns a layout of its own.
    ListItemLayout(const ListItemLayout& other)
        : marker(other.marker), position(copy_position(other.position)) {}
    ListItemLayout& operator=(const ListItemLayout& other) {
        marker = other.marker;
        position = copy_position(other.position);
        return *this;
    }
    ListItemLayout(ListItemLayout&&) noexcept = default;
    ListItemLayout& operator=(ListItemLayout&&) noexcept = default;

    // "ListItemLayout - marker Char('•')" or "ListItemLayout - marker String(\"1. \")".
    std::string fmt_debug() const;

  private:
    static MarkerPosition copy_position(const MarkerPosition& p) {
        if (const auto* outside = std::get_if<MarkerOutside>(&p)) {
            return MarkerOutside{outside->layout ? std::make_unique<rich_text::TextLayout>(*outside->layout)
                                                 : nullptr};
        }
        return MarkerInside{};
    }
};

}  // namespace vantor_dom
