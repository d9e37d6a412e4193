#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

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

}  // namespace
}  // namespace vantor_dom
