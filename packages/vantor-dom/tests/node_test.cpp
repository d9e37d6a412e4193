/*
 * Checks how a BaseDocument stores its nodes and what it starts out with, and the data derived for
 * elements: state bits, focusability, submit behaviour and descriptions. Most tests build a fresh
 * document from offline_config, create nodes through it and look them up again by NodeId, since
 * the id is the handle that the create calls return. Others build Attributes or ElementData
 * directly, with no document. Engine preferences and the document id counter are shared across
 * documents, so the construction test depends on its order of statements. The last test covers the
 * borrow handles that guard access to a shared document.
 */
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "css_engine/preferences.hpp"
#include "offline_config.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/mutator.hpp"

namespace vantor_dom {
namespace {

// Uses a plain name, while the element names in these tests come from QualName::html.
Attribute attr(std::string name, std::string value) {
    return Attribute{QualName::plain(std::move(name)), std::move(value)};
}

// Seven comments take ids 1 to 7. Freeing 6 and then 5 makes the next two creations return 5 and
// then 6, last in first out; with no vacancy left, the third extends the table with 8. Slots 0 to
// 8 make the final size 9.
TEST(NodeTable, LastFreedIdIsReusedFirst) {
    BaseDocument doc{offline_config()};
    std::vector<NodeId> ids;
    for (int i = 0; i < 7; ++i) {
        ids.push_back(doc.create_comment_node());
    }
    ASSERT_EQ(ids[4], 5u);  // 0 is the Document node
    doc.remove_node(6);
    doc.remove_node(5);
    EXPECT_EQ(doc.create_comment_node(), 5u);
    EXPECT_EQ(doc.create_comment_node(), 6u);
    EXPECT_EQ(doc.create_comment_node(), 8u);
    EXPECT_EQ(doc.nodes().size(), 9u);
}

// The suite name ends in DeathTest so that GoogleTest runs it before ordinary suites. Each
// EXPECT_DEATH statement runs in a child process, so the document here survives for the next
// check.
TEST(NodeTableDeathTest, VacantIdStopsWithInvalidKey) {
    BaseDocument doc{offline_config()};
    NodeId id = doc.create_comment_node();
    doc.remove_node(id);
    EXPECT_DEATH(doc.node(id), "invalid key");
    EXPECT_DEATH(doc.node(999), "invalid key");
    // Removing a vacant id is harmless and yields null, whereas looking one up through node() ends
    // the process.
    EXPECT_EQ(doc.remove_node(id), nullptr);
}

// The presence of the disabled attribute decides the state, as its value here is empty. The listed
// form controls get 0x10 with it and 0x08 without it; a div gets 0 even when it carries the
// attribute.
TEST(Node, InitialElementStateOfFormControls) {
    BaseDocument doc{offline_config()};
    struct Case {
        const char* name;
        bool disabled;
        std::uint64_t state;
    } cases[] = {{"input", true, 0x10},  {"input", false, 0x08},    {"button", false, 0x08},
                 {"select", true, 0x10}, {"textarea", false, 0x08}, {"div", true, 0}};
    for (const auto& c : cases) {
        std::vector<Attribute> attrs;
        if (c.disabled) {
            attrs.push_back(attr("disabled", ""));
        }
        NodeId id = doc.create_element_node(QualName::html(c.name), attrs);
        EXPECT_EQ(doc.node(id).element_state, c.state) << c.name;
    }
}

// set compares the whole qualified name, so the second plain "x" overwrites slot 0 and keeps its
// position, while "x" in the namespace urn:other is appended as a third entry. get("x") goes by
// local name and returns the first match, which is why it still yields "3" and not "4".
TEST(Attributes, SetReplacesInPlaceOrAppendsAndLookupFindsFirst) {
    Attributes a;
    a.set(QualName::plain("x"), "1");
    a.set(QualName::plain("y"), "2");
    a.set(QualName::plain("x"), "3");
    // ASSERT stops the test here, before the indexing below could run past the end.
    ASSERT_EQ(a.inner.size(), 2u);
    EXPECT_EQ(a.inner[0].value, "3");
    QualName other_ns{std::nullopt, "urn:other", "x"};
    a.set(other_ns, "4");
    ASSERT_EQ(a.inner.size(), 3u);
    EXPECT_EQ(*a.get("x"), "3");

    // With a repeated attribute, the cached id comes from the first occurrence.
    ElementData element(QualName::html("div"), {attr("id", "first"), attr("id", "second")});
    EXPECT_EQ(element.id, "first");
}

// The cases fix an order of precedence: disabled beats tabindex, and a valid tabindex beats the
// element's default, so -1 takes an input out. A tabindex must parse as a whole: "+1" counts, but
// a trailing space, a lone minus or a number beyond 32 bits is ignored, and the div falls back to
// not focusable. For a link, having href matters and its value may be empty.
TEST(ElementData, Focusability) {
    struct Case {
        const char* name;
        std::vector<Attribute> attrs;
        bool focusable;
    } cases[] = {
        {"input", {}, true},
        {"input", {attr("tabindex", "-1")}, false},
        {"div", {attr("tabindex", "+1")}, true},
        {"div", {attr("tabindex", "0 ")}, false},
        {"div", {attr("tabindex", "-")}, false},
        {"div", {attr("tabindex", "99999999999")}, false},
        {"a", {}, false},
        {"a", {attr("href", "")}, true},
        {"area", {attr("href", "x")}, true},
        {"input", {attr("disabled", "")}, false},
        {"button", {attr("disabled", ""), attr("tabindex", "0")}, false},
        {"iframe", {}, true},
        {"span", {}, false},
    };
    for (auto& c : cases) {
        ElementData element(QualName::html(c.name), c.attrs);
        EXPECT_EQ(element.is_focussable, c.focusable)
            << c.name << " " << (c.attrs.empty() ? "" : c.attrs[0].value);
    }
}

TEST(ElementData, HostingASubDocumentMakesFocusableEvenWhenDisabled) {
    BaseDocument doc{offline_config()};
    NodeId host = doc.create_element_node(QualName::html("div"), {attr("disabled", "")});
    doc.set_sub_document(host, std::make_unique<BaseDocument>());
    auto& element = doc.node(host).expect_element_data();
    // is_focussable is a stored flag, so it is recomputed after the element's special data has
    // changed and before it is read.
    element.update_focussable();
    EXPECT_TRUE(element.is_focussable);
    EXPECT_TRUE(doc.sub_document_hosts.contains(host));
    // A copy never carries the hosted document.
    NodeId copy = doc.deep_clone_node(host);
    EXPECT_TRUE(std::holds_alternative<NoSpecificData>(doc.node(copy).expect_element_data().special_data));
}

// The type value is compared with case, so "SUBMIT" does not match. A button without a type
// submits by default, but a command or commandfor attribute cancels that default. An input does
// not count here even with type submit.
TEST(ElementData, SubmitButton) {
    struct Case {
        const char* name;
        std::vector<Attribute> attrs;
        bool submit;
    } cases[] = {
        {"button", {attr("type", "submit")}, true},
        {"button", {attr("type", "SUBMIT")}, false},
        {"button", {}, true},
        {"button", {attr("command", "x")}, false},
        {"button", {attr("commandfor", "x")}, false},
        {"input", {attr("type", "submit")}, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(ElementData(QualName::html(c.name), c.attrs).is_submit_button(), c.submit);
    }
}

// A class holding a space is printed in the quoted form instead of with a dot, and an empty id is
// left out. The long text is valid UTF-8 but is shortened to ten bytes: nine letters plus the
// first byte of the two-byte "é". The cut splits that character, hence the INVALID UTF8 text.
TEST(Node, DescriptionsAndWhitespace) {
    BaseDocument doc{offline_config()};
    NodeId card = doc.create_element_node(QualName::html("div"), {attr("id", "main"), attr("class", "card")});
    NodeId two = doc.create_element_node(QualName::html("p"), {attr("id", ""), attr("class", "a b")});
    NodeId text = doc.create_text_node("abcdefghi\xc3\xa9tail");
    NodeId short_text = doc.create_text_node("hi");
    EXPECT_EQ(doc.node(card).description(), "<div #main .card> (block)");
    EXPECT_EQ(doc.node(two).description(), "<p class=\"a b\"> (block)");
    EXPECT_EQ(doc.node(text).description(), "TEXT INVALID UTF8");
    EXPECT_EQ(doc.node(short_text).description(), "TEXT hi");
    EXPECT_EQ(doc.node(doc.create_comment_node()).description(), "COMMENT");
    EXPECT_EQ(doc.root_node().description(), "DOCUMENT");

    // Empty text counts as whitespace. The no-break space (c2 a0) does not, and neither does an
    // element.
    EXPECT_TRUE(doc.node(doc.create_text_node("")).is_whitespace_text());
    EXPECT_TRUE(doc.node(doc.create_text_node(" \t\n")).is_whitespace_text());
    EXPECT_FALSE(doc.node(doc.create_text_node("\xc2\xa0")).is_whitespace_text());
    EXPECT_FALSE(doc.node(card).is_whitespace_text());
}

TEST(BaseDocument, ConstructionDefaults) {
    // The engine's preferences are process-wide and every construction writes them again.
    css_engine::set_bool_preference("layout.grid.enabled", false);
    css_engine::set_bool_preference("layout.columns.enabled", false);
    css_engine::set_bool_preference("layout.unimplemented", false);
    css_engine::set_int_preference("layout.threads", 4);
    // The preferences were just set to the opposite values, so the checks below cannot pass on
    // what an earlier document in this process left behind.
    BaseDocument first;
    EXPECT_EQ(css_engine::bool_preference("layout.grid.enabled"), true);
    EXPECT_EQ(css_engine::bool_preference("layout.columns.enabled"), true);
    EXPECT_EQ(css_engine::bool_preference("layout.unimplemented"), true);
    EXPECT_EQ(css_engine::int_preference("layout.threads"), -1);
    BaseDocument second{offline_config()};
    // Ids come from a counter shared by all documents; building another document between these two
    // would break the expected step of one.
    EXPECT_EQ(second.id(), first.id() + 1);
    EXPECT_EQ(first.nodes().size(), 1u);
    EXPECT_EQ(first.root_node().kind, NodeKind::Document);
    EXPECT_TRUE(first.root_node().in_document());
    EXPECT_EQ(first.root_node().style_data->damage, damage::kAll);
    EXPECT_EQ(first.base_url().href(), "data:text/css;charset=utf-8;base64,");
    DocumentConfig bad = offline_config();
    bad.base_url = "not a url";
    // A base URL that does not parse is replaced by the same default as a missing one, and
    // construction still succeeds.
    EXPECT_EQ(BaseDocument(std::move(bad)).base_url().href(), "data:text/css;charset=utf-8;base64,");
    DocumentConfig good = offline_config();
    good.base_url = "corrin://index.html";
    BaseDocument bridge(std::move(good));
    // In this URL index.html is the host, not a file name, so a relative path is placed below it
    // instead of replacing it. An empty reference gives the base back, and the unclosed IPv6
    // bracket makes parsing fail with nullopt.
    EXPECT_EQ(bridge.resolve_url("img/a.png")->href(), "corrin://index.html/img/a.png");
    EXPECT_EQ(bridge.resolve_url("")->href(), "corrin://index.html");
    EXPECT_EQ(bridge.resolve_url("https://[::1"), std::nullopt);
    EXPECT_EQ(first.media_type(), "screen");
    EXPECT_EQ(first.viewport().css_width(), 0.0f);
    EXPECT_EQ(first.stylist().sheet_count(css_engine::Origin::UserAgent), 1u);
    EXPECT_FALSE(first.text_selection.anchor || first.text_selection.focus);
    EXPECT_FALSE(first.scroll_animation.active);
    EXPECT_EQ(first.clicks.click_count, 0u);
    EXPECT_FALSE(first.clicks.last_press_time);
    EXPECT_TRUE(first.deferred_tasks.empty());
    EXPECT_TRUE(first.caret_visible);

    DocumentConfig config = offline_config();
    // An explicitly empty list means no user agent sheet at all, unlike an unset one, which gave
    // the single default sheet checked above.
    config.ua_stylesheets = std::vector<std::string>{};
    BaseDocument none(std::move(config));
    EXPECT_EQ(none.stylist().sheet_count(css_engine::Origin::UserAgent), 0u);
    // The same text twice: one map entry, two sheets in the engine.
    none.add_user_agent_stylesheet("p { color: red }");
    none.add_user_agent_stylesheet("p { color: red }");
    EXPECT_EQ(none.user_agent_sheet_map().size(), 1u);
    EXPECT_EQ(none.stylist().sheet_count(css_engine::Origin::UserAgent), 2u);
}

// The new document holds just its Document node, so there is no element to return and the call
// ends the process.
TEST(BaseDocumentDeathTest, RootElementOfEmptyDocumentStops) {
    BaseDocument doc{offline_config()};
    EXPECT_DEATH(doc.root_element(), "root element");
}

TEST(DocumentCellDeathTest, BorrowRules) {
    DocumentCell cell{offline_config()};
    {
        // Both handles must coexist, and the block then releases them. If they outlived it, the
        // death check below could succeed because of them instead of its own reader.
        auto a = cell.borrow();
        auto b = cell.borrow();
        EXPECT_EQ(a.kind(), 1);
        EXPECT_EQ(a->id(), b->id());
    }
    // Shared borrows sit side by side, so they must not lend a document that can be written.
    EXPECT_TRUE(std::is_const_v<std::remove_reference_t<decltype(*cell.borrow())>>);
    // The operands of decltype are not evaluated, so no borrow happens in these three checks; they
    // test types alone, here through the interface.
    EXPECT_TRUE(
        std::is_const_v<std::remove_reference_t<decltype(*std::declval<DocumentInterface&>().borrow())>>);
    EXPECT_FALSE(std::is_const_v<std::remove_reference_t<decltype(*cell.borrow_mut())>>);
    // The reader needs a name to stay alive until borrow_mut runs; a temporary would be released
    // at the end of its own statement.
    EXPECT_DEATH(
        {
            auto reader = cell.borrow();
            auto writer = cell.borrow_mut();
        },
        "already borrowed");
    // A bare document hands out handles of kind 0, a cell handles of kind 1.
    BaseDocument plain{offline_config()};
    EXPECT_EQ(plain.borrow().kind(), 0);
}

}  // namespace
}  // namespace vantor_dom
