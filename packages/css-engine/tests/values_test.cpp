// Colours, lengths and calc(), media queries, var(), declaration blocks and sheets.
#include <gtest/gtest.h>

#include "css_engine/color.hpp"
#include "css_engine/media.hpp"
#include "css_engine/serialize.hpp"
#include "css_engine/stylist.hpp"
#include "test_support.hpp"
#include "test_tree.hpp"

namespace css_engine {
namespace {

using testing::rgb;
using testing::TestTree;

// Feeds CSS text through the engine and checks what comes out, from single parsed values up to
// whole cascades. The cascade tests share one path: text becomes a sheet or a style block, a
// TestTree supplies the elements, a Stylist gathers the sheets, and compute_style returns the
// record whose fields are compared. Trees and stylists are local to a test or a loop pass, so no
// state carries over. Where inheritance matters, styles are computed from the root down, because a
// child's call takes raw pointers to its parent's and root's results, and the refs owning those
// must still be alive.
TEST(Colors, ParseAndSerialize) {
    // Channels out of range clamp, so 300 and -5 become 255 and 0, and halves round up: 50% of 255
    // is 127.5 and gives 128. Alpha prints in the shortest form that maps back to the same byte:
    // 0x80 is 128/255 and prints 0.5, but 0xdd is 221/255 and needs 0.867, since 0.87 would map
    // back to 222. For hwb(0 60% 60%) the two shares exceed 100% and are scaled down, 60/120 =
    // 0.5, which is mid grey.
    const std::pair<const char*, const char*> cases[] = {
        {"#f00", "rgb(255, 0, 0)"},
        {"#FF000080", "rgba(255, 0, 0, 0.5)"},
        {"#abcd", "rgba(170, 187, 204, 0.867)"},
        {"rgb(1, 2, 3)", "rgb(1, 2, 3)"},
        {"rgba(255,0,0,.25)", "rgba(255, 0, 0, 0.25)"},
        {"rgb(100% 0% 50% / 50%)", "rgba(255, 0, 128, 0.5)"},
        {"rgb(300 -5 0)", "rgb(255, 0, 0)"},
        {"rgb(none 10 20)", "rgb(0, 10, 20)"},
        {"hsl(120, 100%, 50%)", "rgb(0, 255, 0)"},
        {"hsl(120deg 100% 25% / 0.5)", "rgba(0, 128, 0, 0.5)"},
        {"hsla(-120, 100%, 50%, 1)", "rgb(0, 0, 255)"},
        {"hwb(0 0% 0%)", "rgb(255, 0, 0)"},
        {"hwb(0 60% 60%)", "rgb(128, 128, 128)"},
        {"RebeccaPurple", "rgb(102, 51, 153)"},
        {"transparent", "rgba(0, 0, 0, 0)"},
        {"rgba(128, 128, 128, 0.7)", "rgba(128, 128, 128, 0.7)"},
        {"CanvasText", "rgb(0, 0, 0)"},
        {"oklab(0.627955 0.224863 0.125846)", "rgb(255, 0, 0)"},
        {"oklch(100% 0 0)", "rgb(255, 255, 255)"},
        {"oklch(0.519752 0.176858 142.495 / 0.5)", "rgba(0, 128, 0, 0.5)"},
        {"lab(54.2917 80.8125 69.8851)", "rgb(255, 0, 0)"},
        {"lch(29.5683 131.201 301.364)", "rgb(0, 0, 255)"},
        {"lab(0% 0 0)", "rgb(0, 0, 0)"},
        {"buttonface", "rgb(239, 239, 239)"},
    };
    for (const auto& [in, out] : cases) {
        auto c = parse_color(in);
        // Must be an ASSERT, not an EXPECT: the next line dereferences the optional.
        ASSERT_TRUE(c.has_value()) << in;
        EXPECT_EQ(serialize_color(c->rgba), out) << in;
    }
    // The rejected texts mostly break syntax rules rather than ranges. Commas and spaces may not
    // mix, the comma form of rgb() may not mix percentages with numbers, hwb() and lab() have no
    // comma form, a hue may not be a percentage, and neither an alpha nor a chroma may be an
    // angle.
    const char* bad[] = {"#ff",
                         "#ggg",
                         "rgb(1, 2)",
                         "rgb(1 2, 3)",
                         "rgb(1%, 2, 3)",
                         "hsl(1%, 2%, 3%)",
                         "hwb(0, 0%, 0%)",
                         "rgb(1 2 3 / 1deg)",
                         "notacolor",
                         "rgb(1, 2, 3, 4, 5)",
                         "lab(50, 0, 0)",
                         "oklch(0.5 0.1 10%)",
                         "lch(50 10deg 0)"};
    for (const char* in : bad) {
        EXPECT_FALSE(parse_color(in).has_value()) << in;
    }
    // currentColor has no channels of its own at parse time, since it stands for the element's
    // color property, so the parser reports it through a flag instead.
    EXPECT_TRUE(parse_color("currentColor")->is_current_color);
}

// Resolution runs in two steps: compute_length_percentage uses the context to settle font-relative
// units, and resolve then applies the percentage basis. The steps are separate because the basis
// is a layout size that is not known when the style is computed.
TEST(Values, CalcResolvesWithAPercentageBasis) {
    struct Case {
        const char* text;
        // The length that 100% stands for; it is 0 in the rows whose text has no percentage.
        float basis;
        float expected;
    };
    // Worked rows: (1em + 2px) * 2 is (16 + 2) * 2 = 36; 5% of 1000 is 50, which clamp() cuts to
    // 40; 1in is 96px, so subtracting 90px leaves 6. The last row stays at -10 because no clamp
    // mode is passed.
    const Case cases[] = {
        {"calc(10px + 50%)", 200, 110},
        {"calc(100% - 2 * 10px)", 100, 80},
        {"calc((1em + 2px) * 2)", 0, 36},
        {"calc(100px / 4)", 0, 25},
        {"min(50%, 30px)", 100, 30},
        {"max(50%, 30px)", 100, 50},
        {"clamp(10px, 5%, 40px)", 1000, 40},
        {"calc(1in - 90px)", 0, 6},
        {"calc(-10px)", 0, -10},
    };
    LengthContext ctx;  // 16px font
    for (const auto& c : cases) {
        ComponentValues v = parse_component_values(c.text);
        // A math function parses to a single component value holding all its arguments, so item 0
        // is the whole expression.
        auto lp = parse_length_percentage(v.at(0));
        ASSERT_TRUE(lp.has_value()) << c.text;
        EXPECT_FLOAT_EQ(compute_length_percentage(*lp, ctx).resolve(c.basis), c.expected) << c.text;
    }
    // A plus sign needs white space on both sides, a product needs a plain number on one side, and
    // a divisor must be a number. calc(5) is well formed but is a number rather than a length, and
    // clamp() needs all three arguments.
    const char* bad[] = {"calc(10px+5px)", "calc(10px * 5px)", "calc(10px / 2px)", "calc(5)",
                         "calc(1px + 2)",  "clamp(1px, 2px)",  "calc()",           "min()"};
    for (const char* text : bad) {
        EXPECT_FALSE(parse_length_percentage(parse_component_values(text).at(0)).has_value()) << text;
    }
    // A non-negative property clamps a negative calc() when resolved.
    auto neg = parse_length_percentage(parse_component_values("calc(10px - 50%)").at(0));
    // With a basis of 100 the sum is 10 - 50 = -40, which becomes 0. The sign depends on the
    // basis, so the clamp mode has to travel with the computed value and cannot be applied while
    // parsing.
    EXPECT_EQ(compute_length_percentage(*neg, ctx, ClampMode::NonNegative).resolve(100), 0);
}

TEST(Media, QueriesAgainstADevice) {
    // The numbers sit close to the limits tested below: the width of 620 falls between the 600px
    // and 620px bounds, and 620/330 is about 1.88, just above 16/9 at about 1.78.
    Device d{"screen", 620, 330, 1.5f, ColorScheme::Dark, nullptr};
    // An empty list matches every device, and a comma means "or", so one matching query is enough.
    // In a media query em is taken from the initial font size, so 37.5em is 37.5 * 16 = 600px and
    // passes at 620.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"all", true},
        {"screen", true},
        {"print", false},
        {"not print", true},
        {"only screen and (min-width: 600px)", true},
        {"screen and (max-width: 600px)", false},
        {"(width >= 620px)", true},
        {"(400px < width < 600px)", false},
        {"(300px <= height <= 400px)", true},
        {"(orientation: landscape)", true},
        {"(prefers-color-scheme: dark)", true},
        {"(prefers-color-scheme: light)", false},
        {"(min-resolution: 1.5dppx)", true},
        {"(min-resolution: 2dppx)", false},
        {"(min-aspect-ratio: 16/9)", true},
        {"(hover: hover) and (pointer: fine)", true},
        {"(max-width: 100px), (min-width: 500px)", true},
        {"not (max-width: 100px)", true},
        {"(unknown-feature)", false},
        {"screen and", false},
        {"(min-width: 37.5em)", true},
        {"(color)", true},
        {"(monochrome)", false},
        {"((min-width: 1px) or (max-width: 0px))", true},
    };
    // Parsing gives a result for malformed text as well, so the broken rows need no separate
    // check: "screen and" ends up matching nothing instead of being read as plain screen.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_media_query_list(text).matches(d), expected) << text;
    }
}

