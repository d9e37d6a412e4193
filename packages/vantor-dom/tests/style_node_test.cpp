/*
 * Checks what the style engine learns about a document node through StyleNodeRef, and the style
 * rules that old HTML attributes stand for. The tests on classes, attributes, tree position and
 * state ask the node directly and need no recalculation. Those on hints and sibling positions go
 * through the cascade: build the page, recalculate, then compare computed values as text. After a
 * mutation the page has to be recalculated again before its values are read.
 */
#include <gtest/gtest.h>

#include "style_page.hpp"
#include "vantor_dom/style/presentational_hints.hpp"
#include "vantor_dom/style/style_node.hpp"

namespace vantor_dom {
namespace {

using css_engine::AttrOperator;
using css_engine::CaseSensitivity;
using css_engine::PseudoClass;
using testing::attr;
using testing::StylePage;

TEST(StyleNode, ClassesAttributesAndTheirTokens) {
    StylePage page;
    // The class value splits into a, b, a: spaces and tabs separate, runs of them give no empty
    // token, and the repeated a is kept. The title literal is in two pieces because a hex escape
    // takes every hex digit after it, so a b directly behind \xa0 would become part of the escape.
    NodeId e = page.add(page.body, "div",
                        {attr("class", "  a\tb  a "), attr("class", "late"), attr("lang", "en-US"),
                         Attribute{QualName{std::nullopt, "urn:x", "data-n"}, "\xc3\xa9-x"},
                         attr("title",
                              "a\xc2\xa0"
                              "b")});
    StyleNodeRef ref(page.doc.node(e));
    std::vector<std::string> tokens;
    ref.each_class([&](css_engine::Atom a) { tokens.emplace_back(a.text()); });
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_TRUE(ref.has_class("b", CaseSensitivity::CaseSensitive));
    EXPECT_FALSE(ref.has_class("late", CaseSensitivity::CaseSensitive));  // only the first attribute counts
    EXPECT_FALSE(ref.has_class("A", CaseSensitivity::CaseSensitive));
    EXPECT_TRUE(ref.has_class("A", CaseSensitivity::AsciiCaseInsensitive));

    // DashMatch accepts the whole value or a prefix followed by a hyphen: "en" fits "en-US", "eng"
    // does not. The prefix is measured in bytes, so for data-n the hyphen is looked for after the
    // two bytes of the first character.
    struct Case {
        const char* name;
        AttrOperator op;
        const char* value;
        bool matches;
    } cases[] = {
        {"lang", AttrOperator::DashMatch, "en", true},
        {"lang", AttrOperator::DashMatch, "en-US", true},
        {"lang", AttrOperator::DashMatch, "eng", false},
        {"lang", AttrOperator::Equals, "EN-US", false},         // values compare byte for byte
        {"data-n", AttrOperator::DashMatch, "\xc3\xa9", true},  // any namespace; two-byte prefix
        {"title", AttrOperator::Includes, "a", false},          // a no-break space separates nothing
        {"title", AttrOperator::Prefix, "a", true},
        {"title", AttrOperator::Suffix, "b", true},
        {"title", AttrOperator::Substring, "\xc2\xa0", true},
        {"missing", AttrOperator::Exists, "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ref.attr_matches(c.name, c.op, c.value), c.matches) << c.name << " " << c.value;
    }
}

TEST(StyleNode, TreeQuestions) {
    StylePage page;
    NodeId empty = page.add(page.body, "p");
    NodeId with_comment = page.add(page.body, "p");
    NodeId with_text = page.add(page.body, "p");
    NodeId wrapper = page.add(page.body, "div");
    NodeId nested_body = page.add(wrapper, "body");
    {
        auto m = page.doc.mutate();
        NodeId comment = m.create_comment_node();
        // Even a text node of length zero makes its parent non-empty, while first_element_child
        // passes over it.
        NodeId text = m.create_text_node("");
        NodeId one[] = {comment};
        m.append_children(with_comment, one);
        NodeId two[] = {text};
        m.append_children(with_text, two);
    }
    NodeId detached = page.doc.mutate().create_element(QualName::html("section"), {});
    NodeId detached_child = page.add(detached, "span");
    NodeId grandchild = page.add(detached_child, "b");
    auto ref = [&](NodeId id) { return StyleNodeRef(page.doc.node(id)); };

    EXPECT_TRUE(ref(empty).is_empty());
    EXPECT_FALSE(ref(with_comment).is_empty());
    EXPECT_FALSE(ref(with_text).is_empty());
    EXPECT_EQ(ref(with_text).first_element_child(), nullptr);
    EXPECT_TRUE(ref(page.html).is_root());
    EXPECT_FALSE(ref(page.body).is_root());
    // The expectations fit one rule: a node counts as root when it has no parent or its parent has
    // none. html sits under the parentless Document node and detached_child under the parentless
    // section, so both qualify; grandchild has two ancestors and does not.
    EXPECT_TRUE(ref(detached).is_root());
    EXPECT_TRUE(ref(detached_child).is_root());
    EXPECT_FALSE(ref(grandchild).is_root());
    EXPECT_EQ(ref(page.html).traversal_parent(), nullptr);  // the Document node is no element parent
    EXPECT_EQ(ref(with_comment).next_sibling_element()->id, with_text);
    EXPECT_EQ(ref(with_text).prev_sibling_element()->id, with_comment);
    EXPECT_EQ(ref(nested_body).traversal_parent()->id, wrapper);
    EXPECT_EQ(ref(page.body).local_name().text(), "body");
    NodeId text = page.doc.node(with_text).children.front();
    // The death test runs its statement in a child process, so the page stays usable for the next
    // line. There the same text node is asked for its id and gives an empty one instead of
    // aborting.
    EXPECT_DEATH(ref(text).local_name(), "Not an element");
    EXPECT_TRUE(ref(page.doc.node(with_text).children.front()).id().empty());
}

TEST(StyleNode, StatePseudoClasses) {
    StylePage page;
    NodeId link = page.add(page.body, "a", {attr("href", "")});
    NodeId anchor = page.add(page.body, "a");
    NodeId area = page.add(page.body, "area", {attr("href", "#")});
    NodeId box = page.add(page.body, "input", {attr("type", "checkbox")});
    NodeId fake = page.add(page.body, "div", {attr("checked", "")});
    NodeId button = page.add(page.body, "button", {attr("disabled", "")});
    NodeId div = page.add(page.body, "div", {attr("disabled", "")});
    // The checked state is read from the control's data, not from an attribute: this input has no
    // checked attribute and matches, while the div that has one does not.
    page.doc.node(box).expect_element_data().special_data = CheckboxData{true};
    page.doc.node(div).element_state |= element_state::kFocus | element_state::kFocusVisible;
    // Focused by a pointer: :focus without :focus-visible.
    NodeId pressed = page.add(page.body, "button");
    page.doc.node(pressed).element_state |= element_state::kFocus;

    // An empty href is enough for a link, but a missing one is not. The disabled attribute counts
    // on the button and not on the div, which is therefore neither Disabled nor Enabled.
    struct Case {
        NodeId node;
        PseudoClass pc;
        bool matches;
    } cases[] = {
        {link, PseudoClass::Link, true},        {link, PseudoClass::AnyLink, true},
        {link, PseudoClass::Visited, false},    {anchor, PseudoClass::Link, false},
        {area, PseudoClass::AnyLink, true},     {box, PseudoClass::Checked, true},
        {fake, PseudoClass::Checked, false},    {button, PseudoClass::Disabled, true},
        {button, PseudoClass::Enabled, false},  {div, PseudoClass::Disabled, false},
        {div, PseudoClass::Enabled, false},     {div, PseudoClass::Focus, true},
        {div, PseudoClass::FocusVisible, true}, {page.body, PseudoClass::FocusWithin, false},
        {pressed, PseudoClass::Focus, true},    {pressed, PseudoClass::FocusVisible, false},
        {div, PseudoClass::Required, false},    {div, PseudoClass::Defined, false},
        {div, PseudoClass::Lang, false},        {div, PseudoClass::PlaceholderShown, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StyleNodeRef(page.doc.node(c.node)).match_state_pseudo_class(c.pc), c.matches)
            << c.node << " " << static_cast<int>(c.pc);
    }
    // is_link asks something else than the Link pseudo-class: here the `a` without href counts and
    // the area with href does not, the reverse of the table.
    EXPECT_TRUE(StyleNodeRef(page.doc.node(anchor)).is_link());
    EXPECT_FALSE(StyleNodeRef(page.doc.node(area)).is_link());
}

TEST(StyleNode, PresentationalHints) {
    // Values are taken strictly: a capital letter, a leading space or a space before the unit
    // gives no hint. A bare number means pixels, so "50" becomes 50px. On a table a bare zero,
    // "-0" included, gives no hint, while "0px" does; on a td "0" becomes 0px. For rows without a
    // hint the property column is not read.
    struct Case {
        const char* element;
        const char* name;
        const char* value;
        const char* property;
        const char* expected;  // null: no hint
    } cases[] = {
        {"p", "align", "center", "text-align", "-webkit-center"},
        {"p", "align", "Center", "text-align", nullptr},
        {"p", "align", " center", "text-align", nullptr},
        {"td", "width", "50%", "width", "50%"},
        {"td", "width", "50", "width", "50px"},
        {"td", "width", "50px", "width", "50px"},
        {"td", "width", "50 px", "width", nullptr},
        {"td", "width", "50PX", "width", nullptr},
        {"td", "width", "auto", "width", nullptr},
        {"td", "width", "0", "width", "0px"},
        {"table", "width", "0", "width", nullptr},
        {"table", "width", "-0", "width", nullptr},
        {"table", "width", "0px", "width", "0px"},
        {"table", "height", "100", "height", "100px"},
        {"div", "width", "50", "width", nullptr},
        {"td", "height", "50", "height", nullptr},
        {"div", "bgcolor", "#fa0", "background-color", "rgb(255, 170, 0)"},
        {"div", "bgcolor", "#FFAA00", "background-color", "rgb(255, 170, 0)"},
        {"div", "bgcolor", "red", "background-color", nullptr},
        {"div", "bgcolor", "#ffaa0", "background-color", nullptr},
        {"div", "bgcolor", "#ffaa001", "background-color", nullptr},
        {"div", "bgcolor", "#ffag00", "background-color", nullptr},
        {"div", "hidden", "", "display", "none"},
    };
    for (const auto& c : cases) {
        StylePage page("td, table { display: block }");
        NodeId e = page.add(page.body, c.element, {attr(c.name, c.value)});
        std::vector<css_engine::DeclarationBlockRef> hints;
        // Called before any recalculation, which shows that hints come from the element and its
        // attributes and need no computed style.
        synthesize_presentational_hints(page.doc.node(e), hints);
        EXPECT_EQ(hints.size(), c.expected ? 1u : 0u) << c.element << " " << c.name << "=" << c.value;
        if (c.expected) {
            page.recalc();
            EXPECT_EQ(page.value(e, c.property), c.expected) << c.element << " " << c.name << "=" << c.value;
        }
    }
    // Each digit of the short form is doubled: f becomes ff, 255; a becomes aa, 170; 0 becomes 00,
    // 0.
    EXPECT_EQ(parse_legacy_hex_color("#fa0"), (LegacyColor{255, 170, 0}));
}

TEST(StyleNode, HintsCascadeBetweenUserAgentAndAuthorRules) {
    // The first sheet holds the user agent's rules and the second the author's. A hint beats the
    // first and loses to the second: hidden overrides the div rule's block, .shown overrides
    // hidden, and align="left" overrides text-align: right.
    StylePage page("div { display: block; text-align: right }", ".shown { display: block }");
    NodeId ua_only = page.add(page.body, "div", {attr("hidden", "")});
    NodeId authored = page.add(page.body, "div", {attr("hidden", ""), attr("class", "shown")});
    NodeId both = page.add(page.body, "div", {attr("align", "left"), attr("bgcolor", "#000")});
    page.recalc();
    EXPECT_EQ(page.value(ua_only, "display"), "none");
    EXPECT_EQ(page.value(authored, "display"), "block");
    EXPECT_EQ(page.value(both, "text-align"), "-webkit-left");
    EXPECT_EQ(page.value(both, "background-color"), "rgb(0, 0, 0)");

    // Changing a hint attribute restyles the element.
    page.doc.mutate().set_attribute(both, QualName::plain("bgcolor"), "#fff");
    page.recalc();
    EXPECT_EQ(page.value(both, "background-color"), "rgb(255, 255, 255)");
}

// Positions among siblings count elements only, from either end, and follow insertions and
// removals between recalculations.
TEST(StyleNode, SiblingPositionsCountElementsOnly) {
    StylePage page("",
                   "span:nth-child(2n+1) { margin-left: 1px }"
                   "span:nth-last-child(2) { margin-top: 1px }"
                   "span:only-child { margin-right: 1px }"
                   "span:first-child + span { padding-left: 1px }"
                   "span:last-child { padding-top: 1px }"
                   "i ~ span { padding-right: 1px }"
                   "span:nth-child(2 of .k) { padding-bottom: 1px }");
    NodeId list = page.add(page.body, "div");
    NodeId lone_parent = page.add(page.body, "div");
    NodeId lone = page.add(lone_parent, "span");
    page.text(lone_parent, "text is no sibling element");
    std::vector<NodeId> spans;
    // Puts a text node and a comment ahead of each span, so positions among nodes and among
    // elements differ. Span 3 is second from the end among elements but fourth from the end among
    // nodes.
    for (int i = 0; i < 5; ++i) {
        page.text(list, " ");
        {
            auto m = page.doc.mutate();
            NodeId comment = m.create_comment_node();
            NodeId one[] = {comment};
            m.append_children(list, one);
        }
        spans.push_back(page.add(list, "span", {attr("class", i % 2 ? "k" : "")}));
    }
    // Writes one digit per rule of the sheet, 1 where the rule applied. Each rule sets a property
    // of its own, so the order of this list fixes the meaning of the columns.
    auto values = [&](NodeId e) {
        std::string out;
        for (const char* p : {"margin-left", "margin-top", "margin-right", "padding-left", "padding-top",
                              "padding-right", "padding-bottom"}) {
            out += page.value(e, p) == "1px" ? '1' : '0';
        }
        return out;
    };
    page.recalc();
    // Columns: odd, second from the end, only child, second, last, after an i, second of .k.
    std::vector<std::string> want = {"1000000", "0001000", "1000000", "0100001", "1000100"};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(values(spans[i]), want[i]) << "span " << i;
    }
    // Alone among elements despite the text beside it, lone is at once odd, only and last child.
    EXPECT_EQ(values(lone), "1010100");

    // An element in front moves every position by one; the old positions are not kept.
    {
        auto m = page.doc.mutate();
        NodeId i = m.create_element(QualName::html("i"), {});
        NodeId one[] = {i};
        // The new element goes in behind the first text and comment, yet it is the first element
        // child.
        m.insert_nodes_before(spans[0], one);
    }
    page.recalc();
    // The spans now hold positions 2 to 6, so the odd ones are spans 1 and 3. Span 1 loses its
    // padding-left because the first child is no longer a span. Counting from the end is
    // unchanged, and span 3 stays second of .k since the i has no class.
    want = {"0000010", "1000010", "0000010", "1100011", "0000110"};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(values(spans[i]), want[i]) << "span " << i << " after the insertion";
    }
}

}  // namespace
}  // namespace vantor_dom
