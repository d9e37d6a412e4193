// Grid values, lists, tables, decorations and replaced-content fitting.
#include <gtest/gtest.h>

#include "css_engine/preferences.hpp"
#include "css_engine/serialize.hpp"
#include "css_engine/stylist.hpp"
#include "test_tree.hpp"

namespace css_engine {
namespace {

using testing::TestTree;

// Checks how CSS text becomes computed style values, from grid tracks to overflow. Most checks
// send a style attribute through this helper, which puts it on a lone div, computes that div
// without a parent style and hands back the record for its grouped fields to be read. Invalid text
// goes straight to parse_style_attribute instead, where an empty result shows that the declaration
// was dropped. Inheritance needs parent records, so the list test builds its own tree and computes
// the parent first.
ComputedStyleRef style_of(const std::string& declarations) {
    TestTree t;
    ElementId e = t.add(0, "div", {{"style", declarations}});
    Stylist s;
    // The empty parent argument leaves inherited properties at their initial values, so 1em is
    // 16px in the tests below. The tree and the stylist die on return; callers keep only the
    // returned reference.
    return s.compute_style(t, e, {});
}

TEST(Grid, TrackListsWithNamesRepeatAndMinmax) {
    auto s = style_of(
        "grid-template-columns: [a] 100px repeat(2, [b] 1fr minmax(10px, auto)) [c d] fit-content(20%);"
        "grid-template-rows: repeat(auto-fill, 50px); grid-auto-rows: min-content 2fr; grid-auto-flow: "
        "column dense");
    const GridGroup& g = *s->grid;
    ASSERT_FALSE(g.template_columns.none);
    const auto& items = g.template_columns.items;
    // Line names and tracks share one ordered list: [a], 100px, the repeat, [c d] and fit-content
    // make five items. The repeat counts once and is not expanded.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].names, std::vector<std::string>{"a"});
    EXPECT_EQ(items[1].track.min.length, LengthPct::from_px(100));
    ASSERT_EQ(items[2].kind, TrackListItem::Kind::Repeat);
    EXPECT_EQ(items[2].repeat.count, 2);
    ASSERT_EQ(items[2].repeat.tracks.size(), 2u);
    // Names inside a repeat are kept per position, so index 0 holds those in front of the first
    // repeated track.
    EXPECT_EQ(items[2].repeat.names[0], std::vector<std::string>{"b"});
    EXPECT_EQ(items[2].repeat.tracks[0].max.kind, TrackBreadth::Kind::Flex);
    EXPECT_EQ(items[2].repeat.tracks[1].kind, TrackSize::Kind::MinMax);
    EXPECT_EQ(items[3].names, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(items[4].track.kind, TrackSize::Kind::FitContent);
    EXPECT_EQ(g.template_rows.items[0].repeat.kind, TrackRepeat::Kind::AutoFill);
    ASSERT_EQ(g.auto_rows.size(), 2u);
    // A lone 2fr can be read from the min side, just as the lone 1fr above is read from the max
    // side.
    EXPECT_EQ(g.auto_rows[1].min.flex, 2);
    EXPECT_TRUE(g.auto_flow_column);
    EXPECT_TRUE(g.auto_flow_dense);

    // Each string holds a single declaration, so one rejected value must leave the block empty.
    // The rules covered: a repeat count of at least 1, no fr as a minimum, one automatic repeat
    // per list, span reserved as a line name, no negative fr, one axis for the flow, and at least
    // one track beside the names.
    const char* bad[] = {"grid-template-columns: repeat(0, 1px)",
                         "grid-template-columns: minmax(1fr, 1px)",
                         "grid-template-columns: repeat(auto-fill, 1px) repeat(auto-fit, 2px)",
                         "grid-template-columns: [span] 1px",
                         "grid-template-columns: -1fr",
                         "grid-auto-flow: row column",
                         "grid-template-columns: [a]"};
    for (const char* text : bad) {
        EXPECT_TRUE(parse_style_attribute(text).empty()) << text;
    }
}

TEST(Grid, TemplateAreas) {
    // Both quote styles are accepted, and the dot is an unnamed cell: three rows of two columns
    // yield only head, nav and main.
    auto s = style_of("grid-template-areas: 'head head' \"nav main\" '. main'");
    const GridTemplateAreas& a = s->grid->template_areas;
    EXPECT_EQ(a.columns, 2);
    ASSERT_EQ(a.areas.size(), 3u);
    // A missing name gives a default GridArea, so the comparison fails with a readable message and
    // nothing is dereferenced.
    auto find = [&](const std::string& n) {
        for (const auto& x : a.areas) {
            if (x.name == n)
                return x;
        }
        return GridArea{};
    };
    // The numbers are row start, row end, column start and column end, as grid lines counted from
    // 1 with the end line after the last cell. main fills rows 2 and 3 of column 2, hence 2, 4, 2,
    // 3.
    EXPECT_EQ(find("main"), (GridArea{"main", 2, 4, 2, 3}));
    EXPECT_EQ(find("head"), (GridArea{"head", 1, 2, 1, 3}));
    EXPECT_TRUE(parse_style_attribute("grid-template-areas: 'a b' 'b a'").empty());  // not rectangles
    // Rows must have the same number of cells; here they have two and one.
    EXPECT_TRUE(parse_style_attribute("grid-template-areas: 'a b' 'c'").empty());
    EXPECT_TRUE(parse_style_attribute("grid-template-areas: 'a ! b'").empty());
}

TEST(Grid, PlacementsAndShorthands) {
    // A lone name in grid-area is copied to all four edges. The later grid-row-end then replaces
    // just one of them, so the order of the two declarations matters.
    auto s = style_of("grid-area: main; grid-row-end: span 2 name");
    const GridGroup& g = *s->grid;
    // The 0 means that no line number was given, which is unambiguous because 0 is not a valid
    // line.
    EXPECT_EQ(g.row_start, (GridLine{GridLine::Kind::Line, 0, "main"}));
    EXPECT_EQ(g.column_start, (GridLine{GridLine::Kind::Line, 0, "main"}));
    EXPECT_EQ(g.column_end, (GridLine{GridLine::Kind::Line, 0, "main"}));
    EXPECT_EQ(g.row_end, (GridLine{GridLine::Kind::Span, 2, "name"}));
    auto t = style_of("grid-column: 2 / -1; grid-row: span 3");
    EXPECT_EQ(t->grid->column_start, (GridLine{GridLine::Kind::Line, 2, ""}));
    EXPECT_EQ(t->grid->column_end, (GridLine{GridLine::Kind::Line, -1, ""}));
    EXPECT_EQ(t->grid->row_start, (GridLine{GridLine::Kind::Span, 3, ""}));
    // Only a bare name is copied to an omitted end; after a span the end falls back to auto.
    EXPECT_EQ(t->grid->row_end.kind, GridLine::Kind::Auto);
    // Rows come before the slash and columns after it. The two row sizes are two items, while
    // repeat(3, 1fr) stays one item with a count of 3.
    auto u = style_of("grid: 40px auto / repeat(3, 1fr)");
    EXPECT_EQ(u->grid->template_rows.items.size(), 2u);
    EXPECT_EQ(u->grid->template_columns.items[0].repeat.count, 3);
    const char* bad[] = {"grid-row: 0", "grid-row: span -1", "grid-row: span", "grid-column: 1 / 2 / 3",
                         "grid-row-start: auto 1"};
    for (const char* text : bad) {
        EXPECT_TRUE(parse_style_attribute(text).empty()) << text;
    }
}

}  // namespace
}  // namespace css_engine

namespace css_engine {
namespace {

TEST(MoreValues, ListsTablesDecorationsAndReplacedContent) {
    TestTree t;
    ElementId ul =
        t.add(0, "ul",
              {{"style", "list-style: square inside; border-collapse: collapse; border-spacing: 2px 4px"}});
    ElementId li =
        t.add(ul, "li", {{"style", "text-decoration: underline dotted red; vertical-align: -2px"}});
    ElementId img = t.add(ul, "img",
                          {{"style",
                            "object-fit: cover; object-position: right 10px top 0px; image-rendering: "
                            "pixelated; list-style: none"}});
    Stylist s;
    ComputedStyleRef a = s.compute_style(t, ul, {});
    // The ul sits at the top of the tree, so its record fills both parent slots. It has to be
    // computed first, or there would be nothing for the li and img to inherit.
    ComputedStyleRef b = s.compute_style(t, li, {a.get(), a.get()});
    ComputedStyleRef c = s.compute_style(t, img, {a.get(), a.get()});
    EXPECT_EQ(b->ui->list_style_type.value, "square");  // inherited
    EXPECT_EQ(b->ui->list_style_position, ListStylePosition::Inside);
    EXPECT_EQ(b->ui->border_collapse, BorderCollapse::Collapse);
    // The second length of border-spacing is the vertical one, so 2px 4px gives 4 here.
    EXPECT_EQ(b->ui->border_spacing_y, 4);
    EXPECT_EQ(b->misc->text_decoration_line, text_decoration::kUnderline);
    EXPECT_EQ(b->misc->text_decoration_style, TextDecorationStyle::Dotted);
    EXPECT_EQ(b->misc->vertical_align.length, LengthPct::from_px(-2));
    EXPECT_EQ(c->misc->object_fit, ObjectFit::Cover);
    EXPECT_EQ(c->misc->object_position_y.resolve(100), 0);
    // An offset from the right edge is stored as a distance from the left: 100% less 10px.
    EXPECT_EQ(serialize_length_percentage(c->misc->object_position_x), "calc(100% - 10px)");
    EXPECT_EQ(c->ui->image_rendering, ImageRendering::Pixelated);
    // The img's own none must win over the square it would otherwise inherit, and the one keyword
    // clears both the marker type and the image.
    EXPECT_EQ(c->ui->list_style_type.kind, ListStyleType::Kind::None);
    EXPECT_EQ(c->ui->list_style_image.kind, Image::Kind::None);
    // Only the type and the image can take none, so a third one has no property left to go to.
    EXPECT_TRUE(parse_style_attribute("list-style: none none none").empty());
    // Three-value positions belong to backgrounds only.
    EXPECT_TRUE(parse_style_attribute("object-position: right 10px top").empty());
    EXPECT_FALSE(parse_style_attribute("background-position: right 10px top").empty());
    // In transform-origin a third value is the z offset, not an edge offset.
    auto origin = style_of("transform-origin: left top 10px");
    EXPECT_EQ(origin->effects->transform_origin_x, LengthPct::from_fraction(0));
    EXPECT_EQ(origin->effects->transform_origin_y, LengthPct::from_fraction(0));
    EXPECT_TRUE(parse_style_attribute("text-decoration-line: underline underline").empty());
    EXPECT_TRUE(parse_style_attribute("border-spacing: -1px").empty());
}

TEST(MoreValues, TextIndentTakesItsKeywordsInAnyOrder) {
    // With no parent the font size is 16px, so 2em becomes 32px. The keywords may stand on either
    // side of the length.
    EXPECT_EQ(style_of("text-indent: hanging 2em each-line")->text->text_indent, LengthPct::from_px(32));
    EXPECT_EQ(style_of("text-indent: 10% hanging")->text->text_indent, LengthPct::from_fraction(0.1f));
    // Exactly one length is required, and a keyword may not be repeated.
    for (const char* bad :
         {"text-indent: hanging", "text-indent: 1px hanging hanging", "text-indent: 1px 2px"}) {
        EXPECT_TRUE(parse_style_attribute(bad).empty()) << bad;
    }
}

TEST(Preferences, NamedValuesKeepTheirType) {
    set_bool_preference("layout.grid.enabled", true);
    set_int_preference("layout.threads", -1);
    EXPECT_EQ(bool_preference("layout.grid.enabled"), true);
    EXPECT_EQ(int_preference("layout.threads"), -1);
    EXPECT_EQ(int_preference("layout.grid.enabled"), std::nullopt);  // set as a bool
    // A name that was never set gives nullopt, which callers can tell apart from a stored false.
    EXPECT_EQ(bool_preference("layout.never.set"), std::nullopt);
    set_bool_preference("layout.grid.enabled", false);
    EXPECT_EQ(bool_preference("layout.grid.enabled"), false);
}

TEST(AppUnits, BorderAndOutlineWidths) {
    auto s = style_of("border: 1.5px solid; outline: 0.33px none");
    // One px is 60 app units, so 1.5px is 90 and the fraction survives.
    EXPECT_EQ(s->border->top.width_app_units(), 90);
    EXPECT_EQ(s->outline->used_width_app_units(), 0);  // no style: nothing drawn
    auto drawn = style_of("outline: 0.33px dashed");
    // 0.33 times 60 is 19.8, which rounds to 20; cutting off the fraction would give 19.
    EXPECT_EQ(drawn->outline->used_width_app_units(), 20);
    // Too large a width is held at the biggest 32-bit signed integer and does not wrap round.
    EXPECT_EQ(px_to_app_units(1e12f), 2147483647);
    // -0.01 times 60 is -0.6, which becomes -1 and not 0.
    EXPECT_EQ(px_to_app_units(-0.01f), -1);
}

}  // namespace
}  // namespace css_engine

namespace css_engine {
namespace {

// Flow-relative properties land on the physical sides of horizontal, left-to-right writing.
TEST(LogicalProperties, MapToPhysicalSides) {
    using Read = std::string (*)(const ComputedStyle&);
    struct Case {
        const char* css;
        Read read;
        const char* expected;
    };
    // Static storage lets the lambdas below use this without capturing it. They must stay free of
    // captures, because only then do they convert to the plain function pointer Read.
    static constexpr auto joined = [](const ComputedStyle& s, std::initializer_list<const char*> names) {
        std::string out;
        for (const char* n : names) {
            // Two appends: GCC 12 at -O3 raises a false -Wrestrict on a literal put in front of a temporary.
            if (!out.empty()) {
                out += ' ';
            }
            // A property that cannot be serialized shows up as a question mark, so the mismatch is
            // visible in the failure output.
            out += serialize_computed_value(s, n).value_or("?");
        }
        return out;
    };
    Read margins = [](const ComputedStyle& s) {
        return joined(s, {"margin-top", "margin-right", "margin-bottom", "margin-left"});
    };
    Read paddings = [](const ComputedStyle& s) {
        return joined(s, {"padding-top", "padding-right", "padding-bottom", "padding-left"});
    };
    Read insets = [](const ComputedStyle& s) { return joined(s, {"top", "right", "bottom", "left"}); };
    // Three styles and one width share a string, so a single row can check both. The left width
    // reads 0px whenever the left style is none, even if a width such as 5px was declared.
    Read borders = [](const ComputedStyle& s) {
        return joined(s,
                      {"border-top-style", "border-right-style", "border-bottom-style", "border-left-width"});
    };
    // Block start and end are top and bottom, inline start and end are left and right. Results are
    // listed top, right, bottom, left: in the third row margin sets 9px everywhere, then the later
    // declarations change left to 40px and bottom to auto.
    const Case cases[] = {
        {"margin-block: 1em", margins, "16px 0px 16px 0px"},
        {"margin-block: 1px 2px; margin-inline: 3px 4px", margins, "1px 4px 2px 3px"},
        {"margin: 9px; margin-inline-start: 40px; margin-block-end: auto", margins, "9px 9px auto 40px"},
        {"padding-inline-start: 40px", paddings, "0px 0px 0px 40px"},
        {"padding-block: 5%; padding-inline-end: 2px", paddings, "5% 2px 5% 0px"},
        {"inset-inline-start: 0; inset-inline-end: 0; inset-block: 7px", insets, "7px 0px 7px 0px"},
        {"border-block-style: solid; border-inline: 3px dashed", borders, "solid dashed solid 3px"},
        {"border-block-start: 2px solid; border-inline-width: 5px", borders, "solid none none 0px"},
        // A declaration that does not parse leaves the earlier one in force.
        {"margin-block: 4px; margin-block: 1px 2px 3px", margins, "4px 0px 4px 0px"},
    };
    for (const Case& c : cases) {
        // The temporary style lives until the end of this statement, and the reader returns its
        // own string, so nothing refers to a freed record.
        EXPECT_EQ(c.read(*style_of(c.css)), c.expected) << c.css;
    }
}

TEST(Overflow, AScrollingAxisTurnsTheOtherFromVisible) {
    struct Case {
        const char* css;
        Overflow x, y;
    };
    // An axis left at visible computes to auto once the other one scrolls, and hidden counts as
    // scrolling: overflow-x: hidden alone gives hidden and auto. Clip on one axis does not have
    // this effect, so the other stays visible.
    const Case cases[] = {
        {"overflow-x: hidden", Overflow::Hidden, Overflow::Auto},
        {"overflow-y: scroll; overflow-x: clip", Overflow::Clip, Overflow::Scroll},
        {"overflow: clip", Overflow::Clip, Overflow::Clip},
        {"overflow-x: clip", Overflow::Clip, Overflow::Visible},
        {"overflow: visible auto", Overflow::Auto, Overflow::Auto},
    };
    for (const Case& c : cases) {
        auto s = style_of(c.css);
        EXPECT_EQ(s->box->overflow_x, c.x) << c.css;
        EXPECT_EQ(s->box->overflow_y, c.y) << c.css;
    }
}

}  // namespace
}  // namespace css_engine