TEST(Supports, Conditions) {
    // A declaration test holds when the engine can parse that declaration. An unknown property
    // such as foo and an unknown value such as nonsense therefore both give false, which "not"
    // then turns into true.
    const std::pair<const char*, bool> cases[] = {
        {"(display: flex)", true},
        {"(display: nonsense)", false},
        {"not (display: nonsense)", true},
        {"(display: grid) and (gap: 1px)", true},
        {"(color: red) or (foo: bar)", true},
        {"(foo: bar)", false},
        {"((color: red))", true},
        {"selector(a > b)", false},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(evaluate_supports(parse_component_values(text)), expected) << text;
    }
}

// An image names one resource whichever sheet set it: its URL is made absolute against the base
// of the declaration that holds it, and text that cannot be resolved is kept as written.
TEST(Declarations, ImageUrlsResolveAgainstTheirDeclarationsBase) {
    auto base = [](const char* text) { return std::make_shared<const std::string>(text); };
    SheetParseOptions linked;
    // The base is the address of the sheet itself, so relative URLs resolve against its directory,
    // /app/css/, and not against the page that links it.
    linked.base_url = base("https://example.test/app/css/site.css");
    Stylist s;
    s.append_sheet(parse_stylesheet(
        ".a { background-image: url(img.png), url('../up.png'), url(https://cdn.test/x.png#f), "
        "linear-gradient(red, blue) }\n"
        ".b { list-style-image: url(marker.png) }",
        linked));
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId a = t.add(root, "div", {{"class", "a"}});
    ElementId b = t.add(root, "li", {{"class", "b"}});
    ElementId inline_style = t.add(root, "div");
    ElementId unresolvable = t.add(root, "div");
    // A style attribute carries its own base through ParseContext. The same url(img.png) as in the
    // sheet therefore lands in /app/, next to index.html, and not in /app/css/.
    t.node(inline_style).style = std::make_shared<DeclarationBlock>(parse_style_attribute(
        "background-image: url(img.png)", ParseContext{base("https://example.test/app/index.html")}));
    t.node(unresolvable).style = std::make_shared<DeclarationBlock>(parse_style_attribute(
        "background-image: url(img.png)", ParseContext{base("data:text/css;charset=utf-8;base64,")}));

    // Kept in a named ref because the next line binds a reference into the record; a temporary
    // could release the record while layers still points into it.
    const ComputedStyleRef a_style = s.compute_style(t, a, {});
    const std::vector<Image>& layers = a_style->background->images;
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].url, "https://example.test/app/css/img.png");
    // The ".." step climbs out of css/ before up.png is appended, which leaves /app/up.png.
    EXPECT_EQ(layers[1].url, "https://example.test/app/up.png");
    EXPECT_EQ(layers[2].url, "https://cdn.test/x.png#f");
    // The gradient takes a place in the same list as the URLs, so layer order is kept even though
    // there is nothing to resolve.
    EXPECT_EQ(layers[3].kind, Image::Kind::Gradient);
    EXPECT_EQ(s.compute_style(t, b, {})->ui->list_style_image.url, "https://example.test/app/css/marker.png");
    EXPECT_EQ(s.compute_style(t, inline_style, {})->background->images[0].url,
              "https://example.test/app/img.png");
    // Nothing is relative to a data: URL.
    const ComputedStyleRef kept = s.compute_style(t, unresolvable, {});
    EXPECT_EQ(kept->background->images[0].kind, Image::Kind::Url);
    EXPECT_EQ(kept->background->images[0].url, "img.png");
}

