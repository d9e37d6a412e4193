// The launcher's own sheet over the user-agent rules for its tree, with hover and disabled states.
#include <gtest/gtest.h>

#include "css_engine/stylist.hpp"
#include "test_support.hpp"
#include "test_tree.hpp"

namespace css_engine {
namespace {

using testing::read_fixture;
using testing::read_launcher_sheet;
using testing::rgb;
using testing::TestTree;

// Checks the computed styles of the launcher page, built by hand as a small element tree under a
// user-agent sheet and the launcher's own sheet. SetUp loads the sheets and adds the elements
// parents first. A test calls style() to compute the whole tree and get one element, then reads
// further elements of the same pass from the styles vector. Changes to attributes or state bits
// show only after another style() call.
class LauncherSheet : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string ua = read_fixture("ua_subset.css");
        std::string launcher = read_launcher_sheet();
        // The expected values below belong to this exact sheet, so a changed length stops the test
        // here instead of failing in many places. A fatal failure in SetUp also skips the test
        // body.
        ASSERT_EQ(launcher.size(), 5058u);
        SheetParseOptions opts;
        // Both sheets share one origin, so at equal specificity the later one wins. The launcher's
        // sheet therefore has to be appended second.
        opts.origin = Origin::UserAgent;
        stylist.append_sheet(parse_stylesheet(ua, opts));
        stylist.append_sheet(parse_stylesheet(launcher, opts));

        // The order of these calls matters: html must be the first element, because style() takes
        // element 1 as the root, and each parent must exist before its children.
        html = t.add(0, "html");
        body = t.add(html, "body");
        main = t.add(body, "main", {{"class", "launcher"}});
        ElementId top = t.add(main, "div", {{"class", "top-row"}});
        ElementId brand_row = t.add(top, "div", {{"class", "brand-row"}});
        brand_mark = t.add(brand_row, "div", {{"class", "brand-mark"}});
        ElementId words = t.add(brand_row, "div");
        t.add(words, "div", {{"class", "brand"}});
        t.add(words, "div", {{"class", "product"}});
        ElementId card = t.add(main, "section", {{"class", "status-card"}});
        icon = t.add(card, "div", {{"class", "status-icon error"}});
        ElementId copy = t.add(card, "div", {{"class", "status-copy"}});
        t.add(copy, "div", {{"class", "eyebrow"}});
        h1 = t.add(copy, "h1");
        p = t.add(copy, "p");
        track = t.add(main, "div", {{"class", "progress-track"}});
        // The inline width competes with the sheet's own rules for this class, which ProgressBars
        // checks both with and without it.
        value = t.add(track, "div", {{"class", "progress-value"}, {"style", "width: 12.3%"}});
        footer = t.add(main, "footer");
        ElementId info = t.add(footer, "div");
        t.add(info, "div", {{"class", "installed"}});
        target = t.add(info, "div", {{"class", "target"}});
        ElementId actions = t.add(footer, "div", {{"class", "actions"}});
        update = t.add(actions, "button", {{"class", "secondary"}});
        run = t.add(actions, "button");
    }

    // Resolves the whole tree top-down, as a restyle traversal would.
    const ComputedStyle& style(ElementId e) {
        // Drops all results of the previous call, so a reference from an earlier style() must not
        // be read after a new one. The extra slot lets ids index the vector directly.
        styles.assign(t.size() + 1, nullptr);
        for (ElementId id = 1; id <= t.size(); ++id) {
            ElementId parent = t.node(id).parent;
            // The root gets null for both inputs. Every other element gets its parent's finished
            // style and that of element 1.
            StyleInputs in{parent ? styles[parent].get() : nullptr, parent ? styles[1].get() : nullptr};
            styles[id] = stylist.compute_style(t, id, in);
        }
        return *styles[e];
    }

    Stylist stylist{Device{"screen", 620, 330, 1, ColorScheme::Light, nullptr}};
    TestTree t;
    std::vector<ComputedStyleRef> styles;
    ElementId html, body, main, brand_mark, icon, h1, p, track, value, footer, target, update, run;
};

