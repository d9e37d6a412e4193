// The marker each list-style-type gives a list item at an index, and the pass that numbers a
// list's items.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "layout/list_markers.hpp"
#include "layout_support.hpp"

namespace vantor_dom::testing {
namespace {

// Checks list markers in two ways: by asking layout::build_list_marker for one item at a given
// index, and by running layout::update_list_markers over a list and reading what it stored on the
// items. Each test builds a LayoutDoc and resolves it before either call, since the marker follows
// from the item's computed style. shown() turns a marker into text, so the expectations compare
// plain strings. The fixture skips where the fonts that LayoutDoc registers are missing.
class ListMarkers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fixture_fonts_present()) {
            GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
        }
    }
};

// What a marker reads as: the character's code point in hex, or the string in quotes.
std::string shown(const std::optional<ListItemLayout>& item) {
    if (!item) {
        return "none";
    }
    // The two kinds read differently, so a marker of the wrong kind fails a test even where it
    // would look the same on the page.
    if (const auto* c = std::get_if<MarkerChar>(&item->marker)) {
        return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c->value));
    }
    return "\"" + std::get<MarkerString>(item->marker).value + "\"";
}

TEST_F(ListMarkers, EveryListStyleType) {
    struct Case {
        const char* type;
        std::uint64_t index;
        const char* marker;
    };
    // The index is zero-based, so decimal at 41 reads 42. Letters have no zero digit: indices 0 to
    // 25 take one letter and the next 26 * 26 = 676 take two, so 701 is still zz and 702 starts
    // aaa. A quoted type is the whole marker, with no number or suffix.
    const Case cases[] = {
        {"none", 0, "none"},
        {"disc", 0, "U+2022"},
        {"circle", 3, "U+25E6"},
        {"square", 0, "U+25AA"},
        {"decimal", 0, "\"1. \""},
        {"decimal", 41, "\"42. \""},
        {"lower-alpha", 0, "\"a. \""},
        {"lower-alpha", 25, "\"z. \""},
        {"lower-alpha", 26, "\"aa. \""},
        {"lower-alpha", 27, "\"ab. \""},
        {"lower-alpha", 701, "\"zz. \""},
        {"lower-alpha", 702, "\"aaa. \""},
        {"upper-alpha", 0, "\"A. \""},
        {"upper-alpha", 27, "\"AB. \""},
        {"disclosure-open", 0, "U+25BE"},
        {"disclosure-closed", 0, "U+25B8"},
        // Every other counter style falls back to a white square.
        {"lower-roman", 0, "U+25A1"},
        {"upper-roman", 4, "U+25A1"},
        {"georgian", 0, "U+25A1"},
        {"symbols(cyclic '*')", 0, "U+2022"},
        {"'-> '", 5, "\"-> \""},
    };
    std::vector<T> items;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        items.push_back(
            el("li",
               {{"id", fmt::format("i{}", i)},
                {"style", fmt::format("list-style-type: {}; list-style-position: inside", cases[i].type)}},
               {tx("item")}));
    }
    LayoutDoc d("", {el("ul", {}, std::move(items))});
    d.resolve();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The index comes from the case, not from the item's place in the shared list.
        std::optional<ListItemLayout> item =
            layout::build_list_marker(d.doc, d.find(fmt::format("i{}", i)), c.index);
        EXPECT_EQ(shown(item), c.marker) << c.type << " at " << c.index;
        // The "none" case has no item, so it has no position to check.
        if (item) {
            EXPECT_TRUE(std::holds_alternative<MarkerInside>(item->position)) << c.type;
        }
    }
}

// Lists themselves get no marker, even when they are list items; nor does anything that is not a
// list item.
TEST_F(ListMarkers, OnlyListItemsThatAreNotListsGetOne) {
    // The usual roles are swapped: the li is no list item and the div is one, so the tag name
    // alone cannot decide.
    LayoutDoc d("#ul, #ol, #div { display: list-item } #li { display: block }",
                {el("ul", {{"id", "ul"}}, {el("li", {{"id", "li"}})}), el("ol", {{"id", "ol"}}),
                 el("div", {{"id", "div"}})});
    d.resolve();
    for (const char* id : {"ul", "ol", "li"}) {
        EXPECT_EQ(shown(layout::build_list_marker(d.doc, d.find(id), 0)), "none") << id;
    }
    // No rule sets a list-style-type on the div, so it shows the initial value, disc.
    EXPECT_EQ(shown(layout::build_list_marker(d.doc, d.find("div"), 0)), "U+2022");
}

TEST_F(ListMarkers, OutsideMarkersCarryTheirLaidOutText) {
    // No rule sets list-style-position, whose initial value is outside. One item has a character
    // marker and the other a string, so both kinds must bring a layout.
    LayoutDoc d("body { font: 16px 'DejaVu Sans' } #d { list-style-type: decimal }",
                {el("ul", {}, {el("li", {{"id", "disc"}}, {tx("a")}), el("li", {{"id", "d"}}, {tx("b")})})});
    d.resolve();
    for (const char* id : {"disc", "d"}) {
        std::optional<ListItemLayout> item = layout::build_list_marker(d.doc, d.find(id), 0);
        ASSERT_TRUE(item) << id;
        const auto* outside = std::get_if<MarkerOutside>(&item->position);
        ASSERT_NE(outside, nullptr) << id;
        EXPECT_NE(outside->layout, nullptr) << id;
    }
}

// The pass numbers only the list items, in reverse for a reversed list, and drops the marker of
// an item that stopped being one.
TEST_F(ListMarkers, ThePassCountsListItemsOnly) {
    LayoutDoc d("li { list-style-type: decimal; list-style-position: inside } .plain { display: block }",
                {el("ol", {{"id", "ol"}},
                    {el("li", {{"id", "a"}}), el("div", {{"id", "gap"}}), el("li", {{"id", "b"}}),
                     el("li", {{"id", "c"}})})});
    d.resolve();
    auto marker = [&](const char* id) {
        const auto& data = d.doc.node(d.find(id)).element_data()->list_item_data;
        return shown(data);
    };
    for (bool reversed : {false, true}) {
        // The counter is passed by reference and grows by one for each li, from 4 to 7. Forwards,
        // a, b and c get indices 4, 5 and 6; reversed, c gets 4 and a gets 6, while b in the
        // middle reads 6 both times.
        std::uint64_t counter = 4;
        layout::update_list_markers(d.doc, counter, reversed, d.find("ol"));
        EXPECT_EQ(counter, 7u);
        EXPECT_EQ(marker("a"), reversed ? "\"7. \"" : "\"5. \"");
        EXPECT_EQ(marker("b"), "\"6. \"");
        EXPECT_EQ(marker("c"), reversed ? "\"5. \"" : "\"7. \"");
        EXPECT_EQ(marker("gap"), "none");
    }
    // The class gives b display: block, which reaches its computed style only with the resolve
    // below.
    d.doc.mutate().set_attribute(d.find("b"), QualName::plain("class"), "plain");
    d.resolve();
    std::uint64_t counter = 0;
    layout::update_list_markers(d.doc, counter, false, d.find("ol"));
    EXPECT_EQ(counter, 2u);
    EXPECT_EQ(marker("b"), "none");
    EXPECT_EQ(marker("c"), "\"2. \"");
}

}  // namespace
}  // namespace vantor_dom::testing
