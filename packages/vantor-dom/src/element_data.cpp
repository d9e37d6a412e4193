/*
 * Keeps the values an element derives from its attributes (id, focusability, parsed inline style)
 * and defines what copying an element duplicates. The constructor derives the id and focusability,
 * but the style block is built only by flush_style_attribute. Nothing here recomputes these values
 * when attributes change, so the matching refresh, update or flush call has to follow. Copies may
 * share a style block until one of them edits it.
 */
#include "vantor_dom/element_data.hpp"

#include <charconv>
#include <limits>

namespace vantor_dom {

// Accepts one optional sign followed by digits only; empty text, a lone sign, spaces or trailing
// characters give nullopt.
std::optional<std::int32_t> parse_html_i32(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // The limit is one above the int32 maximum because the sign is not applied yet:
        // "-2147483648" reaches 2147483648 here and becomes the minimum once negated, while the
        // same digits unsigned fail the range test below. Stopping early also keeps a long digit
        // string from overflowing the 64-bit value.
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) {
            return std::nullopt;
        }
    }
    if (negative) {
        value = -value;
    }
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::optional<std::uint64_t> parse_html_u64(std::string_view text) {
    // std::from_chars does not accept a leading plus, so it is stripped first. A minus is left in
    // place and fails the digit check.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // With only digits left, this catches overflow: "18446744073709551616", one past the maximum,
    // gives nullopt instead of a wrapped value.
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

NodeSpecificData clone_specific_data(const NodeSpecificData& data) {
    return std::visit(
        [](const auto& value) -> NodeSpecificData {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, SubDocumentData>) {
                return NoSpecificData{};  // a hosted document is never duplicated
            } else if constexpr (std::is_same_v<T, ImageSpecificData>) {
                // Clones the image itself, since a unique_ptr cannot be copied; a null image stays
                // null.
                return ImageSpecificData{value.image ? std::make_unique<ImageData>(*value.image) : nullptr};
            } else if constexpr (std::is_same_v<T, TextInputSpecificData>) {
                // Allocates a new TextInputData, because copying the shared_ptr would leave both
                // elements editing the same object.
                return TextInputSpecificData{value.data ? std::make_shared<TextInputData>(*value.data)
                                                        : nullptr};
            } else {
                return value;
            }
        },
        data);
}

std::string specific_data_debug_name(const NodeSpecificData& data) {
    // Indexed by the variant's index(), so the order must match the alternatives of
    // NodeSpecificData; reorder or extend both together. The image names below depend on their
    // variant in the same way.
    static constexpr const char* kNames[] = {"SubDocument", "Stylesheet", "Image",         "Canvas",
                                             "TableRoot",   "TextInput",  "CheckboxInput", "RangeInput",
                                             "FileInput",   "None"};
    std::string name = std::string("NodeSpecificData::") + kNames[data.index()];
    if (const auto* image = std::get_if<ImageSpecificData>(&data)) {
        static constexpr const char* kImageKinds[] = {"Raster", "Svg", "None"};
        name += "(";
        name += image->image ? kImageKinds[image->image->index()] : "None";
        name += ")";
    }
    return name;
}

// local_atom reads the member name, not the moved-from parameter, so name must be declared before
// it in the class.
ElementData::ElementData(QualName name_in, std::vector<Attribute> attrs_in)
    : name(std::move(name_in)), local_atom(name.local), attrs{std::move(attrs_in)} {
    refresh_id();
    update_focussable();
}

// Sets id and id_atom together so they stay in step; without an id attribute, id is empty and
// id_atom is a default Atom.
void ElementData::refresh_id() {
    const auto* value = attrs.get("id");
    id = value ? std::optional<std::string>(*value) : std::nullopt;
    id_atom = value ? css_engine::Atom(*value) : css_engine::Atom();
}

