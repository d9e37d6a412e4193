/*
 * Builds the state that text fields, range inputs and checkboxes keep in their element's special
 * data. The attributes give the starting value only: once the data is of the control's own kind,
 * later calls leave the value alone, so an edit is not overwritten, while data of another kind is
 * replaced. For ranges and checkboxes a later call ends there. A text field goes on each time to
 * restyle its editor and to rebuild its placeholder from it.
 */
#include "form_control_data.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "vantor_dom/layout/text_style.hpp"

namespace vantor_dom::layout {

namespace {

// A decimal floating-point number with nothing around it; the words inf, infinity and nan in any
// case are numbers too.
std::optional<double> parse_f64(const std::string* text) {
    if (!text || text->empty()) {
        return std::nullopt;
    }
    const std::string& t = *text;
    // strtod would skip leading spaces, so they are refused first.
    if (std::isspace(static_cast<unsigned char>(t.front())) != 0) {
        return std::nullopt;
    }
    // strtod also reads hexadecimal, and would take "0x10" as 16.
    bool hex = t.find("0x") != std::string::npos || t.find("0X") != std::string::npos;
    if (hex) {
        return std::nullopt;
    }
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Anything left over refuses the text as a whole, as in "5px".
    if (end != t.c_str() + t.size()) {
        return std::nullopt;
    }
    return v;
}

}  // namespace

void create_text_input_data(BaseDocument& doc, NodeId id, bool textarea) {
    Node& n = doc.node(id);
    const css_engine::ComputedStyle* style = n.primary_styles();
    rich_text::TextStyle text_style = style ? text_style_from_computed(*style, id) : default_text_style();
    ElementData& element = n.expect_element_data();
    std::optional<std::string> placeholder;
    if (const std::string* p = element.attr("placeholder")) {
        placeholder = *p;
    }
    if (!std::holds_alternative<TextInputSpecificData>(element.special_data)) {
        auto data = std::make_shared<TextInputData>(textarea);
        const std::string* value = element.attr("value");
        data->editor->set_text(value ? *value : std::string());
        element.special_data = TextInputSpecificData{std::move(data)};
    }
    TextInputData& input = *std::get<TextInputSpecificData>(element.special_data).data;
    rich_text::PlainEditor& editor = *input.editor;
    // The editor works in device pixels: scale 2 at zoom 1.5 gives 3.
    editor.set_scale(doc.viewport().scale * doc.viewport().zoom);
    editor.set_width(std::nullopt);
    editor.set_style(text_style);
    {
        // The enclosing braces release the font lock before the placeholder branch takes it again.
        auto fonts = doc.font_context().lock();
        if (editor.is_layout_dirty()) {
            editor.refresh_layout(*fonts, doc.layout_context());
        }
        const std::string* type = textarea ? nullptr : element.attr("type");
        input.relayout_datetime(type ? date_time_kind_of(*type) : std::nullopt, *fonts, doc.layout_context());
    }
    if (placeholder) {
        // Copied only now, so that the placeholder takes over the editor's new scale and style and
        // just its text differs.
        auto copy = std::make_unique<rich_text::PlainEditor>(editor);
        copy->set_text(*placeholder);
        auto fonts = doc.font_context().lock();
        if (copy->is_layout_dirty()) {
            copy->refresh_layout(*fonts, doc.layout_context());
        }
        input.placeholder_editor = std::move(copy);
    } else {
        // A placeholder whose attribute is gone must not linger.
        input.placeholder_editor.reset();
    }
}

void create_range_input_data(BaseDocument& doc, NodeId id) {
    ElementData& element = doc.node(id).expect_element_data();
    if (std::holds_alternative<RangeData>(element.special_data)) {
        return;
    }
    // "nan" reads as a number here; only text that does not read at all takes the default.
    double min = parse_f64(element.attr("min")).value_or(0);
    double max = parse_f64(element.attr("max")).value_or(100);
    // Without a readable value the middle is taken: 10 and 30 give 20.
    double value = parse_f64(element.attr("value")).value_or((min + max) / 2);
    // Bounds given in reverse are put in order, so min 100 and max 0 hold a value of 150 to 100.
    // If one bound is NaN, the other serves as both.
    double low = std::isnan(min) ? max : std::isnan(max) ? min : std::min(min, max);
    double high = std::isnan(min) ? max : std::isnan(max) ? min : std::max(min, max);
    if (value < low) {
        value = low;
    }
    if (value > high) {
        value = high;
    }
    element.special_data = RangeData{value};
}

void create_checkbox_data(BaseDocument& doc, NodeId id) {
    ElementData& element = doc.node(id).expect_element_data();
    if (std::holds_alternative<CheckboxData>(element.special_data)) {
        return;
    }
    // Presence alone counts: checked="false" is checked too.
    element.special_data = CheckboxData{element.has_attr("checked")};
}

}  // namespace vantor_dom::layout
