// The last phase of a resolve: every hosted document takes its host's size and the parent's scale,
// zoom and colour scheme, is resolved, and tells whether it animates.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "layout_support.hpp"

namespace vantor_dom::testing {
namespace {

// Skipping in SetUp keeps the test body from running, so a checkout without the fixture fonts
// reports skips rather than wrong sizes.
class SubDocuments : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fixture_fonts_present()) {
            GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
        }
    }
};

// A hosted document of its own: <html><body>children</body></html>.
std::unique_ptr<BaseDocument> hosted(std::vector<T> children = {}) {
    DocumentConfig config;
    // The hosted document gets the fixture fonts through its own configuration; size, scale, zoom
    // and colour scheme are left at their defaults, so later values can be traced to the host.
    config.font_context = fixture_fonts();
    auto doc = std::make_unique<BaseDocument>(std::move(config));
    auto m = doc->mutate();
    NodeId html = build(m, el("html", {}, {el("body", {}, std::move(children))}));
    NodeId top[] = {html};
    m.append_children(0, top);
    return doc;
}

TEST_F(SubDocuments, TakeTheHostSizeTimesTheParentScaleAndZoom) {
    struct Case {
        const char* name;
        const char* host_style;
        float scale;
        float zoom;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Expected sizes are CSS size times scale times zoom, with the fraction dropped: 120 * 1.5 * 2
    // = 360 and 45 * 3 = 135, while 101 * 1.5 = 151.5 gives 151 and 45 * 1.5 = 67.5 gives 67. A
    // host with display: none has no box and counts as 0 by 0.
    const Case cases[] = {
        {"at scale 1", "width: 120px; height: 45px", 1, 1, 120, 45},
        {"scale and zoom multiply", "width: 120px; height: 45px", 1.5f, 2, 360, 135},
        {"a fraction is cut off", "width: 101px; height: 45px", 1.5f, 1, 151, 67},
        {"a host without a box", "display: none", 2, 1, 0, 0},
        {"an empty host", "width: 0; height: 0", 2, 1, 0, 0},
    };
    for (const Case& c : cases) {
        LayoutDoc d(fmt::format("body {{ margin: 0 }} #host {{ {} }}", c.host_style),
                    {el("div", {{"id", "host"}})});
        {
            // The block ends the life of the viewport handle before the document is changed
            // further and resolved.
            auto change = d.doc.viewport_mut();
            change->scale = c.scale;
            change->zoom = c.zoom;
            change->color_scheme = dom_types::ColorScheme::Dark;
        }
        std::unique_ptr<BaseDocument> child = hosted({el("div", {{"id", "inner"}})});
        // The reference is taken before the pointer is moved away. The document itself stays where
        // it is on the heap and now belongs to the host, so sub is good for as long as the host
        // keeps it.
        BaseDocument& sub = *child;
        d.doc.mutate().set_sub_document(d.find("host"), std::move(child));
        d.resolve();
        const dom_types::Viewport& v = sub.viewport();
        EXPECT_EQ(v.window_width, c.width) << c.name;
        EXPECT_EQ(v.window_height, c.height) << c.name;
        EXPECT_EQ(v.scale, c.scale) << c.name;
        EXPECT_EQ(v.zoom, c.zoom) << c.name;
        EXPECT_EQ(v.color_scheme, dom_types::ColorScheme::Dark) << c.name;
        // It was resolved at that viewport: its root fills the hosted width.
        EXPECT_FLOAT_EQ(sub.node(sub.root_element().id).final_layout.size.width, std::round(v.css_width()))
            << c.name;
    }
}

// A host that grows passes its new size on at the next resolve.
TEST_F(SubDocuments, FollowTheirHostAcrossResolves) {
    LayoutDoc d("body { margin: 0 } #host { width: 50px; height: 20px } #host.wide { width: 300px }",
                {el("div", {{"id", "host"}})});
    std::unique_ptr<BaseDocument> child = hosted();
    BaseDocument& sub = *child;
    d.doc.mutate().set_sub_document(d.find("host"), std::move(child));
    d.resolve();
    EXPECT_EQ(sub.viewport().window_width, 50u);
    // #host.wide is more specific than #host, so the width goes from 50 to 300 while the height of
    // 20 still comes from the first rule.
    d.doc.mutate().set_attribute(d.find("host"), QualName::plain("class"), "wide");
    d.resolve();
    EXPECT_EQ(sub.viewport().window_width, 300u);
    EXPECT_EQ(sub.viewport().window_height, 20u);
}

TEST_F(SubDocuments, TheParentAnimatesWhileAHostedDocumentDoes) {
    LayoutDoc d("#a, #b { width: 40px; height: 40px }", {el("div", {{"id", "a"}}), el("div", {{"id", "b"}})});
    std::unique_ptr<BaseDocument> still = hosted();
    // The canvas with a src is what makes this document animate. One such host is enough for the
    // parent, even with a still one beside it.
    std::unique_ptr<BaseDocument> moving = hosted({el("canvas", {{"id", "c"}, {"src", "7"}})});
    BaseDocument& sub = *moving;
    d.doc.mutate().set_sub_document(d.find("a"), std::move(still));
    d.doc.mutate().set_sub_document(d.find("b"), std::move(moving));
    d.resolve();
    EXPECT_TRUE(sub.is_animating());
    EXPECT_TRUE(d.doc.subdocuments_animating);
    EXPECT_TRUE(d.doc.is_animating());

    // Stays 0, the document node, if the walk finds no canvas.
    NodeId canvas = 0;
    sub.walk_tree_order(0, [&](const Node& n) {
        if (n.is_element_named("canvas")) {
            canvas = n.id;
        }
        return true;
    });
    // The change is made in the hosted document alone. The parent's flag is worked out again by
    // its next resolve, so it has to fall back to false there instead of sticking once set.
    sub.mutate().clear_attribute(canvas, QualName::plain("src"));
    d.resolve();
    EXPECT_FALSE(d.doc.subdocuments_animating);
    EXPECT_FALSE(d.doc.is_animating());
}

// A host removed from the tree leaves its id in the set; the phase skips it, and one that stopped
// hosting as well.
TEST_F(SubDocuments, SkipHostsThatAreGoneOrHostNoMore) {
    LayoutDoc d("#a, #b, #c { width: 40px; height: 30px }",
                {el("div", {{"id", "a"}}), el("div", {{"id", "b"}}), el("div", {{"id", "c"}})});
    std::unique_ptr<BaseDocument> kept = hosted();
    BaseDocument& sub = *kept;
    NodeId a = d.find("a");
    NodeId b = d.find("b");
    d.doc.mutate().set_sub_document(a, hosted());
    d.doc.mutate().set_sub_document(b, hosted());
    d.doc.mutate().set_sub_document(d.find("c"), std::move(kept));
    d.resolve();
    d.doc.mutate().remove_node(a);
    // Replaces the element's data directly, with no mutator call, so b stays in the tree as a
    // plain element that hosts nothing.
    d.doc.node(b).expect_element_data().special_data = NoSpecificData{};
    // Makes sure the stale id is really there; without it the next resolve would have nothing to
    // skip.
    EXPECT_TRUE(d.doc.sub_document_hosts.contains(a));
    // The inline style beats the id rule's 40px. Reading 70 afterwards shows that the phase still
    // reached c in spite of the two hosts that dropped out.
    d.doc.mutate().set_attribute(d.find("c"), QualName::plain("style"), "width: 70px");
    d.resolve();
    EXPECT_EQ(sub.viewport().window_width, 70u);
}

}  // namespace
}  // namespace vantor_dom::testing
