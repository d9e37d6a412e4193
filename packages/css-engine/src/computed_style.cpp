/*
 * Looks up custom properties, compares whole styles, builds default and anonymous-box styles,
 * resolves one background layer and turns a display value into text. The functions do not call one
 * another; what they share is the grouped layout of ComputedStyle, whose custom properties sit
 * behind a pointer that may be null.
 */
#include "css_engine/computed_style.hpp"

namespace css_engine {

// Null means either no map or no such name. Otherwise the result points into the map, so it is
// usable only while that map lives and keeps the entry.
const ComponentValues* ComputedStyle::custom_property(std::string_view name) const {
    if (!custom)
        return nullptr;
    auto it = custom->find(name);
    return it == custom->end() ? nullptr : &it->second;
}

bool operator==(const ComputedStyle& a, const ComputedStyle& b) {
    // Identical pointers skip the deep comparison. A null map and an empty map count as different.
    bool custom_equal = a.custom == b.custom || (a.custom && b.custom && *a.custom == *b.custom);
    return a.font == b.font && a.text == b.text && a.ui == b.ui && a.box == b.box && a.margin == b.margin &&
           a.padding == b.padding && a.border == b.border && a.outline == b.outline &&
           a.background == b.background && a.flex == b.flex && a.effects == b.effects &&
           a.content == b.content && a.grid == b.grid && a.misc == b.misc && a.animation == b.animation &&
           custom_equal;
}

const ComputedStyleRef& initial_style() {
    // Built once, on the first call; later calls return a reference to the same pointer.
    static const ComputedStyleRef s = std::make_shared<const ComputedStyle>();
    return s;
}

ComputedStyleRef anonymous_box_style(const ComputedStyle& container) {
    // Groups not assigned below, such as margin and border, keep their default values.
    auto s = std::make_shared<ComputedStyle>();
    s->font = container.font;
    s->text = container.text;
    s->ui = container.ui;
    s->custom = container.custom;
    BoxGroup& b = s->box.mut();
    b.display = Display::block();
    b.original_display = Display::block();
    return s;
}

BackgroundLayer BackgroundGroup::layer(std::size_t i) const {
    // Shorter lists repeat: with three images and two sizes, layer 2 takes size 2 % 2 = 0. The
    // lists must not be empty, and i must be below images.size() because images do not wrap.
    auto pick = [i](const auto& list) { return list[i % list.size()]; };
    BackgroundLayer l;
    l.image = images[i];
    l.clip = pick(clip);
    l.origin = pick(origin);
    l.size = pick(size);
    l.position_x = pick(position_x);
    l.position_y = pick(position_y);
    auto r = pick(repeat);
    l.repeat_x = r.first;
    l.repeat_y = r.second;
    return l;
}

std::string serialize_display(const Display& d) {
    using I = DisplayInside;
    using O = DisplayOutside;
    // These values have a single keyword, so outside and list_item are ignored.
    switch (d.inside) {
        case I::None:
            return "none";
        case I::Contents:
            return "contents";
        case I::TableRowGroup:
            return "table-row-group";
        case I::TableColumn:
            return "table-column";
        case I::TableColumnGroup:
            return "table-column-group";
        case I::TableHeaderGroup:
            return "table-header-group";
        case I::TableFooterGroup:
            return "table-footer-group";
        case I::TableRow:
            return "table-row";
        case I::TableCell:
            return "table-cell";
        case I::TableCaption:
            return "table-caption";
        default:
            break;
    }
    bool inl = d.outside == O::Inline;
    std::string out;
    switch (d.inside) {
        case I::Flow:
            out = inl ? "inline" : "block";
            break;
        case I::FlowRoot:
            out = inl ? "inline-block" : "flow-root";
            break;
        case I::Flex:
            out = inl ? "inline-flex" : "flex";
            break;
        case I::Grid:
            out = inl ? "inline-grid" : "grid";
            break;
        case I::Table:
            out = inl ? "inline-table" : "table";
            break;
        default:
            out = "block";
            break;
    }
    if (d.list_item) {
        if (d.inside == I::Flow)
            return inl ? "inline list-item" : "list-item";
        // An inline FlowRoot list item gives "inline flow-root list-item"; the keyword already in
        // out is not used.
        return (inl ? "inline " : "") + std::string(d.inside == I::FlowRoot ? "flow-root" : "flow") +
               " list-item";
    }
    return out;
}

}  // namespace css_engine
