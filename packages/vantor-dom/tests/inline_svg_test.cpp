#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "layout_support.hpp"
#include "offline_config.hpp"
#include "vantor_dom/inline_svg.hpp"
#include "vantor_dom/mutator.hpp"

namespace vantor_dom {
namespace {

Attribute attr(std::string name, std::string value) {
    return Attribute{QualName::plain(std::move(name)), std::move(value)};
}

TEST(InlineSvg, WritesTheSubtreeAsXml) {
    BaseDocument doc(offline_config());
    NodeId svg;
    {
        DocumentMutator m = doc.mutate();
        svg = m.create_element(QualName::html("svg"), {attr("viewBox", "0 0 10 10")});
        const NodeId use = m.create_element(
            QualName::html("use"),
            {Attribute{QualName{std::string("xlink"), "http://www.w3.org/1999/xlink", "href"}, "#a"},
             attr("data-x", "a&b \"q\" <'>"), attr("fill", "CurrentColor")});
        const NodeId text = m.create_element(QualName::html("text"), {});
        const std::vector<NodeId> text_children{m.create_text_node("Tom & Jerry <3"),
                                                m.create_comment_node()};
        m.append_children(text, text_children);
        const std::vector<NodeId> svg_children{use, text};
        m.append_children(svg, svg_children);
    }
    std::string out = "prefix:";
    write_outer_html(doc.node(svg), out);
    // Without computed styles there is no colour, so no "currentColor" is replaced; text is
    // escaped so that the reader sees it as text.
    EXPECT_EQ(
        out,
        "prefix:<svg viewBox=\"0 0 10 10\"><use href=\"#a\" data-x=\"a&amp;b &quot;q&quot; &lt;&#x27;&gt;\" "
        "fill=\"CurrentColor\" /><text>Tom &amp; Jerry &lt;3</text></svg>");
    // What was written reads back as SVG, the text intact.
    auto tree = parse_svg(out.substr(7), doc.font_context(), {});
    EXPECT_TRUE(tree) << (tree ? "" : tree.error());
}

TEST(InlineSvg, FamiliesComeFromTheDocumentOncePerName) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", std::ios::binary);
    support::SharedBytes font(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {}));
    rich_text::SharedFontContext context = offline_font_context();
    context.lock()->collection.register_fonts(font);
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg'><text y='20'>Hi</text></svg>";
    const std::vector<std::string> families{"No Such Family", "DejaVu Sans Mono"};
    auto first = parse_svg(text, context, families);
    ASSERT_TRUE(first) << first.error();
    auto second = parse_svg(text, context, families);
    ASSERT_TRUE(second);
    // The same family database serves both parses (copied from the collection once).
    EXPECT_EQ((*first)->fonts, (*second)->fonts);
    EXPECT_TRUE((*first)->fonts->has_family("DejaVu Sans Mono"));
    // No known family: the base database.
    auto base = parse_svg(text, context, std::vector<std::string>{"Nothing Here"});
    ASSERT_TRUE(base);
    EXPECT_EQ((*base)->fonts, svg_font_database());
}

