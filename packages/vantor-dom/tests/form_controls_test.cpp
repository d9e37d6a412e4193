// Form controls as boxes: the content size each kind of control measures, and the state box
// construction gives range inputs, checkboxes and placeholders.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "layout_support.hpp"

namespace vantor_dom::testing {
namespace {

class FormControls : public ::testing::Test {
  protected:
    // A skip raised in SetUp keeps the test body from running, so no size is measured with a
    // substitute font.
    void SetUp() override {
        if (!fixture_fonts_present()) {
            GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
        }
    }
};

// Every control stands alone in a block of a given width, without the sheet's padding, borders
// and margins, so its border box is the content size it measures. The font is 20 px with a normal
// line height: 24 px.
TEST_F(FormControls, ContentSizes) {
    struct Case {
        const char* name;
        T control;
        float space;        // width of the block around the control
        const char* style;  // the control's own declarations
        // Expected width and height of the border box in px.
        float width;
        float height;
    };
    // The id "c" ties the control to the sheet's #c rule and to the box looked up after layout, so
    // a control built without it would not be measured.
    auto input = [](std::vector<std::pair<std::string, std::string>> attrs) {
        attrs.emplace_back("id", "c");
        return el("input", std::move(attrs));
    };
    auto textarea = [](std::vector<std::pair<std::string, std::string>> attrs) {
        attrs.emplace_back("id", "c");
        return el("textarea", std::move(attrs));
    };
    // A textarea is 300 wide unless cols is set, then cols * font size * 0.6, here 10 * 20 * 0.6 =
    // 120. Its height is rows * line height, with 2 rows when the attribute is missing or does not
    // parse; a line height of 1.5 is 30 px. A text input takes the smaller of 300 and the space, a
    // range input the smaller of 160 and the space. A range input's height is the line height but
    // at least 20, so a 10 px line gives 20. A checkbox has a height only when both sides are
    // definite.
    const Case cases[] = {
        {"a textarea without attributes", textarea({}), 600, "", 300, 2 * 24},
        {"a textarea's cols at 20 px", textarea({{"cols", "10"}}), 600, "", 10 * 20 * 0.6f, 2 * 24},
        {"a textarea's rows", textarea({{"rows", "3"}}), 600, "", 300, 3 * 24},
        {"a textarea's rows that do not parse", textarea({{"rows", "abc"}}), 600, "", 300, 2 * 24},
        {"a textarea's line height from a number", textarea({{"rows", "2"}}), 600, "line-height: 1.5", 300,
         2 * 30},
        {"a text input under a wide space", input({}), 500, "", 300, 24},
        {"a text input under a narrow space", input({{"type", "text"}}), 200, "", 200, 24},
        {"a password input measures as text", input({{"type", "password"}}), 500, "", 300, 24},
        {"a range input", input({{"type", "range"}}), 500, "", 160, 24},
        {"a range input under a narrow space", input({{"type", "range"}}), 100, "", 100, 24},
        {"a range input is at least 20 high", input({{"type", "range"}}), 500, "line-height: 10px", 160, 20},
        {"a checkbox with one side measures 0", input({{"type", "checkbox"}}), 500,
         "width: 13px; height: auto", 13, 0},
        {"a checkbox with a percentage of no height", input({{"type", "checkbox"}}), 500,
         "width: 13px; height: 50%", 13, 0},
        {"a checkbox with both sides", input({{"type", "checkbox"}}), 500, "width: 13px; height: 20px", 13,
         20},
        {"an unsized checkbox", input({{"type", "checkbox"}}), 500, "width: auto; height: auto", 0, 0},
        {"a hidden input is no box", input({{"type", "hidden"}}), 500, "", 0, 0},
    };
    for (const Case& c : cases) {
        // The case's own declarations come last in the #c rule so that they win: the font
        // shorthand resets line-height, and a line-height placed before it would be lost. Doubled
        // braces are how fmt writes a literal brace. The rule sets display: block on the hidden
        // input as well, and it still measures 0 by 0.
        std::string sheet = fmt::format(
            "body {{ margin: 0 }} #c {{ padding: 0; border: 0; margin: 0; display: block; "
            "font: 20px 'DejaVu Sans'; {} }} #space {{ width: {}px }}",
            c.style, c.space);
        LayoutDoc d(sheet, {el("div", {{"id", "space"}}, {c.control})});
        d.resolve();
        // Index 2 is the width and index 3 the height.
        const auto box = d.box("c");
        EXPECT_FLOAT_EQ(box[2], c.width) << c.name;
        EXPECT_FLOAT_EQ(box[3], c.height) << c.name;
    }
}

TEST_F(FormControls, RangeValues) {
    struct Case {
        const char* name;
        // Attributes without type and id, which the loop adds.
        std::vector<std::pair<std::string, std::string>> attrs;
        double value;  // NaN: not a number
    };
    const double nan = std::nan("");
    // A min that is missing counts as 0, a max that is missing or does not parse as 100, and a
    // value that does not parse gives the midpoint, (0 + 10) / 2 = 5. Bounds in the wrong order
    // are swapped before clamping: 10 and 0 become 0 to 10, which lowers 20 to 10. Exponents are
    // read, so -1e1 is -10 and is raised to 5. A NaN min makes the midpoint (NaN + 40) / 2 NaN as
    // well, while a given value of 70 still ends at 40.
    const Case cases[] = {
        {"no attributes: the midpoint of 0 and 100", {}, 50},
        {"a value inside the range", {{"min", "0"}, {"max", "10"}, {"value", "7.5"}}, 7.5},
        {"min above max: the bounds swap and the value is lowered",
         {{"min", "10"}, {"max", "0"}, {"value", "20"}},
         10},
        {"a value below the lower bound is raised", {{"min", "5"}, {"max", "10"}, {"value", "-1e1"}}, 5},
        {"a value that is not a number: the midpoint", {{"min", "0"}, {"max", "10"}, {"value", "abc"}}, 5},
        {"blanks around a number do not parse", {{"min", "0"}, {"max", "10"}, {"value", " 3"}}, 5},
        {"an unparsable max is 100", {{"max", "many"}}, 50},
        {"a NaN min passes through the midpoint", {{"min", "NaN"}, {"max", "40"}}, nan},
        {"with a NaN min the max is both bounds", {{"min", "nan"}, {"max", "40"}, {"value", "70"}}, 40},
        {"an infinite max", {{"max", "Infinity"}, {"value", "1e300"}}, 1e300},
    };
    for (const Case& c : cases) {
        auto attrs = c.attrs;
        attrs.emplace_back("type", "range");
        attrs.emplace_back("id", "r");
        LayoutDoc d("", {el("input", attrs)});
        d.resolve();
        // The state exists once resolve() has built the boxes. get_if gives null when the node
        // holds another kind of state, and the ASSERT stops before the pointer is used.
        const auto* range = std::get_if<RangeData>(&d.doc.node(d.find("r")).element_data()->special_data);
        ASSERT_NE(range, nullptr) << c.name;
        // NaN is not equal to itself, so an equality check would fail even on the right result.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(range->value)) << c.name << ": " << range->value;
        } else {
            EXPECT_DOUBLE_EQ(range->value, c.value) << c.name;
        }
    }
}

// The state is made once: a later change of the attributes does not reach it through box
// construction.
TEST_F(FormControls, RangeAndCheckboxStateOutlivesReconstruction) {
    LayoutDoc d("", {el("input", {{"id", "r"}, {"type", "range"}, {"value", "20"}}),
                     el("input", {{"id", "k"}, {"type", "checkbox"}})});
    d.resolve();
    // The return type has to be a reference: with plain auto the lambda would return a copy, and
    // the writes below would not reach the node.
    auto data = [&](const char* id) -> auto& {
        return d.doc.node(d.find(id)).element_data()->special_data;
    };
    // Both values differ from what the attributes say (20 and unchecked), so state that was made
    // anew from them would be noticed.
    std::get<RangeData>(data("r")).value = 33;
    std::get<CheckboxData>(data("k")).checked = true;
    for (const char* id : {"r", "k"}) {
        // A changed display gives the next resolve() a reason to build the boxes again, while the
        // value and checked attributes stay as they were.
        d.doc.mutate().set_attribute(d.find(id), QualName::plain("style"), "display: block");
    }
    d.resolve();
    EXPECT_EQ(std::get<RangeData>(data("r")).value, 33);
    EXPECT_TRUE(std::get<CheckboxData>(data("k")).checked);
}

TEST_F(FormControls, CheckboxStartsCheckedWhenTheAttributeIsPresent) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> attrs;
        bool checked;
    };
    // The presence of the attribute decides, not its text, so "false" checks the box too. Radios
    // hold the same CheckboxData as checkboxes.
    const Case cases[] = {
        {"a checkbox", {{"type", "checkbox"}}, false},
        {"a checked checkbox", {{"type", "checkbox"}, {"checked", ""}}, true},
        {"checked=false still counts", {{"type", "checkbox"}, {"checked", "false"}}, true},
        {"a checked radio", {{"type", "radio"}, {"checked", "checked"}}, true},
        {"a radio", {{"type", "radio"}}, false},
    };
    for (const Case& c : cases) {
        auto attrs = c.attrs;
        attrs.emplace_back("id", "k");
        LayoutDoc d("", {el("input", attrs)});
        d.resolve();
        const auto* box = std::get_if<CheckboxData>(&d.doc.node(d.find("k")).element_data()->special_data);
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_EQ(box->checked, c.checked) << c.name;
    }
}