// Looks at the result twice: first at the longhands stored in the parsed block, then at the
// computed style. Invalid declarations sit between valid ones to show that dropping one does not
// disturb its neighbours.
TEST(Declarations, ShorthandsExpandAndInvalidOnesDrop) {
    DeclarationBlock b = parse_style_attribute(
        "margin: 1px 2px; padding: -1px; border: 2px dashed; flex: 2 3 10px; gap: 5px 6%; "
        "overflow: hidden auto; background: url(a.png) no-repeat center / contain, #fff; "
        "font: italic bold 12px/30px Georgia, serif; width: nonsense; white-space: pre-wrap");
    // Searches the stored longhands by id. A shorthand is present only through the longhands it
    // expands to.
    auto has = [&](PropertyId id) {
        for (const auto& d : b.declarations()) {
            if (d.id == id)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has(PropertyId::MarginLeft));
    EXPECT_FALSE(has(PropertyId::PaddingTop));  // negative padding is invalid
    EXPECT_FALSE(has(PropertyId::Width));
    // The border text names no colour, yet the longhand is stored: a shorthand also sets the parts
    // it omits, here to currentColor, as the computed check further down confirms.
    EXPECT_TRUE(has(PropertyId::BorderLeftColor));
    EXPECT_TRUE(has(PropertyId::BackgroundSize));
    EXPECT_TRUE(has(PropertyId::LineHeight));
    // white-space is itself a shorthand here; pre-wrap sets a wrap mode and a collapse mode, and
    // the latter is checked at the end.
    EXPECT_TRUE(has(PropertyId::TextWrapMode));

    TestTree t;
    ElementId e = t.add(0, "div");
    t.node(e).style = std::make_shared<DeclarationBlock>(b);
    Stylist s;
    ComputedStyleRef c = s.compute_style(t, e, {});
    // With two margin values the first covers top and bottom and the second left and right, so
    // left is 2px and bottom 1px.
    EXPECT_EQ(c->margin->left, LengthPctAuto::length(LengthPct::from_px(2)));
    EXPECT_EQ(c->margin->bottom, LengthPctAuto::length(LengthPct::from_px(1)));
    EXPECT_EQ(c->border->top.width, 2);
    EXPECT_EQ(c->border->top.style, BorderStyle::Dashed);
    EXPECT_TRUE(c->border->top.color.is_current_color);
    EXPECT_EQ(c->flex->grow, 2);
    EXPECT_EQ(c->flex->shrink, 3);
    EXPECT_EQ(c->flex->basis, Size::length(LengthPct::from_px(10)));
    // gap lists the row gap first, so the column gap is the second value, 6%.
    EXPECT_EQ(c->flex->column_gap.value, LengthPct::from_fraction(0.06f));
    EXPECT_EQ(c->box->overflow_x, Overflow::Hidden);
    EXPECT_EQ(c->box->overflow_y, Overflow::Auto);
    // "#fff" after the comma forms a second layer with no image of its own. A background colour is
    // allowed in the final layer alone and applies to the whole box, so it is read from the record
    // and not from a layer.
    ASSERT_EQ(c->background->layer_count(), 2u);
    EXPECT_EQ(c->background->images[0].url, "a.png");
    BackgroundLayer first = c->background->layer(0);
    EXPECT_EQ(first.repeat_x, BackgroundRepeatKeyword::NoRepeat);
    EXPECT_EQ(first.size.kind, BackgroundSize::Kind::Contain);
    // center is stored as the fraction 0.5, the same as writing 50%.
    EXPECT_EQ(first.position_x, LengthPct::from_fraction(0.5f));
    EXPECT_EQ(rgb(c->background->color), "rgb(255, 255, 255)");
    EXPECT_EQ(c->font->style, FontStyleKind::Italic);
    EXPECT_EQ(c->font->weight, 700);
    EXPECT_EQ(c->font->size, 12);
    EXPECT_EQ(c->text->line_height.value, 30);
    EXPECT_EQ(c->font->family[0].name, "Georgia");
    EXPECT_EQ(c->text->white_space_collapse, WhiteSpaceCollapse::Preserve);
}

TEST(Declarations, ShorthandsThatRejectRepeatsAndMisplacedParts) {
    // Each text is invalid as a whole, so the property's own declarations stay unset.
    const char* bad[] = {
        "columns: 3 4",
        "columns: 1px 2px",
        "columns: auto auto auto",
        "font-synthesis: weight weight",
        "font-synthesis: none style",
        "font-synthesis: bold",
        "grid-template: \"a\" repeat(2, 10px) / 1fr",
        "grid-template: \"a\" / repeat(2, 1fr)",
        "grid-template: \"a b\" \"c\"",
        "grid-template: [x] [y] / 1fr",
        "grid-template: 10px \"a\"",
        "grid: auto-flow / auto-flow",
        "grid: auto-flow dense dense / 1fr",
        "font-language-override: \"\"",
        "column-count: 0",
        "column-width: -1px",
        "column-span: 2",
        "background-origin: text",
    };
    for (const char* text : bad) {
        // An empty block shows that a bad part discards the whole declaration: the valid "3" in
        // "columns: 3 4" must not leave a column count behind.
        EXPECT_TRUE(parse_style_attribute(text).declarations().empty()) << text;
    }
    // The areas form merges the line names between rows and leaves omitted sizes auto.
    DeclarationBlock b =
        parse_style_attribute("grid-template: [a] \"x y\" [b] [c] \"z z\" 2fr [d]; columns: 0 auto");
    TestTree t;
    ElementId e = t.add(0, "div");
    t.node(e).style = std::make_shared<DeclarationBlock>(b);
    Stylist s;
    ComputedStyleRef c = s.compute_style(t, e, {});
    // [b] closes the first row and [c] opens the second, so both name the same grid line and merge
    // into [b c]. The first row has no size and becomes auto, while the second keeps its 2fr.
    EXPECT_EQ(serialize_computed_value(*c, "grid-template-rows"), "[a] auto [b c] 2fr [d]");
    EXPECT_EQ(serialize_computed_value(*c, "grid-template-areas"), "\"x y\" \"z z\"");
    EXPECT_EQ(serialize_computed_value(*c, "grid-template-columns"), "none");
    // The unitless 0 can only be a width: a count must be at least 1, as the rejected
    // "column-count: 0" above shows, while zero is a valid length without a unit. The auto that
    // follows is left for the count.
    EXPECT_EQ(serialize_computed_value(*c, "column-width"), "0px");
    EXPECT_EQ(serialize_computed_value(*c, "column-count"), "auto");
}

TEST(Declarations, BlockEditing) {
    DeclarationBlock b = parse_style_attribute("width: 10px; margin: 1px; color: red !important");
    auto more = parse_property("width", "20%");
    ASSERT_TRUE(more.has_value());
    b.extend(*more);
    // Extending with a property that is already stored replaces the old entry and puts the new one
    // last. The size stays at 6: one width, four margins and one colour.
    EXPECT_EQ(b.declarations().back().id, PropertyId::Width);
    EXPECT_EQ(b.size(), 6u);
    EXPECT_TRUE(b.remove_property("margin"));  // the shorthand takes its four longhands
    EXPECT_EQ(b.size(), 2u);
    // The return value tells whether something was removed; margin-top already went with the
    // shorthand.
    EXPECT_FALSE(b.remove_property("margin-top"));
    EXPECT_FALSE(parse_property("nonsense", "1px").has_value());
    // A value has to be used up completely, so a semicolon with a second declaration behind it
    // makes the whole value invalid.
    EXPECT_FALSE(parse_property("width", "1px; color: red").has_value());
    EXPECT_FALSE(parse_property("width", "red").has_value());
    // A custom property takes nearly any balanced run of tokens, because its meaning is settled
    // only where var() uses it.
    EXPECT_TRUE(parse_property("--x", "anything { }").has_value());
    // Equality compares the parsed declarations, so spacing and the trailing semicolon do not
    // count.
    EXPECT_EQ(parse_style_attribute("width: 1px"), parse_style_attribute(" width:1px ;"));
    EXPECT_FALSE(parse_style_attribute("width: 1px") == parse_style_attribute("width: 2px"));
    // Within one block an important declaration survives a later normal one.
    DeclarationBlock c = parse_style_attribute("color: red !important; color: blue");
    ASSERT_EQ(c.size(), 1u);
    EXPECT_TRUE(c.declarations()[0].important);
}

TEST(Cascade, CustomPropertiesAndVar) {
    Stylist s;
    s.append_sheet(parse_stylesheet(
        ":root { --gap: 4px; --accent: #0f0; --a: var(--b); --b: var(--a); --size: var(--missing, 12px) }\n"
        "div { margin: var(--gap) calc(var(--gap) * 2); color: var(--accent); width: var(--a, 7px);"
        "      font-size: var(--size); height: var(--nothing) }\n"
        "span { color: var(--accent, red) !important; --accent: blue }"));
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId div = t.add(root, "div");
    ElementId span = t.add(div, "span");
    ComputedStyleRef r = s.compute_style(t, root, {});
    // The inputs are the parent style followed by the root style. For the div both are the html
    // element, while the span below has the div as its parent.
    ComputedStyleRef d = s.compute_style(t, div, {r.get(), r.get()});
    ComputedStyleRef sp = s.compute_style(t, span, {d.get(), r.get()});
    EXPECT_EQ(d->margin->top, LengthPctAuto::length(LengthPct::from_px(4)));
    // The substituted text is computed as usual: calc(4px * 2) gives 8. Left takes it from the
    // second margin value.
    EXPECT_EQ(d->margin->left, LengthPctAuto::length(LengthPct::from_px(8)));
    EXPECT_EQ(rgb(d->text->color), "rgb(0, 255, 0)");
    // --size already fell back to 12px on the root, because --missing is not defined, and the div
    // inherits that finished value.
    EXPECT_EQ(d->font->size, 12);
    // --a and --b form a cycle: both are invalid, so var(--a, 7px) falls back.
    EXPECT_EQ(d->box->width, Size::length(LengthPct::from_px(7)));
    // An unresolvable var() makes the declaration behave as unset.
    EXPECT_TRUE(d->box->height.is_auto());
    // An element's custom properties are settled before its other declarations use them. The
    // span's own --accent wins over the inherited #0f0, although it is written after the color
    // that reads it, and the red fallback is not needed.
    EXPECT_EQ(rgb(sp->text->color), "rgb(0, 0, 255)");
}

TEST(Cascade, OriginsImportanceHintsAndRevert) {
    SheetParseOptions ua;
    ua.origin = Origin::UserAgent;
    Stylist s;
    s.append_sheet(parse_stylesheet("p { color: red; display: block } div { color: green !important }", ua));
    s.append_sheet(
        parse_stylesheet("p { color: blue } p.x { color: revert } div { color: blue !important }"));
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId p = t.add(root, "p");
    ElementId px = t.add(root, "p", {{"class", "x"}});
    ElementId div = t.add(root, "div");
    ComputedStyleRef r = s.compute_style(t, root, {});
    StyleInputs in{r.get(), r.get()};
    EXPECT_EQ(rgb(s.compute_style(t, p, in)->text->color), "rgb(0, 0, 255)");
    // revert discards the whole author origin for this property and not just the p.x rule. The
    // blue from the author's plain p rule is skipped too, and the user-agent red shows through.
    EXPECT_EQ(rgb(s.compute_style(t, px, in)->text->color), "rgb(255, 0, 0)");
    EXPECT_EQ(rgb(s.compute_style(t, div, in)->text->color), "rgb(0, 128, 0)");  // UA !important wins
}

// A tree that turns a hidden attribute into a display: none hint, which puts a declaration into
// the cascade that comes from neither a sheet nor a style attribute.
class HintTree : public TestTree {
  public:
    void presentational_hints(ElementId e, std::vector<DeclarationBlockRef>& out) const override {
        if (attr(e, "hidden"))
            out.push_back(std::make_shared<DeclarationBlock>(parse_style_attribute("display: none")));
    }
};

// Both elements get the same hint and differ only in the author rule. For the div the hint beats
// the user-agent block; for the section the author's flex beats the hint.
TEST(Cascade, PresentationalHintsSitBetweenUserAgentAndAuthor) {
    SheetParseOptions ua;
    ua.origin = Origin::UserAgent;
    HintTree t;
    ElementId root = t.add(0, "html");
    ElementId a = t.add(root, "div", {{"hidden", ""}});
    ElementId b = t.add(root, "section", {{"hidden", ""}});
    Stylist s;
    s.append_sheet(parse_stylesheet("div, section { display: block }", ua));
    s.append_sheet(parse_stylesheet("section { display: flex }"));
    ComputedStyleRef r = s.compute_style(t, root, {});
    EXPECT_TRUE(s.compute_style(t, a, {r.get(), r.get()})->box->display.is_none());
    EXPECT_EQ(serialize_display(s.compute_style(t, b, {r.get(), r.get()})->box->display), "flex");
}

TEST(Sheets, ImportsFontFacesAndKeyframes) {
    std::vector<ImportRequest> requests;
    // A placeholder for an imported sheet. The test keeps its own reference so that it can fill
    // the slot after the importing sheet has been parsed.
    auto slot = std::make_shared<ImportSlot>();
    SheetParseOptions opts;
    // Called while parsing, once for each import that may load. It records the request and hands
    // out the slot for base.css but null for late.css, so just one import can be filled later.
    opts.import_loader = [&](const ImportRequest& r) {
        requests.push_back(r);
        return r.url == "late.css" ? nullptr : slot;
    };
    auto sheet = parse_stylesheet(
        "@charset \"utf-8\";\n"
        "@import url(\"base.css\") screen;\n"
        "@import 'late.css' layer(x) supports(display: grid);\n"
        "@import 'never.css' supports(display: nonsense);\n"
        "@font-face { font-family: \"Outfit\"; src: local(Outfit Regular), url(o.woff2) format(\"woff2\"), "
        "  url(o.ttf) format(truetype) tech(variations); font-weight: 400 }\n"
        "@font-face { src: url(nameless.ttf) }\n"
        "p { color: red }\n"
        "@import 'too-late.css';\n"
        "@keyframes pulse { from { opacity: 0 } 50%, to { opacity: 1; color: red !important } nonsense { x: "
        "y } }\n",
        opts);
    // Of four @import rules two reach the loader. never.css fails its supports() condition, so it
    // is not requested, and too-late.css is invalid because it comes after a style rule.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, "base.css");
    EXPECT_EQ(requests[1].layer, "x");
    EXPECT_EQ(requests[1].supports, true);
    auto faces = sheet->font_faces();
    // The second @font-face has no font-family, so it yields no face.
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0]->family, "Outfit");
    ASSERT_EQ(faces[0]->sources.size(), 3u);
    EXPECT_EQ(faces[0]->sources[0].kind, FontFaceSource::Kind::Local);
    // Unquoted words inside local() are joined into one name with single spaces.
    EXPECT_EQ(faces[0]->sources[0].value, "Outfit Regular");
    EXPECT_EQ(faces[0]->sources[1].format, "woff2");
    EXPECT_EQ(faces[0]->sources[2].tech, std::vector<std::string>{"variations"});

    // The imported sheet joins the cascade once installed.
    Stylist s;
    s.append_sheet(sheet);
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId h = t.add(root, "h2");
    // The slot is still empty, so the heading has the initial black. This is the baseline for the
    // check after the install.
    EXPECT_EQ(rgb(s.compute_style(t, h, {})->text->color), "rgb(0, 0, 0)");
    slot->install(parse_stylesheet("h2 { color: #00f }"));
    // The sheet arrives through the slot and not through a Stylist call, so the author origin is
    // marked as changed by hand before styles are computed again.
    s.mark_origins_dirty(origin_bit(Origin::Author));
    EXPECT_EQ(rgb(s.compute_style(t, h, {})->text->color), "rgb(0, 0, 255)");

    const KeyframesRule* k = s.find_keyframes("pulse");
    ASSERT_NE(k, nullptr);
    // from makes one keyframe and "50%, to" makes a second with two offsets, 0.5 and 1.0. The
    // block with the invalid selector is dropped.
    ASSERT_EQ(k->keyframes.size(), 2u);
    EXPECT_EQ(k->keyframes[1].offsets, (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(k->keyframes[1].block->size(), 1u);  // the important one is dropped
}

TEST(Stylist, DeviceChangesReportOriginsWhoseMediaChanged) {
    Stylist s(Device{"screen", 800, 600, 1, ColorScheme::Light, nullptr});
    SheetParseOptions ua;
    ua.origin = Origin::UserAgent;
    s.append_sheet(parse_stylesheet("@media (prefers-color-scheme: dark) { p { color: white } }", ua));
    s.append_sheet(parse_stylesheet("@media (max-width: 700px) { p { color: red } }"));
    // Settles the stylist on the starting device, 800px wide and light, before any change is
    // measured.
    s.flush();
    // The result is a bit mask of the origins with a media query whose outcome flipped. Going from
    // 800 to 600 crosses the author's 700px limit, while the user-agent query depends on the
    // colour scheme alone.
    EXPECT_EQ(s.set_device(Device{"screen", 600, 600, 1, ColorScheme::Light, nullptr}),
              origin_bit(Origin::Author));
    // 650 is still below 700, so the author query keeps its result although the width changed;
    // only the switch to dark counts. The next call changes the pixel density, which neither sheet
    // asks about, so the mask is 0.
    EXPECT_EQ(s.set_device(Device{"screen", 650, 600, 1, ColorScheme::Dark, nullptr}),
              origin_bit(Origin::UserAgent));
    EXPECT_EQ(s.set_device(Device{"screen", 650, 600, 2, ColorScheme::Dark, nullptr}), 0);
}

TEST(ComputedValues, DisplaySerializationAndBlockification) {
    // Longer spellings collapse to the short keyword: "inline flex" becomes inline-flex and "block
    // flow list-item" becomes list-item.
    const std::pair<const char*, const char*> cases[] = {
        {"block", "block"},
        {"inline", "inline"},
        {"inline-block", "inline-block"},
        {"flex", "flex"},
        {"inline flex", "inline-flex"},
        {"list-item", "list-item"},
        {"block flow list-item", "list-item"},
        {"table-cell", "table-cell"},
        {"none", "none"},
        {"contents", "contents"},
        {"grid", "grid"},
        {"inline-table", "inline-table"},
        {"flow-root", "flow-root"},
    };
    for (const auto& [in, out] : cases) {
        auto block = parse_style_attribute(std::string("display: ") + in);
        ASSERT_EQ(block.size(), 1u) << in;
        TestTree t;
        // The tested element needs a parent, because a root is blockified and would turn inline
        // into block.
        ElementId root = t.add(0, "html");
        ElementId e = t.add(root, "span");
        t.node(e).style = std::make_shared<DeclarationBlock>(block);
        Stylist s;
        ComputedStyleRef r = s.compute_style(t, root, {});
        EXPECT_EQ(serialize_display(s.compute_style(t, e, {r.get(), r.get()})->box->display), out) << in;
    }
    // Floats, absolute positioning and flex items are blockified; the root always is.
    TestTree t;
    ElementId root = t.add(0, "html", {{"style", "display: inline"}});
    ElementId flex = t.add(root, "div", {{"style", "display: flex"}});
    ElementId item = t.add(flex, "span", {{"style", "display: inline-table"}});
    ElementId abs = t.add(root, "span", {{"style", "position: absolute; float: left"}});
    Stylist s;
    ComputedStyleRef r = s.compute_style(t, root, {});
    EXPECT_EQ(serialize_display(r->box->display), "block");
    ComputedStyleRef f = s.compute_style(t, flex, {r.get(), r.get()});
    // The parent passed in must be the flex container's style, since the parent's display is what
    // makes this a flex item. Blockifying maps inline-table to its block counterpart, table, and
    // not to plain block.
    EXPECT_EQ(serialize_display(s.compute_style(t, item, {f.get(), r.get()})->box->display), "table");
    ComputedStyleRef a = s.compute_style(t, abs, {r.get(), r.get()});
    EXPECT_EQ(serialize_display(a->box->display), "block");
    // Absolute positioning cancels the float, so the declared left computes to none.
    EXPECT_EQ(a->box->float_, Float::None);
}

TEST(ComputedValues, FontsAndRelativeLengths) {
    TestTree t;
    ElementId root = t.add(0, "html", {{"style", "font-size: 20px"}});
    ElementId a = t.add(
        root, "div",
        {{"style", "font-size: 150%; width: 2em; height: 1rem; line-height: 1.5; font-weight: bolder"}});
    ElementId b = t.add(
        a, "code",
        {{"style", "font-family: monospace; font-size: medium; margin-left: 10vw; letter-spacing: 10%"}});
    ElementId c =
        t.add(a, "p",
              {{"style",
                "font-size: larger; font-weight: lighter; border-left: thick solid; outline-style: none"}});
    Stylist s(Device{"screen", 500, 300, 1, ColorScheme::Light, nullptr});
    ComputedStyleRef r = s.compute_style(t, root, {});
    ComputedStyleRef sa = s.compute_style(t, a, {r.get(), r.get()});
    // 150% of the parent's 20px is 30. The element's own font size then drives em, so 2em is 60,
    // while 1rem still follows the root and is 20.
    EXPECT_EQ(sa->font->size, 30);
    EXPECT_EQ(sa->box->width, Size::length(LengthPct::from_px(60)));
    EXPECT_EQ(sa->box->height, Size::length(LengthPct::from_px(20)));
    // A unitless line height stays a number, so descendants multiply it by their own font size
    // instead of inheriting a fixed length.
    EXPECT_EQ(sa->text->line_height.kind, LineHeight::Kind::Number);
    // bolder is relative to the inherited weight: from 400 it goes to 700, and in the child
    // paragraph lighter goes from 700 back to 400.
    EXPECT_EQ(sa->font->weight, 700);
    ComputedStyleRef sb = s.compute_style(t, b, {sa.get(), r.get()});
    // The size keywords depend on the generic family: medium is 16px by default but 13px for
    // monospace. The family must therefore be known before the font size is computed.
    EXPECT_EQ(sb->font->size, 13);
    // 10vw is a tenth of the 500px device width. The letter spacing below is a percentage of the
    // element's own font size, 13 * 0.1 = 1.3.
    EXPECT_EQ(sb->margin->left, LengthPctAuto::length(LengthPct::from_px(50)));
    EXPECT_FLOAT_EQ(sb->text->letter_spacing.value.px, 1.3f);
    ComputedStyleRef sc = s.compute_style(t, c, {sa.get(), r.get()});
    // larger multiplies the parent's size by 1.2, so 30 becomes 36.
    EXPECT_FLOAT_EQ(sc->font->size, 36);
    EXPECT_EQ(sc->font->weight, 400);
    EXPECT_EQ(sc->border->left.width, 5);
    EXPECT_EQ(sc->border->top.width, 0);  // no style: no width
    EXPECT_EQ(sc->outline->width, 3);     // kept with style none, as current browsers report it
}

TEST(ComputedValues, TransformsAndShadows) {
    auto block = parse_style_attribute(
        "transform: translate(10px, 50%) rotate(90deg) scale(2); box-shadow: inset 1px 2px 3px red, 0 0 "
        "#000");
    ASSERT_EQ(block.size(), 2u);
    TestTree t;
    ElementId e = t.add(0, "div");
    t.node(e).style = std::make_shared<DeclarationBlock>(block);
    Stylist s;
    ComputedStyleRef c = s.compute_style(t, e, {});
    // The box is 100 by 40, and a vertical percentage refers to the height, so the 50% in
    // translate() is 20.
    Matrix2D m = transform_to_matrix(c->effects->transform, 100, 40);
    // A point (1, 0): scaled to (2, 0), rotated to (0, 2), translated by (10, 20).
    EXPECT_NEAR(m.a * 1 + m.c * 0 + m.e, 10, 1e-4);
    // Compared with a tolerance because the sine and cosine of 90 degrees are not exact in
    // floating point.
    EXPECT_NEAR(m.b * 1 + m.d * 0 + m.f, 22, 1e-4);
    ASSERT_EQ(c->effects->box_shadow.size(), 2u);
    EXPECT_TRUE(c->effects->box_shadow[0].inset);
    EXPECT_EQ(c->effects->box_shadow[0].blur, 3);
    EXPECT_EQ(rgb(c->effects->box_shadow[1].color), "rgb(0, 0, 0)");
    // Each text breaks one requirement: rotate() takes an angle and not a length, and a shadow
    // needs at least two offsets.
    EXPECT_TRUE(parse_style_attribute("transform: rotate(1px)").empty());
    EXPECT_TRUE(parse_style_attribute("box-shadow: 1px").empty());
}

TEST(ComputedValues, AnonymousBoxAndInitialStyle) {
    TestTree t;
    ElementId e = t.add(0, "div", {{"style", "display: flex; color: red; padding: 3px"}});
    Stylist s;
    ComputedStyleRef c = s.compute_style(t, e, {});
    ComputedStyleRef anon = anonymous_box_style(*c);
    EXPECT_EQ(serialize_display(anon->box->display), "block");
    // Checks that the very same record is shared and not merely equal. Inherited groups pass to
    // the anonymous box without a copy, while non-inherited ones such as padding return to their
    // initial values.
    EXPECT_TRUE(anon->text.same_record(c->text));
    EXPECT_EQ(anon->padding->top, LengthPct::from_px(0));
    // Read directly and not through compute_style, which would blockify a root's display and zero
    // the width of a border that has no style.
    const ComputedStyle& init = *initial_style();
    EXPECT_EQ(serialize_display(init.box->display), "inline");
    EXPECT_EQ(init.font->size, 16);
    EXPECT_EQ(init.border->top.width, 3);  // medium, zeroed only once a style is known
}

}  // namespace
}  // namespace css_engine

