// An image that becomes a flex item keeps the sizes its attributes and style give it, whether the
// page was built that way or changed into it: the flex container measures it with its height
// known, and a side the style or an attribute sets must not follow that height through a ratio the
// image does not have (no source, no natural size).
#include <gtest/gtest.h>

#include "layout_support.hpp"
#include "resolve_sequence.hpp"

namespace vantor_dom::testing {
namespace {

using Box = std::array<float, 4>;

// Empty when the document agrees box by box with the same tree built afresh and resolved once.
std::string difference_from_fresh(const LayoutDoc& d) {
    DocumentConfig config;
    config.font_context = fixture_fonts();
    config.viewport = d.doc.viewport();
    BaseDocument fresh(std::move(config));
    {
        auto m = fresh.mutate();
        resolve_sequence::copy_children(d.doc, 0, m, 0);
    }
    fresh.resolve(0);
    return resolve_sequence::compare_documents(d.doc, d.html, fresh, *resolve_sequence::root_element(fresh));
}

TEST(ReplacedFlexItem, AnImageWithoutSourceKeepsItsSetSidesAsAFlexItem) {
    ASSERT_TRUE(fixture_fonts_present()) << "fonts are fetched by scripts/setup.sh";
    struct Case {
        const char* name;
        const char* img_style;
        std::vector<std::pair<std::string, std::string>> img_attributes;
        Box expected;  // the image's border box, in the flex container at 0, 0
    };
    const Case cases[] = {
        {"a width attribute and a style height", "height: 20px", {{"width", "20"}}, {0, 0, 20, 20}},
        // As the page that first showed it: a table display (blockified, and ignored by a
        // replaced element) with its overflow clipped.
        {"a width attribute, a style height, a clipped table display",
         "height: 20px; display: table; overflow: hidden",
         {{"width", "20"}},
         {0, 0, 20, 20}},
        {"a style width and a height attribute", "width: 30px", {{"height", "12"}}, {0, 0, 30, 12}},
        {"both attributes", "", {{"width", "25"}, {"height", "15"}}, {0, 0, 25, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto img_attributes = c.img_attributes;
        img_attributes.emplace_back("id", "img");
        img_attributes.emplace_back("style", c.img_style);
        LayoutDoc d("body { margin: 0; font: 16px/20px 'DejaVu Sans' }",
                    {el("span", {{"id", "parent"}}, {el("img", img_attributes)})});
        d.resolve();
        d.doc.mutate().set_style_property(d.find("parent"), "display", "flex");
        d.resolve();
        EXPECT_EQ(d.box("img"), c.expected);
        EXPECT_EQ(difference_from_fresh(d), "");
    }
}

}  // namespace
}  // namespace vantor_dom::testing
