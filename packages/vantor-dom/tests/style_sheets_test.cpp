/*
 * Checks how stylesheets, imports and web fonts are requested over the network and how a late
 * answer reaches computed styles. The tests change a small page, then read the requested URLs at
 * once, since loading starts with the mutation and not with a frame. Answers are given by URL and
 * in whatever order the test picks. They show in computed colours after frame() has handled the
 * messages and recalculated styles. The two sets of state followed across these steps are the
 * outstanding requests and the recalc traversal count.
 */
#include <gtest/gtest.h>

#include "held_requests.hpp"
#include "style_page.hpp"
#include "vantor_dom/style/stylesheet_loading.hpp"

namespace vantor_dom {
namespace {

using testing::attr;

// Member order matters: the initialiser of doc reads network, and members are built in declaration
// order, so network has to stay above it.
struct SheetPage {
    std::shared_ptr<HeldRequests> network = std::make_shared<HeldRequests>();
    BaseDocument doc{[&] {
        DocumentConfig config = offline_config();
        config.base_url = "https://example.test/app/";
        // The sheet sets no colour, so a paragraph reads rgb(0, 0, 0) until a sheet under test
        // matches it.
        config.ua_stylesheets = std::vector<std::string>{"html, body, p, div { display: block }"};
        config.network_provider = network;
        return config;
    }()};
    NodeId html = 0, head = 0, body = 0, p = 0;
    // The destructor body runs before the members are destroyed, so requests still waiting are
    // dropped while doc is alive.
    ~SheetPage() { network->drop_unanswered(); }
    SheetPage() {
        auto m = doc.mutate();
        html = add(m, 0, "html");
        head = add(m, html, "head");
        body = add(m, html, "body");
        p = add(m, body, "p");
    }
    NodeId add(DocumentMutator& m, NodeId parent, const char* name, std::vector<Attribute> attrs = {}) {
        NodeId id = m.create_element(QualName::html(name), std::move(attrs));
        NodeId one[] = {id};
        m.append_children(parent, one);
        return id;
    }
    // Opens a mutator for this one element and closes it on return; tests read urls() straight
    // afterwards.
    NodeId add(NodeId parent, const char* name, std::vector<Attribute> attrs = {}) {
        auto m = doc.mutate();
        return add(m, parent, name, std::move(attrs));
    }
    // Style and text go in through one mutator, and the element is already in the tree when its
    // text is appended.
    NodeId style_element(NodeId parent, const std::string& css) {
        auto m = doc.mutate();
        NodeId style = add(m, parent, "style");
        NodeId text = m.create_text_node(css);
        NodeId one[] = {text};
        m.append_children(style, one);
        return style;
    }
    // One frame's worth of style work: messages first, as the resolve does.
    void frame() {
        doc.handle_messages();
        doc.run_style_recalc(0);
    }
    // Needs a frame() after the node was added, because the primary styles are dereferenced
    // without a check. "?" stands for a value that could not be serialised.
    std::string color(NodeId id) const {
        return css_engine::serialize_computed_value(*doc.node(id).primary_styles(), "color").value_or("?");
    }
};

TEST(Sheets, LinkRelTokensDecideWhetherASheetIsRequested) {
    // The value is split at whitespace and whole tokens are compared with case kept: the tab and
    // trailing space in the second row do no harm, while "Stylesheet" and "stylesheets" do not
    // match.
    struct Case {
        std::optional<const char*> rel;
        bool requested;
    } cases[] = {{"stylesheet", true},
                 {"alternate\tstylesheet ", true},
                 {"Stylesheet", false},
                 {"stylesheets", false},
                 {std::nullopt, false}};
    for (const auto& c : cases) {
        SheetPage page;
        std::vector<Attribute> attrs{attr("href", "a.css")};
        // Without a value the attribute is left off altogether, which is not the same case as an
        // empty rel.
        if (c.rel) {
            attrs.push_back(attr("rel", *c.rel));
        }
        page.add(page.head, "link", attrs);
        EXPECT_EQ(page.network->urls().size(), c.requested ? 1u : 0u) << c.rel.value_or("(none)");
        if (c.requested) {
            EXPECT_EQ(page.network->urls().front(), "https://example.test/app/a.css");
        }
    }
}

TEST(Sheets, ALinkedSheetArrivesOnAnotherThreadAndRestylesOnce) {
    SheetPage page;
    page.frame();
    EXPECT_EQ(page.color(page.p), "rgb(0, 0, 0)");
    NodeId link = page.add(page.head, "link", {attr("rel", "stylesheet"), attr("href", "a.css")});
    NodeId in_body = page.add(page.body, "link", {attr("rel", "stylesheet"), attr("href", "b.css")});
    EXPECT_EQ(page.doc.outstanding_requests.size(), 1u);  // only the head's link holds painting back
    page.frame();

    // The body's sheet is answered first although its link comes later in the tree, so the colour
    // checked below shows that tree order decides and not order of arrival.
    page.network->answer("https://example.test/app/b.css", "p { color: rgb(0, 0, 9) }");
    page.network->answer("https://example.test/app/a.css", "p { color: rgb(1, 2, 3) }");
    // Read after both answers and before the frame: the two sheets together may cost one
    // traversal, and a further frame with no news costs none.
    auto traversals = page.doc.style_recalc_stats().traversals;
    page.frame();
    EXPECT_TRUE(page.doc.outstanding_requests.empty());
    EXPECT_EQ(page.color(page.p), "rgb(0, 0, 9)");  // the later element's sheet wins
    EXPECT_EQ(page.doc.style_recalc_stats().traversals, traversals + 1);
    page.frame();
    EXPECT_EQ(page.doc.style_recalc_stats().traversals, traversals + 1);

    // Removing the link takes its rules away.
    page.doc.mutate().remove_node(in_body);
    page.frame();
    EXPECT_EQ(page.color(page.p), "rgb(1, 2, 3)");
    (void)link;
}

TEST(Sheets, FailuresRetireTheRequestAndKeepTheOldSheet) {
    SheetPage page;
    page.add(page.head, "link", {attr("rel", "stylesheet"), attr("href", "a.css")});
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so the answer arrives but cannot be read as
    // text. The request must still be retired, or it would go on holding painting back.
    page.network->answer("https://example.test/app/a.css", "\xff\xfe not text");
    page.frame();
    EXPECT_TRUE(page.doc.outstanding_requests.empty());
    EXPECT_EQ(page.color(page.p), "rgb(0, 0, 0)");
}

TEST(Sheets, ASheetArrivingForALinkThatLeftIsDropped) {
    SheetPage page;
    NodeId link = page.add(page.body, "link", {attr("rel", "stylesheet"), attr("href", "a.css")});
    page.doc.mutate().remove_node(link);
    NodeId stranger = page.add(page.body, "div");  // takes the freed slot
    // The case depends on the id being reused. The answer is addressed to a node id that now
    // belongs to a div, and it must not install a sheet there.
    ASSERT_EQ(stranger, link);
    page.network->answer("https://example.test/app/a.css", "p { color: rgb(1, 2, 3) }");
    page.frame();
    EXPECT_EQ(page.color(page.p), "rgb(0, 0, 0)");
    EXPECT_TRUE(page.doc.node_to_sheet.empty());
}

TEST(Sheets, ALateImportIsInstalledAndRestylesTheDocument) {
    SheetPage page;
    // The supports() condition is false because display: block is supported, so never.css is not
    // requested. The div rule leaves the paragraph's colour alone.
    page.style_element(page.head,
                       "@import url(late.css); @import url(never.css) supports(not (display: block)); "
                       "div { color: rgb(4, 5, 6) }");
    page.frame();
    EXPECT_EQ(page.network->urls(), (std::vector<std::string>{"https://example.test/app/late.css"}));
    EXPECT_TRUE(page.doc.outstanding_requests.empty());  // imports never hold painting back
    EXPECT_EQ(page.color(page.p), "rgb(0, 0, 0)");

    // The nested import is left unanswered, yet the paragraph takes its new colour: an imported
    // sheet applies without waiting for its own imports.
    page.network->answer("https://example.test/app/late.css",
                         "@import 'nested.css'; p { color: rgb(7, 8, 9) }");
    auto traversals = page.doc.style_recalc_stats().traversals;
    page.frame();
    EXPECT_EQ(page.color(page.p), "rgb(7, 8, 9)");
    EXPECT_EQ(page.doc.style_recalc_stats().traversals, traversals + 1);
    // The imported sheet's own import goes out relative to it.
    EXPECT_EQ(page.network->urls().back(), "https://example.test/app/nested.css");
}

TEST(Sheets, FontFacesRequestTheirFirstUsableSource) {
    // A skips local() and stops at its first url, so a.ttf is not fetched. B passes over .eot and
    // .svg. C is turned down for its format() although the file ends in .ttf, and the face without
    // a family is ignored.
    SheetPage page;
    page.style_element(
        page.head,
        "@font-face { font-family: A; src: local(A), url(fonts/a.woff2), url(a.ttf) }"
        "@font-face { font-family: B; src: url(b.eot), url(b.svg), url(b.otf) format('woff2') }"
        "@font-face { font-family: C; src: url(c.ttf) format('embedded-opentype') }"
        "@font-face { src: url(nameless.ttf) }");
    EXPECT_EQ(page.network->urls(), (std::vector<std::string>{"https://example.test/app/fonts/a.woff2",
                                                              "https://example.test/app/b.otf"}));
    // With no format() given, the hint has to come from the .woff2 ending of the URL.
    css_engine::Stylesheet sheet =
        *css_engine::parse_stylesheet("@font-face { font-family: A; src: url(x.woff2) }");
    auto choice =
        choose_font_source(*sheet.font_faces().front(), std::make_shared<std::string>("https://h.test/"));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->hint, FontFormatHint::Woff2);
    // A user-agent sheet's faces are never requested.
    SheetPage quiet;
    quiet.doc.add_user_agent_stylesheet("@font-face { font-family: U; src: url(u.ttf) }");
    EXPECT_TRUE(quiet.network->urls().empty());
}

TEST(Sheets, TheSameUserAgentTextTwiceIsOneEntryAndTwoSheets) {
    SheetPage page;
    // The page's configuration already brings a user-agent sheet, so the count is compared with
    // this starting value. The map is keyed by text, the stylist counts additions.
    auto before = page.doc.stylist().sheet_count(css_engine::Origin::UserAgent);
    page.doc.add_user_agent_stylesheet("p { color: red }");
    page.doc.add_user_agent_stylesheet("p { color: red }");
    EXPECT_EQ(page.doc.user_agent_sheet_map().count("p { color: red }"), 1u);
    EXPECT_EQ(page.doc.stylist().sheet_count(css_engine::Origin::UserAgent), before + 2);
}

}  // namespace
}  // namespace vantor_dom