TEST_F(LauncherSheet, PageAndContainer) {
    const ComputedStyle& b = style(body);
    // Percentages are stored as fractions, so 100% is 1.
    EXPECT_EQ(b.box->width, Size::length(LengthPct::from_fraction(1)));
    EXPECT_EQ(b.margin->left, LengthPctAuto::length(LengthPct::from_px(0)));  // the sheet beats body's 8px
    EXPECT_EQ(b.box->overflow_y, Overflow::Hidden);
    ASSERT_EQ(b.font->family.size(), 2u);
    EXPECT_EQ(b.font->family[0].name, "Outfit");
    EXPECT_EQ(b.font->family[1].generic, FontFamily::Generic::SansSerif);
    EXPECT_EQ(rgb(b.text->color), "rgb(244, 247, 251)");
    EXPECT_EQ(rgb(b.background->color), "rgb(10, 14, 22)");
    EXPECT_EQ(b.box->box_sizing, BoxSizing::BorderBox);

    // Reads from the pass that style(body) ran. Calling style(main) would replace the styles that
    // b refers to, and b is compared again at the end.
    const ComputedStyle& m = *styles[main];
    EXPECT_EQ(serialize_display(m.box->display), "flex");
    EXPECT_EQ(m.flex->direction, FlexDirection::Column);
    EXPECT_EQ(m.padding->top, LengthPct::from_px(28));
    EXPECT_EQ(m.padding->right, LengthPct::from_px(30));
    EXPECT_EQ(m.padding->bottom, LengthPct::from_px(24));
    EXPECT_EQ(m.padding->left, LengthPct::from_px(30));
    ASSERT_EQ(m.background->layer_count(), 1u);
    const Image& img = m.background->images[0];
    ASSERT_EQ(img.kind, Image::Kind::Gradient);
    EXPECT_EQ(img.gradient->angle_deg, 145);
    ASSERT_EQ(img.gradient->stops.size(), 3u);
    EXPECT_EQ(rgb(img.gradient->stops[1].color), "rgb(10, 14, 22)");
    EXPECT_EQ(img.gradient->stops[1].position, LengthPct::from_fraction(0.62f));
    // The shorthand reset the colour under the gradient.
    EXPECT_EQ(rgb(m.background->color), "rgba(0, 0, 0, 0)");
    // Inherited records stay shared when nothing inherited changes.
    EXPECT_TRUE(m.font.same_record(b.font));
    EXPECT_TRUE(m.text.same_record(b.text));
}

TEST_F(LauncherSheet, StatusCard) {
    const ComputedStyle& i = style(icon);
    EXPECT_EQ(rgb(i.border->top.color), "rgb(255, 128, 124)");  // .status-icon.error over .status-icon
    EXPECT_EQ(i.border->top.width, 1);
    EXPECT_EQ(rgb(i.background->color), "rgb(58, 32, 38)");
    EXPECT_EQ(i.font->size, 15);
    EXPECT_EQ(i.font->weight, 600);
    // A radius of 50% is kept as the fraction 0.5 and not turned into pixels, since the box size
    // is not known at this stage.
    EXPECT_EQ(i.border->top_left.horizontal, LengthPct::from_fraction(0.5f));
    EXPECT_EQ(i.flex->grow, 0);
    EXPECT_EQ(i.flex->shrink, 0);
    EXPECT_EQ(i.text->line_height.value, 20);

    const ComputedStyle& heading = *styles[h1];
    EXPECT_EQ(heading.margin->top, LengthPctAuto::length(LengthPct::from_px(5)));
    EXPECT_EQ(heading.margin->right, LengthPctAuto::length(LengthPct::from_px(0)));
    EXPECT_EQ(heading.margin->bottom, LengthPctAuto::length(LengthPct::from_px(4)));
    EXPECT_EQ(heading.font->size, 22);
    EXPECT_EQ(heading.font->weight, 600);
    // The kind tells that the 27 on the next line is a length in pixels and not a multiple of the
    // font size.
    EXPECT_EQ(heading.text->line_height.kind, LineHeight::Kind::Length);
    EXPECT_EQ(heading.text->line_height.value, 27);

    const ComputedStyle& para = *styles[p];
    EXPECT_EQ(para.box->max_height, Size::length(LengthPct::from_px(38)));
    EXPECT_EQ(para.box->overflow_x, Overflow::Hidden);
    EXPECT_EQ(para.margin->top, LengthPctAuto::length(LengthPct::from_px(0)));
}

TEST_F(LauncherSheet, ProgressBars) {
    const ComputedStyle& v = style(value);
    // The style attribute beats the sheet.
    EXPECT_EQ(v.box->width, Size::length(LengthPct::from_fraction(0.123f)));
    EXPECT_EQ(v.box->height, Size::length(LengthPct::from_fraction(1)));
    EXPECT_EQ(rgb(v.background->color), "rgb(91, 212, 250)");

    // The rule for the indeterminate bar depends on the track's class, so changing the parent must
    // change the style of the value element inside it.
    t.set_attr(track, "class", "progress-track indeterminate");
    // Clearing the attributes takes the style attribute away but also the class, which is
    // therefore added back.
    t.node(value).attrs.clear();
    t.node(value).attrs.emplace_back("class", "progress-value");
    // The parsed inline block is held apart from the attribute list. If it stayed, its 12.3% would
    // still beat the sheet's 38%.
    t.node(value).style = nullptr;
    const ComputedStyle& ind = style(value);
    EXPECT_EQ(ind.box->width, Size::length(LengthPct::from_fraction(0.38f)));
    // A 31% margin and a 38% width leave 31% on the right, so the bar sits in the middle of the
    // track.
    EXPECT_EQ(ind.margin->left, LengthPctAuto::length(LengthPct::from_fraction(0.31f)));
    EXPECT_EQ(rgb(ind.background->color), "rgb(58, 174, 213)");
}

