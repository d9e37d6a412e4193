/*
 * Checks selectors from text to match result. Selector strings go through parse_selector_list, and
 * the parsed list is then tested for having a value, read for its specificity, or run against an
 * element of a small TestTree with any_matches. An+B expressions are parsed and compared on their
 * own. The closing test takes the longer path: a whole sheet is parsed, handed to a Stylist, and
 * the order numbers of the blocks it returns are compared. MatchingTest builds its tree in SetUp,
 * so a state bit set in one test does not reach the next.
 */
#include <gtest/gtest.h>

#include "css_engine/selector.hpp"
#include "css_engine/stylesheet.hpp"
#include "css_engine/stylist.hpp"
#include "test_tree.hpp"

namespace css_engine {
namespace {

using testing::TestTree;

// Reads the first selector of the list only. On a parse failure it returns 0, which could pass for
// a real specificity, so the expectation inside is what reports the bad text.
std::uint32_t spec(const char* text) {
    auto list = parse_selector_list(text);
    EXPECT_TRUE(list.has_value()) << text;
    return list ? list->selectors.at(0).specificity : 0;
}

TEST(Selectors, SpecificityFollowsTheStandard) {
    // Functional pseudo-classes differ in what they add. :not(), :is() and :has() count as their
    // most specific argument, and :where() counts as nothing. :nth-child() with "of" counts itself
    // plus the largest argument: for ".a, #b" that is (0,1,0) + (1,0,0) = (1,1,0). The one-colon
    // :before counts as a pseudo-element, the same as ::before.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"*", make_specificity(0, 0, 0)},
        {"li", make_specificity(0, 0, 1)},
        {"ul li", make_specificity(0, 0, 2)},
        {"ul ol+li", make_specificity(0, 0, 3)},
        {"h1 + *[rel=up]", make_specificity(0, 1, 1)},
        {"ul ol li.red", make_specificity(0, 1, 3)},
        {"li.red.level", make_specificity(0, 2, 1)},
        {"#x34y", make_specificity(1, 0, 0)},
        {"#s12:not(FOO)", make_specificity(1, 0, 1)},
        {".foo :is(.bar, #baz)", make_specificity(1, 1, 0)},
        {":where(#a, .b) p", make_specificity(0, 0, 1)},
        {"button.channel-option.active", make_specificity(0, 2, 1)},
        {"button:hover", make_specificity(0, 1, 1)},
        {"button.secondary:hover", make_specificity(0, 2, 1)},
        {"p::before", make_specificity(0, 0, 2)},
        {"p:before", make_specificity(0, 0, 2)},
        {":nth-child(2n+1 of .a, #b)", make_specificity(1, 1, 0)},
        {":only-child", make_specificity(0, 1, 0)},
        {":has(> img)", make_specificity(0, 0, 1)},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(spec(text), expected) << text;
    }
}

TEST(Selectors, InvalidSelectorsAreRejected) {
    // A failing part rejects the whole list, so "a," fails although "a" is fine. A leading
    // combinator is refused here too; only a relative context such as :has(> img) accepts one.
    const char* bad[] = {"",
                         "a,",
                         ",a",
                         "a >",
                         "> a",
                         "a..b",
                         "#1a",
                         "::before::after",
                         "p::before span",
                         ":nosuch",
                         "::nosuch",
                         "[a=]",
                         "[=a]",
                         "[a~b]",
                         "[a=b x]",
                         ":not()",
                         ":nth-child(n+)",
                         ":nth-child(3 n)",
                         ":nth-child(+ 2n)",
                         "a{",
                         "a|"};
    for (const char* text : bad) {
        EXPECT_FALSE(parse_selector_list(text).has_value()) << text;
    }
    // :is() and :where() forgive bad arguments.
    EXPECT_TRUE(parse_selector_list(":is(.a, :nosuch)").has_value());
    // A pseudo-element is not valid inside :is(), so the only argument is dropped. The selector
    // still parses, with nothing left in it to match.
    EXPECT_TRUE(parse_selector_list(":is(::before)").has_value());
    // Namespace prefixes are accepted by syntax alone; the call passes no prefix declarations.
    EXPECT_TRUE(parse_selector_list("svg|rect, *|*, |a").has_value());
}

TEST(Selectors, AnPlusB) {
    // An expected nullopt means the text must be refused.
    struct Case {
        const char* text;
        std::optional<AnB> expected;
    };
    // Space is allowed around the sign before B, so "n- 2" gives A=1, B=-2. It is not allowed
    // between a leading sign and n, which is why "+ n" fails. "2n + -1" fails because it has two
    // signs.
    const Case cases[] = {
        {"odd", AnB{2, 1}},       {"even", AnB{2, 0}},       {"5", AnB{0, 5}},        {"-5", AnB{0, -5}},
        {"n", AnB{1, 0}},         {"-n", AnB{-1, 0}},        {"+n", AnB{1, 0}},       {"2n", AnB{2, 0}},
        {"2n+1", AnB{2, 1}},      {"2n-1", AnB{2, -1}},      {"2n + 1", AnB{2, 1}},   {"2n - 1", AnB{2, -1}},
        {"-n+3", AnB{-1, 3}},     {"n- 2", AnB{1, -2}},      {"-n-2", AnB{-1, -2}},   {"3N+2", AnB{3, 2}},
        {"+ n", std::nullopt},    {"2n + -1", std::nullopt}, {"2.5n", std::nullopt},  {"n 2", std::nullopt},
        {"2n+1.5", std::nullopt}, {"", std::nullopt},        {"odd 1", std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = parse_anb(parse_component_values(c.text));
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // With n = 0, 1, 2 the formula -n+3 yields 3, 2, 1. Index 4 would need n = -1, and n may not
    // be negative.
    AnB first_three{-1, 3};
    EXPECT_TRUE(first_three.matches(1));
    EXPECT_TRUE(first_three.matches(3));
    EXPECT_FALSE(first_three.matches(4));
}

class MatchingTest : public ::testing::Test {
  protected:
    // <html><body><main class="launcher" id="m"><p class="a b">..</p><p/><span lang="en-US"/>
    //   <button disabled/><a href="x"/><a/></main></body></html>
    void SetUp() override {
        // Parent 0 means no parent, which is what makes html the root for :root.
        html = t.add(0, "html");
        body = t.add(html, "body");
        main = t.add(body, "main", {{"class", "launcher"}, {"id", "m"}});
        // The double space checks that an empty word between classes is skipped. The data-x value
        // holds a hyphen and a space so that one attribute can serve the word, dash, prefix,
        // suffix and substring operators.
        p1 = t.add(main, "p", {{"class", "a  b"}, {"data-x", "foo-bar baz"}});
        // The text flag is the only thing that keeps p1 from being :empty, since neither p has
        // child elements.
        t.node(p1).has_text = true;
        p2 = t.add(main, "p");
        span = t.add(main, "span", {{"lang", "en-US"}});
        button = t.add(main, "button", {{"disabled", ""}});
        link = t.add(main, "a", {{"href", "x"}});
        anchor = t.add(main, "a");
    }
    // True when at least one selector of the list matches. A parse failure also returns false,
    // which would satisfy an EXPECT_FALSE, so the expectation here is needed to expose a mistyped
    // selector.
    bool m(const char* selector, ElementId e) {
        auto list = parse_selector_list(selector);
        EXPECT_TRUE(list.has_value()) << selector;
        return list && list->any_matches(t, e);
    }
    TestTree t;
    ElementId html, body, main, p1, p2, span, button, link, anchor;
};

TEST_F(MatchingTest, SimpleAndCompound) {
    EXPECT_TRUE(m("*", p1));
    EXPECT_TRUE(m("P", p1));  // type selectors are case-insensitive for HTML
    EXPECT_TRUE(m(".a.b", p1));
    EXPECT_FALSE(m(".a.c", p1));
    EXPECT_TRUE(m("#m.launcher", main));
    // Ids compare exactly, unlike the type selector above.
    EXPECT_FALSE(m("#M", main));
    EXPECT_TRUE(m("html, body", body));
}

TEST_F(MatchingTest, Attributes) {
    EXPECT_TRUE(m("[data-x]", p1));
    EXPECT_TRUE(m("[data-x~=baz]", p1));
    // The words are "foo-bar" and "baz", and ~= compares whole words.
    EXPECT_FALSE(m("[data-x~=foo]", p1));
    EXPECT_TRUE(m("[data-x|=foo]", p1));
    EXPECT_TRUE(m("[data-x^=foo]", p1));
    EXPECT_TRUE(m("[data-x$=baz]", p1));
    EXPECT_TRUE(m("[data-x*='-bar']", p1));
    // An empty value matches nothing with ^=, even though every string starts with the empty
    // string.
    EXPECT_FALSE(m("[data-x^='']", p1));
    EXPECT_TRUE(m("[lang|=en]", span));
    EXPECT_TRUE(m("[disabled]", button));
}

TEST_F(MatchingTest, Combinators) {
    EXPECT_TRUE(m("html p", p1));
    EXPECT_TRUE(m("main > p", p1));
    EXPECT_FALSE(m("body > p", p1));
    EXPECT_TRUE(m("p + p", p2));
    EXPECT_FALSE(m("p + p", p1));
    EXPECT_TRUE(m("p ~ button", button));
    EXPECT_FALSE(m("button ~ p", p1));
    // Both p1 and p2 are children of main that come before span, so either one satisfies the
    // middle of the chain.
    EXPECT_TRUE(m("body main.launcher > p ~ span", span));
}

TEST_F(MatchingTest, StructuralPseudoClasses) {
    EXPECT_TRUE(m(":root", html));
    EXPECT_FALSE(m(":root", body));
    EXPECT_FALSE(m("p:empty", p1));  // it has text
    EXPECT_TRUE(m("p:empty", p2));
    EXPECT_TRUE(m(":first-child", p1));
    EXPECT_TRUE(m(":last-child", anchor));
    EXPECT_TRUE(m("body:only-child", body));
    EXPECT_TRUE(m("p:nth-child(2)", p2));
    // main has six element children. Counting back from anchor, link is the second.
    EXPECT_TRUE(m(":nth-last-child(2)", link));
    EXPECT_TRUE(m("p:first-of-type", p1));
    EXPECT_TRUE(m("p:last-of-type", p2));
    EXPECT_TRUE(m("span:only-of-type", span));
    EXPECT_TRUE(m("a:nth-of-type(2)", anchor));
    EXPECT_TRUE(m("a:nth-last-of-type(2)", link));
    EXPECT_TRUE(m(":nth-child(odd of p, a)", link));  // p, p, a, a: the third of them
    EXPECT_FALSE(m(":nth-child(odd of p, a)", anchor));
    // span fails the "p, a" filter, so it has no position in the filtered count at all.
    EXPECT_FALSE(m(":nth-child(odd of p, a)", span));
}

TEST_F(MatchingTest, LogicalPseudoClasses) {
    EXPECT_TRUE(m(":is(p, span).a", p1));
    EXPECT_TRUE(m(":where(main) > :not(.a, span)", p2));
    EXPECT_FALSE(m(":not(p)", p1));
    EXPECT_TRUE(m("main:has(> span)", main));
    EXPECT_TRUE(m("body:has(.b)", body));
    EXPECT_FALSE(m("body:has(> p)", body));
    // The relative selector starts from the subject: p1 is directly followed by p2. For span
    // below, both p elements come before it, so ~ p finds none.
    EXPECT_TRUE(m("p:has(+ p)", p1));
    EXPECT_TRUE(m("p:has(~ a)", p2));
    EXPECT_FALSE(m("span:has(~ p)", span));
}

TEST_F(MatchingTest, StatePseudoClassesComeFromTheDocument) {
    EXPECT_TRUE(m("button:disabled", button));
    EXPECT_FALSE(m("button:enabled", button));
    EXPECT_FALSE(m("button:hover", button));
    // Matching reads the state at each call, so the same selector that failed above now succeeds
    // without any other update.
    t.node(button).state |= element_state::kHover;
    EXPECT_TRUE(m("button:hover", button));
    EXPECT_TRUE(m("main :hover", button));
    EXPECT_TRUE(m("a:link", link));
    EXPECT_FALSE(m("a:link", anchor));
    EXPECT_FALSE(m("a:visited", link));
    // The tree gives a p no state bits when it is added, so :defined does not hold for it.
    EXPECT_TRUE(m(":not(:defined)", p1));
}

TEST(Selectors, DeepNestingIsRefused) {
    std::string s;
    for (int i = 0; i < 100; ++i)
        s += ":is(";
    s += "a";
    for (int i = 0; i < 100; ++i)
        s += ")";
    auto list = parse_selector_list(s);
    // Forgiving lists drop the too-deep argument: nothing matches, nothing crashes.
    TestTree t;
    // The assertion accepts either outcome, a refused list or a parsed list that matches nothing.
    ElementId a = t.add(0, "a");
    EXPECT_FALSE(list && list->any_matches(t, a));
}

// Rules whose subject is an :is() or :where() are looked up through their arguments' ids,
// classes, types and attribute names, and rules keyed by an attribute through its name; each must
// still reach every element it matches, once.
TEST(Selectors, RulesEndingInIsOrWhereReachWhatTheirArgumentsMatch) {
    Stylist stylist;
    stylist.append_sheet(
        parse_stylesheet(":is(td, th) { color: red }"                  // 0
                         ":where(.a, #b) { color: red }"               // 1
                         ":is(:is(p, .q), tr span) { color: red }"     // 2
                         ":is(p, [data-x]) { color: red }"             // 3
                         "div:is(td, td), :is(td, td) { color: red }"  // 4
                         "[dir=rtl]:not(.a) { color: red }"));         // 5
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId tr = t.add(root, "tr");
    // The list is built from top to bottom, so the elements join the tree in the order shown. The
    // numbers are rule positions in the sheet. The td matches rule 4 through its second selector,
    // and gets it once although td is named twice there. A span matches rule 2 only below a tr, so
    // the one under root gets nothing.
    const std::pair<ElementId, std::vector<std::uint32_t>> cases[] = {
        {t.add(tr, "td"), {0, 4}},
        {t.add(tr, "th"), {0}},
        {t.add(root, "div", {{"class", "x a"}}), {1}},
        {t.add(root, "div", {{"id", "b"}}), {1}},
        {t.add(root, "p"), {2, 3}},
        {t.add(root, "div", {{"class", "q"}}), {2}},
        {t.add(tr, "span"), {2}},
        {t.add(root, "span"), {}},
        {t.add(root, "div", {{"data-x", ""}}), {3}},
        {t.add(root, "div"), {}},
        {t.add(root, "div", {{"dir", "rtl"}}), {5}},
        {t.add(root, "div", {{"dir", "ltr"}}), {}},
        {t.add(root, "div", {{"dir", "rtl"}, {"class", "a"}}), {1}},
    };
    for (const auto& [e, orders] : cases) {
        std::vector<std::uint32_t> got;
        for (const MatchedBlock& m : stylist.match(t, e))
            got.push_back(m.order);
        // Comparing whole vectors makes a missing, repeated or misordered rule fail.
        EXPECT_EQ(got, orders) << t.node(e).name << " " << e;
    }
}

}  // namespace
}  // namespace css_engine