TEST(InlineSvg, TheReaderIsGivenTheNamespaceAndTheUserAgentSheets) {
    const std::string ns = "xmlns=\"http://www.w3.org/2000/svg\"";
    struct Case {
        std::string markup;
        std::string css;
        std::string text;
    } cases[] = {
        {"<svg><svg /></svg>", "", "<svg " + ns + "><svg " + ns + " /></svg>"},
        {"<svg xmlns=\"x\"><g /></svg>", "", "<svg xmlns=\"x\"><g /></svg>"},
        {"<svg><g /></svg>", "g { fill: red }",
         "<svg " + ns + "><style><![CDATA[g { fill: red }]]></style><g /></svg>"},
        // Custom properties: trimmed of any white space (a no-break space too); values with
        // braces and pieces without a colon are skipped.
        {"<svg><g /></svg>",
         ":root { --a: \u00a0 blue ;--c: {x}; } g { fill: var(--a); stroke: var(--a); color: var(--c); }",
         "<svg " + ns +
             "><style><![CDATA[:root { --a: \u00a0 blue ;--c: {x}; } "
             "g { fill: blue; stroke: blue; color: var(--c); }]]></style><g /></svg>"},
        {"<svg><g /></svg>", "a::after { content: ']]>' }",
         "<svg " + ns + "><style><![CDATA[a::after { content: ']]]]><![CDATA[>' }]]></style><g /></svg>"},
        // A root without children is opened around the sheet instead of being followed by it.
        {"<svg width=\"4\" />", "g {}", "<svg " + ns + " width=\"4\" ><style><![CDATA[g {}]]></style></svg>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inline_svg_text(c.markup, c.css), c.text) << c.markup << " / " << c.css;
        EXPECT_TRUE(parse_svg(c.text, offline_font_context(), {})) << c.text;
    }
}

TEST(InlineSvg, ConversionGivesTheElementItsTree) {
    DocumentConfig config = offline_config();
    config.ua_stylesheets =
        std::vector<std::string>{"svg { color: rgb(0, 0, 255) } :root { --unused: 1px; }"};
    BaseDocument doc(std::move(config));
    NodeId svg, empty, broken;
    {
        DocumentMutator m = doc.mutate();
        svg = m.create_element(QualName::html("svg"), {attr("width", "30"), attr("height", "20")});
        const NodeId circle = m.create_element(QualName::html("circle"), {attr("r", "5")});
        const NodeId one[] = {circle};
        m.append_children(svg, one);
        empty = m.create_element(QualName::html("svg"), {attr("width", "12"), attr("height", "8")});
        broken = m.create_element(QualName::html("svg"), {attr("1st", "no XML name")});
        const NodeId all[] = {svg, empty, broken};
        m.append_children(0, all);
    }
    auto tree_of = [&](NodeId id) -> std::shared_ptr<const SvgTree> {
        const auto* special =
            std::get_if<ImageSpecificData>(&doc.node(id).expect_element_data().special_data);
        if (!special || !special->image) {
            return nullptr;
        }
        const auto* tree = std::get_if<std::shared_ptr<const SvgTree>>(special->image.get());
        return tree ? *tree : nullptr;
    };
    for (NodeId id : {svg, empty, broken}) {
        convert_inline_svg(doc, id);
    }
    ASSERT_NE(tree_of(svg), nullptr);
    EXPECT_FLOAT_EQ(tree_of(svg)->width, 30);
    ASSERT_NE(tree_of(empty), nullptr);
    EXPECT_FLOAT_EQ(tree_of(empty)->height, 8);
    // Markup the reader refuses leaves the element without an image.
    EXPECT_EQ(tree_of(broken), nullptr);
    EXPECT_TRUE(std::holds_alternative<NoSpecificData>(doc.node(broken).expect_element_data().special_data));
}

TEST(InlineSvg, BoxConstructionDrawsTheElementAsItsImage) {
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fixture fonts missing";
    }
    testing::LayoutDoc d("svg { display: block; color: rgb(255, 0, 0) }",
                         {testing::el("svg", {{"id", "s"}, {"width", "30"}, {"height", "20"}},
                                      {testing::el("circle", {{"r", "5"}, {"fill", "currentColor"}})})});
    d.resolve();
    const auto* special =
        std::get_if<ImageSpecificData>(&d.doc.node(d.find("s")).expect_element_data().special_data);
    ASSERT_TRUE(special && special->image);
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const SvgTree>>(*special->image));
    EXPECT_FLOAT_EQ(std::get<std::shared_ptr<const SvgTree>>(*special->image)->width, 30);
    // Sized as the replaced element it now is.
    EXPECT_EQ(d.box("s")[2], 30);
    EXPECT_EQ(d.box("s")[3], 20);
}

// Where the markup leaves a side open, the box takes it from the tree: the viewBox's, else the
// reader's 100 px. (A browser gives 300 by 150 where neither a side nor a viewBox says, and fills its
// container's width where only a viewBox does; the cases where the two agree are in the Chromium
// fixture page svg_images.)
TEST(InlineSvg, SidesTheMarkupLeavesOpenComeFromTheTree) {
    if (!testing::fixture_fonts_present()) {
        GTEST_SKIP() << "fixture fonts missing";
    }
    struct Case {
        std::vector<std::pair<std::string, std::string>> attrs;
        float width, height;
    };
    const Case cases[] = {
        {{}, 100, 100},
        {{{"width", "30"}}, 30, 100},
        {{{"height", "20"}}, 100, 20},
        {{{"viewBox", "0 0 30 20"}}, 30, 20},
    };
    for (const Case& c : cases) {
        std::string markup = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
        for (const auto& [name, value] : c.attrs) {
            markup += " " + name + "=\"" + value + "\"";
        }
        markup += "/>";
        SCOPED_TRACE(markup);
        auto inline_attrs = c.attrs;
        inline_attrs.emplace_back("id", "s");
        testing::LayoutDoc d("svg, img { display: block }",
                             {testing::el("svg", inline_attrs), testing::el("img", {{"id", "i"}})});
        testing::give_svg_image(d.doc, d.doc.node(d.find("i")), markup);
        d.resolve();
        for (const char* id : {"s", "i"}) {
            EXPECT_EQ(d.box(id)[2], c.width) << id;
            EXPECT_EQ(d.box(id)[3], c.height) << id;
        }
    }
}

}  // namespace
}  // namespace vantor_dom