// Which elements get which state: the type is compared exactly, case included.
TEST_F(FormControls, KindOfStateByElementAndType) {
    enum class Kind { Text, Range, Checkbox, None };
    struct Case {
        const char* element;
        const char* type;  // nullptr: no attribute
        Kind kind;
    };
    // A missing type on an input means text, but an empty one does not: it gets no state, like
    // "Text" with a capital.
    const Case cases[] = {
        {"textarea", nullptr, Kind::Text},     {"input", nullptr, Kind::Text},
        {"input", "search", Kind::Text},       {"input", "week", Kind::Text},
        {"input", "range", Kind::Range},       {"input", "radio", Kind::Checkbox},
        {"input", "Text", Kind::None},         {"input", "", Kind::None},
        {"input", "submit", Kind::None},       {"input", "hidden", Kind::None},
        {"input", "checkbox", Kind::Checkbox},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> attrs{{"id", "x"}};
        // nullptr adds no attribute, while "" adds an empty one; the table expects different
        // results for the two.
        if (c.type) {
            attrs.emplace_back("type", c.type);
        }
        LayoutDoc d("", {el(c.element, attrs)});
        d.resolve();
        const auto& data = d.doc.node(d.find("x")).element_data()->special_data;
        // None covers whatever other alternative the node holds, so it does not prove that the
        // data is empty.
        Kind got = std::holds_alternative<TextInputSpecificData>(data) ? Kind::Text
                   : std::holds_alternative<RangeData>(data)           ? Kind::Range
                   : std::holds_alternative<CheckboxData>(data)        ? Kind::Checkbox
                                                                       : Kind::None;
        EXPECT_EQ(got, c.kind) << c.element << " type " << (c.type ? c.type : "(none)");
    }
}