TEST_F(LauncherSheet, FooterAndButtons) {
    const ComputedStyle& f = style(footer);
    // Grow 1, shrink 1 and a basis of 0% are what the shorthand flex: 1 expands to. The basis is
    // the fraction 0, a percentage and not 0px.
    EXPECT_EQ(f.flex->grow, 1);
    EXPECT_EQ(f.flex->shrink, 1);
    EXPECT_EQ(f.flex->basis, Size::length(LengthPct::from_fraction(0)));
    EXPECT_EQ(f.flex->align_items.keyword, AlignKeyword::FlexEnd);
    EXPECT_EQ(f.flex->justify_content.keyword, AlignKeyword::SpaceBetween);

    const ComputedStyle& tg = *styles[target];
    ASSERT_EQ(tg.font->family.size(), 1u);
    EXPECT_EQ(tg.font->family[0].generic, FontFamily::Generic::Monospace);
    EXPECT_EQ(tg.font->size, 9);

    const ComputedStyle& r = *styles[run];
    // inline-flex from the user-agent sheet, blockified as an item of the .actions flex box.
    EXPECT_EQ(serialize_display(r.box->display), "flex");
    // The display from before blockification is kept next to the adjusted one, so both can be
    // checked.
    EXPECT_EQ(serialize_display(r.box->original_display), "inline-flex");
    EXPECT_EQ(r.box->min_width, Size::length(LengthPct::from_px(94)));
    EXPECT_EQ(r.padding->top, LengthPct::from_px(0));
    EXPECT_EQ(r.padding->left, LengthPct::from_px(18));
    EXPECT_EQ(r.border->top_left.horizontal, LengthPct::from_px(7));
    EXPECT_EQ(rgb(r.border->left.color), "rgb(81, 199, 237)");
    EXPECT_EQ(r.text->text_wrap_mode, TextWrapMode::Nowrap);
    EXPECT_EQ(r.text->text_align, TextAlign::Center);
    EXPECT_EQ(r.ui->cursor, CursorKeyword::Pointer);
    EXPECT_EQ(rgb(r.background->color), "rgb(21, 58, 77)");
    EXPECT_EQ(rgb(styles[update]->background->color), "rgb(24, 35, 51)");
}

TEST_F(LauncherSheet, HoverAndDisabledStates) {
    // One button in one state with the values expected for it. The name only labels a failure, and
    // secondary chooses the update button over the run button.
    struct Case {
        const char* name;
        bool secondary;
        std::uint64_t state;
        const char* border;
        const char* color;
        const char* background;
        CursorKeyword cursor;
    };
    using namespace element_state;
    // The interesting rows are hover and disabled together. For run the disabled colours win on
    // order. For update, button.secondary:hover counts two class-level selectors against one in
    // button:disabled, so its background wins, while the border, text and cursor still come from
    // the disabled look.
    const Case cases[] = {
        {"run", false, kEnabled, "rgb(81, 199, 237)", "rgb(234, 250, 255)", "rgb(21, 58, 77)",
         CursorKeyword::Pointer},
        {"run hover", false, kEnabled | kHover, "rgb(81, 199, 237)", "rgb(234, 250, 255)", "rgb(28, 75, 98)",
         CursorKeyword::Pointer},
        // button:disabled comes after button:hover with the same specificity.
        {"run disabled hover", false, kDisabled | kHover, "rgb(48, 59, 76)", "rgb(95, 107, 124)",
         "rgb(21, 29, 41)", CursorKeyword::Default},
        {"update hover", true, kEnabled | kHover, "rgb(80, 96, 120)", "rgb(192, 202, 215)", "rgb(32, 46, 66)",
         CursorKeyword::Pointer},
        // button.secondary:hover is more specific than button:disabled for the background.
        {"update disabled hover", true, kDisabled | kHover, "rgb(48, 59, 76)", "rgb(95, 107, 124)",
         "rgb(32, 46, 66)", CursorKeyword::Default},
        {"update disabled", true, kDisabled, "rgb(48, 59, 76)", "rgb(95, 107, 124)", "rgb(21, 29, 41)",
         CursorKeyword::Default},
    };
    for (const Case& c : cases) {
        ElementId b = c.secondary ? update : run;
        // Replaces the whole state word, so nothing from an earlier case remains on this button.
        // Only the bits change, without a disabled attribute, so the pseudo-classes have to match
        // on the bits alone.
        t.node(b).state = c.state;
        // Computes the tree again for each case, because a style from the previous case would
        // still show the old state.
        const ComputedStyle& s = style(b);
        EXPECT_EQ(rgb(s.border->top.color), c.border) << c.name;
        EXPECT_EQ(rgb(s.text->color), c.color) << c.name;
        EXPECT_EQ(rgb(s.background->color), c.background) << c.name;
        EXPECT_EQ(s.ui->cursor, c.cursor) << c.name;
    }
}

}  // namespace
}  // namespace css_engine
