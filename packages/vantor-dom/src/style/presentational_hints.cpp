/*
 * Translates legacy HTML attributes into CSS declaration blocks. synthesize_presentational_hints
 * goes through an element's attributes, checks the tag where the attribute is tied to certain
 * elements, parses the value with the strict helpers here and passes CSS text to the engine's
 * property parser through add_hint. A value refused at any step gives no hint, and the remaining
 * attributes are still handled. Blocks are appended to the caller's list in attribute order.
 */
#include "vantor_dom/style/presentational_hints.hpp"

#include <charconv>

#include <fmt/format.h>

#include "css_engine/declaration.hpp"
#include "vantor_dom/node.hpp"

namespace vantor_dom {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// An optional sign, digits with an optional fraction, an optional exponent; nothing else, not
// even spaces.
std::optional<float> parse_number(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "+" are
    // refused below.
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponent = 0;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++exponent;
        }
        if (exponent == 0) {
            return std::nullopt;
        }
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // The digit count above has ruled out empty text, so front() is valid.
    if (text.front() == '+') {
        text.remove_prefix(1);  // from_chars takes no plus sign
    }
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;  // out of range for a float
    }
    return value;
}

// A parsed size attribute: "50%" sets percent, "50" sets bare, and "50px" sets neither.
struct Dimension {
    float value = 0;
    bool percent = false;
    bool bare = false;  // a number without unit
};

std::optional<Dimension> parse_dimension(std::string_view text) {
    if (text.size() >= 2 && text.ends_with("px")) {
        auto number = parse_number(text.substr(0, text.size() - 2));
        return number ? std::optional<Dimension>(Dimension{*number, false, false}) : std::nullopt;
    }
    if (text.ends_with("%")) {
        auto number = parse_number(text.substr(0, text.size() - 1));
        return number ? std::optional<Dimension>(Dimension{*number, true, false}) : std::nullopt;
    }
    // Anything that is not a plain number, such as "10em" or "10 px", has reached a parse_number
    // call that refuses it.
    auto number = parse_number(text);
    return number ? std::optional<Dimension>(Dimension{*number, false, true}) : std::nullopt;
}

void add_hint(std::string_view property, const std::string& value,
              std::vector<css_engine::DeclarationBlockRef>& out) {
    // A value the property's grammar refuses (a negative width) gives no hint.
    if (auto decls = css_engine::parse_property(property, value)) {
        out.push_back(std::make_shared<const css_engine::DeclarationBlock>(std::move(*decls)));
    }
}

bool named_one_of(std::string_view local, std::initializer_list<std::string_view> names) {
    for (auto name : names) {
        if (local == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Lists the names synthesize_presentational_hints reacts to, whatever the element; a branch added
// there needs its name here too.
bool is_presentational_hint_attribute(std::string_view local) {
    return named_one_of(local, {"align", "width", "height", "bgcolor", "hidden"});
}

std::optional<LegacyColor> parse_legacy_hex_color(std::string_view text) {
    if ((text.size() != 4 && text.size() != 7) || text.front() != '#') {
        return std::nullopt;
    }
    int digits[6] = {};
    // Starts after the '#'. The length check above caps this at six digits, which is what the
    // array holds.
    for (std::size_t i = 1; i < text.size(); ++i) {
        digits[i - 1] = hex_digit(text[i]);
        if (digits[i - 1] < 0) {
            return std::nullopt;
        }
    }
    // Six digits pair up as high * 16 + low. A short form repeats its digit, which is the same as
    // times 17: "#f80" gives 15 * 17 = 255, 8 * 17 = 136 and 0.
    auto channel = [&](int i) {
        return static_cast<std::uint8_t>(text.size() == 7 ? digits[2 * i] * 16 + digits[2 * i + 1]
                                                          : digits[i] * 17);
    };
    return LegacyColor{channel(0), channel(1), channel(2)};
}

void synthesize_presentational_hints(const Node& node, std::vector<css_engine::DeclarationBlockRef>& out) {
    const ElementData* element = node.element_data();
    if (!element) {
        return;
    }
    const std::string& local = element->name.local;
    for (const auto& attr : element->attrs.inner) {
        const std::string& name = attr.name.local;
        const std::string& value = attr.value;
        if (name == "align") {
            // The comparison is exact, so only these lowercase words reach the CSS text: "center"
            // becomes "-webkit-center".
            if (value == "left" || value == "center" || value == "right") {
                add_hint("text-align", "-webkit-" + value, out);
            }
        } else if (name == "width" && named_one_of(local, {"td", "th", "hr", "tr", "col", "table"})) {
            auto d = parse_dimension(value);
            // A bare "0" on a table gives no hint, while "0px" and "0%" do.
            if (d && !(d->bare && d->value == 0 && local == "table")) {
                // Bare numbers count as pixels: "50" and "50px" both give 50px.
                add_hint("width", d->percent ? fmt::format("{}%", d->value) : fmt::format("{}px", d->value),
                         out);
            }
        } else if (name == "height" && named_one_of(local, {"table", "thead", "tbody", "tfoot"})) {
            if (auto d = parse_dimension(value)) {
                add_hint("height", d->percent ? fmt::format("{}%", d->value) : fmt::format("{}px", d->value),
                         out);
            }
        } else if (name == "bgcolor") {
            if (auto c = parse_legacy_hex_color(value)) {
                add_hint("background-color", fmt::format("rgb({}, {}, {})", c->red, c->green, c->blue), out);
            }
        } else if (name == "hidden") {
            // The attribute's presence decides; its value is not looked at.
            add_hint("display", "none", out);
        }
    }
}

}  // namespace vantor_dom