TEST_F(FormControls, PlaceholderEditorFollowsTheAttribute) {
    LayoutDoc d("", {el("input", {{"id", "i"}, {"placeholder", "Search the archive"}, {"value", "v"}}),
                     el("textarea", {{"id", "t"}, {"placeholder", "Notes"}})});
    d.resolve();
    // Looks the node up on each call, so the checks after the second resolve() see the current
    // state. std::get throws if the control has no text state.
    auto state = [&](const char* id) -> TextInputData& {
        return *std::get<TextInputSpecificData>(d.doc.node(d.find(id)).element_data()->special_data).data;
    };
    ASSERT_TRUE(state("i").placeholder_editor);
    // The placeholder has an editor of its own beside the one for the value, and it is made even
    // though the value "v" is not empty.
    EXPECT_EQ(state("i").placeholder_editor->text(), "Search the archive");
    EXPECT_EQ(state("i").editor->text(), "v");
    ASSERT_TRUE(state("t").placeholder_editor);
    EXPECT_EQ(state("t").placeholder_editor->text(), "Notes");
    EXPECT_TRUE(state("t").is_multiline);

    // The two controls take the two ways an attribute can change: one gets a new text, the other
    // loses the attribute.
    d.doc.mutate().set_attribute(d.find("i"), QualName::plain("placeholder"), "Find");
    d.doc.mutate().clear_attribute(d.find("t"), QualName::plain("placeholder"));
    // Unlike a range's value, the placeholder does follow the attribute when the document is
    // resolved again: a new text replaces the old one, and a removed attribute removes the editor.
    d.resolve();
    ASSERT_TRUE(state("i").placeholder_editor);
    EXPECT_EQ(state("i").placeholder_editor->text(), "Find");
    EXPECT_FALSE(state("t").placeholder_editor);
}

}  // namespace
}  // namespace vantor_dom::testing