namespace css_engine {
namespace {

// For normal declarations a later layer beats an earlier one and unlayered rules beat all layers,
// whatever the specificity. Importance reverses this, so the earliest layer wins and unlayered
// rules come last.
TEST(Cascade, LayersOrderRulesBeforeSpecificity) {
    struct Case {
        const char* sheet;
        const char* color;
    };
    // The opening "@layer base, theme" fixes the order in advance, so theme wins although its
    // block is written before base. Rules placed directly in a layer beat those in its nested
    // layers, whether nested as a block or written a.b. Each unnamed @layer is a new layer, so the
    // second one wins.
    const Case cases[] = {
        {"@layer base, theme; @layer theme { p { color: red } } @layer base { #x { color: blue } }",
         "rgb(255, 0, 0)"},
        {"@layer theme { #x.c { color: red } } p { color: gray }", "rgb(128, 128, 128)"},
        {"@layer base { p { color: green !important } } @layer theme { p { color: red !important } } p { "
         "color: blue !important }",
         "rgb(0, 128, 0)"},
        {"@layer a { p { color: red } @layer b { #x { color: blue } } }", "rgb(255, 0, 0)"},
        {"@layer a.b { #x { color: blue } } @layer a { p { color: red } }", "rgb(255, 0, 0)"},
        {"@layer { #x { color: blue } } @layer { p { color: red } }", "rgb(255, 0, 0)"},
        {"@layer x y { p { color: red } } p { color: blue }", "rgb(0, 0, 255)"},  // invalid prelude: dropped
        {"@layer a { p { color: red } } @layer b { p { color: green } #x { color: revert-layer } }",
         "rgb(255, 0, 0)"},
        {"@layer a { p { color: red } } p { color: green } #x { color: revert-layer }", "rgb(255, 0, 0)"},
    };
    for (const auto& c : cases) {
        TestTree t;
        ElementId p = t.add(0, "p", {{"id", "x"}, {"class", "c"}});
        Stylist s;
        s.append_sheet(parse_stylesheet(c.sheet));
        // In the revert-layer rows the winning #x rule gives up its entire layer and not only
        // itself. The green p rule beside it is skipped too, and red from the layer below applies;
        // unlayered rules act as a layer of their own here.
        EXPECT_EQ(rgb(s.compute_style(t, p, {})->text->color), c.color) << c.sheet;
    }
    // The user-agent and user origins order their important layers the same way, below the
    // author's important declarations.
    for (Origin origin : {Origin::UserAgent, Origin::User}) {
        TestTree t;
        ElementId p = t.add(0, "p", {{"id", "x"}});
        Stylist s;
        SheetParseOptions opts;
        opts.origin = origin;
        s.append_sheet(
            parse_stylesheet("@layer base { p { color: green !important; width: 1px !important } } "
                             "@layer theme { #x { color: red !important; width: 2px !important } } "
                             "#x { color: blue !important; width: 3px !important; height: 4px !important }",
                             opts));
        // Normally an author rule would win over both tested origins. Importance reverses the
        // origin order as well, so this later sheet loses.
        s.append_sheet(parse_stylesheet("p { height: 5px !important }"));
        ComputedStyleRef c = s.compute_style(t, p, {});
        EXPECT_EQ(rgb(c->text->color), "rgb(0, 128, 0)");
        // Repeats the colour contest on a second property: 1px from base beats 2px from theme and
        // the unlayered 3px, although both of those use the more specific #x.
        EXPECT_EQ(c->box->width.value.px, 1);
        EXPECT_EQ(c->box->height.value.px, 4);  // over the author's important 5px
    }
}

}  // namespace
}  // namespace css_engine