// Special data goes through clone_specific_data and the text layout is duplicated, while
// style_attribute is copied as a pointer and stays shared until own_style_attribute splits it.
ElementData::ElementData(const ElementData& other)
    : name(other.name),
      id(other.id),
      local_atom(other.local_atom),
      id_atom(other.id_atom),
      attrs(other.attrs),
      is_focussable(other.is_focussable),
      style_attribute(other.style_attribute),
      special_data(clone_specific_data(other.special_data)),
      background_images(other.background_images),
      inline_layout_data(other.inline_layout_data
                             ? std::make_unique<rich_text::TextLayout>(*other.inline_layout_data)
                             : nullptr),
      list_item_data(other.list_item_data),
      template_contents(other.template_contents) {}

ElementData& ElementData::operator=(const ElementData& other) {
    if (this != &other) {
        // The full copy is made first, so an exception while copying leaves this element
        // unchanged.
        ElementData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The first matching rule wins: a hosted document, then disabled, then a valid tabindex, then the
// tag's default. So tabindex "-1" makes a button unfocusable, while "abc" fails to parse and falls
// through to the tag. The result also depends on special_data, so call this again after changing
// that.
void ElementData::update_focussable() {
    bool disabled = attrs.has("disabled");
    std::optional<std::int32_t> tabindex;
    if (const auto* text = attrs.get("tabindex")) {
        tabindex = parse_html_i32(*text);
    }
    if (std::holds_alternative<SubDocumentData>(special_data)) {
        is_focussable = true;
    } else if (disabled) {
        is_focussable = false;
    } else if (tabindex) {
        is_focussable = *tabindex >= 0;
    } else {
        const auto& local = name.local;
        is_focussable = local == "input" || local == "button" || local == "select" || local == "textarea" ||
                        local == "iframe" || local == "frame" ||
                        ((local == "a" || local == "area") && attrs.has("href"));
    }
}

void ElementData::flush_style_attribute(const std::shared_ptr<const std::string>& base_url) {
    const auto* text = attrs.get("style");
    if (!text) {
        style_attribute.reset();
        return;
    }
    // Installs a new block rather than editing the old one, so elements sharing the old block are
    // unaffected. Edits made through set_style_property are lost here unless the style attribute's
    // text also holds them.
    style_attribute = std::make_shared<css_engine::DeclarationBlock>(
        css_engine::parse_style_attribute(*text, css_engine::ParseContext{base_url}));
}

// Changes only the parsed block, not the style attribute's text. Parsing comes first, so a
// rejected value returns false without creating or splitting a block.
bool ElementData::set_style_property(std::string_view name, std::string_view value,
                                     const std::shared_ptr<const std::string>& base_url) {
    auto decls = css_engine::parse_property(name, value, css_engine::ParseContext{base_url});
    if (!decls) {
        return false;
    }
    own_style_attribute();
    style_attribute->extend(std::move(*decls));
    return true;
}

bool ElementData::remove_style_property(std::string_view name) {
    // Returning early avoids creating an empty block or copying a shared one when there is nothing
    // to remove.
    if (!style_attribute || !css_engine::is_known_property(name)) {
        return false;
    }
    own_style_attribute();
    return style_attribute->remove_property(name);
}

// Must run before any in-place edit of style_attribute; afterwards the pointer is non-null and
// this element is the block's sole owner.
void ElementData::own_style_attribute() {
    // A copy of an element shares its block; an edit must not reach the other element, which
    // nothing marks for restyling.
    if (!style_attribute) {
        style_attribute = std::make_shared<css_engine::DeclarationBlock>();
    } else if (style_attribute.use_count() > 1) {
        style_attribute = std::make_shared<css_engine::DeclarationBlock>(*style_attribute);
    }
}

bool ElementData::is_submit_button() const {
    if (name.local != "button") {
        return false;
    }
    if (const auto* type = attrs.get("type")) {
        return *type == "submit";
    }
    // Without a type attribute, a button counts as a submit button unless it carries command or
    // commandfor.
    return !attrs.has("command") && !attrs.has("commandfor");
}

}  // namespace vantor_dom
