// The document's font context and the font metrics the style engine reads from it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "offline_config.hpp"
#include "style_font_metrics.hpp"
#include "support/path_text.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/document_fonts.hpp"

namespace vantor_dom {
namespace {

using Generic = css_engine::FontFamily::Generic;

// Fields other than the family list keep FontGroup's defaults. The size is not among what callers
// set here: query_metrics takes it as a separate argument.
css_engine::FontGroup font_of(std::vector<css_engine::FontFamily> families) {
    css_engine::FontGroup font;
    font.family = std::move(families);
    return font;
}

// Generic::None marks the entry as a literal family name. A generic keyword is written the other
// way round, as the keyword with an empty name.
css_engine::FontFamily named(std::string name) {
    return {Generic::None, std::move(name)};
}

TEST(DocumentFonts, TheListMarkerFontHoldsEveryMarkerGlyph) {
    // Two calls have to give separate blobs, with different ids and no shared buffer, although
    // their bytes are equal.
    auto first = bullet_font_data();
    auto second = bullet_font_data();
    EXPECT_NE(first.id(), second.id());
    EXPECT_FALSE(first.same_buffer(second));
    // Two empty buffers would pass the comparison below, so the test stops here if there is no
    // data.
    ASSERT_FALSE(first.empty());
    // The form of std::equal with four iterators compares the lengths too, so a shorter second
    // copy fails instead of being read past its end.
    EXPECT_TRUE(
        std::equal(first.bytes().begin(), first.bytes().end(), second.bytes().begin(), second.bytes().end()));

    // With the system's fonts off, the match below cannot come from a font that happens to be
    // installed on the machine.
    auto shared = make_document_font_context({.system_fonts = false});
    auto fonts = shared.lock();
    auto face = fonts->collection.match(kBulletFamily, {});
    ASSERT_TRUE(face);
    for (char32_t c : {U'\u2022', U'\u25E6', U'\u25AA', U'\u25A0', U'\u25A1', U'\u25BE', U'\u25B8', U' '}) {
        // The cast makes the failure message print the code point as a hex number, for example
        // 2022 for the first one; a char32_t itself cannot be streamed.
        EXPECT_TRUE(fonts->has_glyph(*face, c)) << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(DocumentFonts, OnlyADocumentWithoutAContextGetsTheMarkerFont) {
    BaseDocument own;  // the system's fonts and the marker font
    // Lower case here and "Bullet" further down find the same family, so the look-up has to ignore
    // case.
    EXPECT_TRUE(own.font_context().lock()->collection.has_family("bullet"));

    // The config is moved into the document, so this handle is kept to reach the shared context
    // afterwards.
    auto given = offline_font_context();
    DocumentConfig config;
    config.font_context = given;
    BaseDocument hosted(std::move(config));
    // This check has to come before the registration below, after which the family is there
    // whatever the document did. The guard from lock() is a temporary that ends with the
    // statement, so the next lock() does not meet one still held.
    EXPECT_FALSE(hosted.font_context().lock()->collection.has_family("Bullet"));
    // The document uses the very context it was given.
    given.lock()->collection.register_fonts(bullet_font_data());
    EXPECT_TRUE(hosted.font_context().lock()->collection.has_family("Bullet"));
}

TEST(StyleFontMetrics, ComputedFontsBecomeTextEngineFonts) {
    // One entry comes out for each entry here, in the same order and without merging duplicates.
    // UiMonospace becomes Monospace, which therefore appears twice, Math becomes Serif and
    // UiRounded becomes SansSerif.
    css_engine::FontGroup font = font_of({named("Outfit"),
                                          {Generic::Monospace, {}},
                                          {Generic::UiMonospace, {}},
                                          {Generic::Math, {}},
                                          {Generic::UiRounded, {}},
                                          {Generic::SystemUi, {}}});
    // None of these is the usual default (weight 400, normal style, stretch 100%), so a field that
    // is not carried over shows up.
    font.weight = 600;
    font.style = css_engine::FontStyleKind::Oblique;
    font.oblique_angle = 10;
    font.stretch = 75;
    font.variation_settings = {{"wght", 550}, {"bad", 1}};
    auto text = to_text_font(font);
    using rich_text::GenericFamily;
    std::vector<rich_text::FamilyName> expected{std::string("Outfit"),    GenericFamily::Monospace,
                                                GenericFamily::Monospace, GenericFamily::Serif,
                                                GenericFamily::SansSerif, GenericFamily::SystemUi};
    EXPECT_EQ(text.families, expected);
    EXPECT_EQ(text.weight, 600);
    EXPECT_EQ(text.style, rich_text::FontStyle::oblique(10));
    EXPECT_EQ(text.stretch_percent, 75);
    ASSERT_EQ(text.variations.size(), 1u);  // a tag that is not four letters is dropped
    EXPECT_EQ(text.variations[0].tag, rich_text::make_tag('w', 'g', 'h', 't'));
}

TEST(StyleFontMetrics, TheDeviceMeasuresTheDocumentsFonts) {
    DocumentConfig config;
    config.font_context = make_document_font_context({.system_fonts = false});
    BaseDocument doc(std::move(config));
    // The metrics come from the document's own stylist, so the numbers below also prove that the
    // document tied them to the font context it was given.
    const auto& metrics = doc.stylist().device().metrics;
    ASSERT_TRUE(metrics);

    // The marker font: x-height 0.45 em, cap height 0.65 em, ascent 0.8 em; no digits, no ideographs.
    auto bullet = metrics->query_metrics(font_of({named("Bullet")}), 20);
    // The em fractions scale with the 20 px passed in: 0.45 * 20 = 9, 0.65 * 20 = 13 and 0.8 * 20
    // = 16.
    ASSERT_TRUE(bullet.x_height);
    EXPECT_FLOAT_EQ(*bullet.x_height, 9);
    ASSERT_TRUE(bullet.cap_height);
    EXPECT_FLOAT_EQ(*bullet.cap_height, 13);
    EXPECT_FLOAT_EQ(bullet.ascent, 16);
    // A missing glyph gives an empty optional, not 0, so the caller can tell that it has to use
    // its own estimate.
    EXPECT_FALSE(bullet.zero_advance);
    EXPECT_FALSE(bullet.ic_advance);

    // An unknown family does not borrow the marker font's numbers. The ascent is a plain number
    // and cannot be empty, so it reads 0.
    auto unknown = metrics->query_metrics(font_of({named("No Such Family")}), 20);
    EXPECT_FALSE(unknown.x_height);
    EXPECT_FALSE(unknown.cap_height);
    EXPECT_FALSE(unknown.zero_advance);
    EXPECT_EQ(unknown.ascent, 0);

    EXPECT_EQ(metrics->default_font_size(Generic::Monospace), 13);
    EXPECT_EQ(metrics->default_font_size(Generic::UiMonospace), 13);
    // Generic::None stands for a named family here, which starts from 16 like the proportional
    // keywords.
    for (auto generic :
         {Generic::None, Generic::Serif, Generic::SansSerif, Generic::Cursive, Generic::SystemUi}) {
        EXPECT_EQ(metrics->default_font_size(generic), 16);
    }
}

TEST(StyleFontMetrics, DigitAdvancesComeFromTheFirstFamilyThatHasThem) {
    std::ifstream file(support::utf8_path(KORVANE_OUTFIT_DIR) / "400Regular" / "Outfit_400Regular.ttf",
                       std::ios::binary);
    // Without the fetched file the test is skipped, not failed.
    if (!file) {
        GTEST_SKIP() << "the Outfit font is fetched by scripts/setup.sh";
    }
    // The braces still choose the constructor that takes two iterators, since stream iterators do
    // not convert to bytes. Reading through the stream buffer keeps whitespace bytes.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    DocumentConfig config;
    config.font_context = make_document_font_context({.system_fonts = false});
    // The context now holds two families, the marker font and Outfit, and has to be filled before
    // the config is moved away.
    config.font_context->lock()->collection.register_fonts(support::SharedBytes(std::move(bytes)));
    BaseDocument doc(std::move(config));
    const auto& metrics = doc.stylist().device().metrics;

    // The marker font has no zero; the next family in the list gives it, while the x-height stays
    // the first family's (the first with a space).
    auto m = metrics->query_metrics(font_of({named("Bullet"), named("Outfit")}), 20);
    ASSERT_TRUE(m.zero_advance);
    // The bounds are a quarter em and one em at 20 px, so the test does not depend on the font's
    // exact advance.
    EXPECT_GT(*m.zero_advance, 5);
    EXPECT_LT(*m.zero_advance, 20);
    EXPECT_FLOAT_EQ(*m.x_height, 9);
    EXPECT_FALSE(m.ic_advance);  // Latin only
}

}  // namespace
}  // namespace vantor_dom

namespace vantor_dom {
namespace {

// One element with a style attribute, as the style engine reads it.
struct OneElement final : css_engine::ElementTree {
    // The element's whole content; style_attribute hands it out for any id.
    css_engine::DeclarationBlockRef style;
    // With no parent, siblings or children the element has nothing to inherit from, which agrees
    // with is_root and is_empty returning true.
    css_engine::ElementId parent_element(css_engine::ElementId) const override {
        return css_engine::kNoElement;
    }
    css_engine::ElementId prev_sibling_element(css_engine::ElementId) const override {
        return css_engine::kNoElement;
    }
    css_engine::ElementId next_sibling_element(css_engine::ElementId) const override {
        return css_engine::kNoElement;
    }
    css_engine::ElementId first_element_child(css_engine::ElementId) const override {
        return css_engine::kNoElement;
    }
    bool is_root(css_engine::ElementId) const override { return true; }
    bool is_empty(css_engine::ElementId) const override { return true; }
    css_engine::Atom local_name(css_engine::ElementId) const override { return css_engine::Atom("x-test"); }
    css_engine::Atom id(css_engine::ElementId) const override { return css_engine::Atom(); }
    bool has_class(css_engine::ElementId, css_engine::Atom, css_engine::CaseSensitivity) const override {
        return false;
    }
    // The callback is never called: the element has no classes and no attributes to list, in line
    // with has_class and attr_matches returning false.
    void each_class(css_engine::ElementId, const std::function<void(css_engine::Atom)>&) const override {}
    void each_attr_name(css_engine::ElementId, const std::function<void(css_engine::Atom)>&) const override {}
    bool attr_matches(css_engine::ElementId, css_engine::Atom, css_engine::AttrOperator, std::string_view,
                      css_engine::CaseSensitivity) const override {
        return false;
    }
    bool match_state_pseudo_class(css_engine::ElementId, css_engine::PseudoClass) const override {
        return false;
    }
    css_engine::DeclarationBlockRef style_attribute(css_engine::ElementId) const override { return style; }
};

TEST(StyleFontMetrics, FontRelativeUnitsResolveFromTheDocumentsFonts) {
    DocumentConfig config;
    config.font_context = make_document_font_context({.system_fonts = false});
    // With an empty list of user agent sheets, the declarations come from the style attribute
    // alone.
    config.ua_stylesheets = std::vector<std::string>{};
    BaseDocument doc(std::move(config));
    OneElement tree;
    tree.style = std::make_shared<css_engine::DeclarationBlock>(css_engine::parse_style_attribute(
        "font-family: Bullet; font-size: 20px; width: 3ex; height: 2cap; min-width: 1ch"));
    // The id 1 is arbitrary, since OneElement ignores ids. The document lends its stylist and
    // fonts; none of its nodes are involved.
    auto style = doc.stylist().compute_style(tree, 1, {});
    // The marker font's x-height is 0.45 em and its cap height 0.65 em (the style engine's own
    // estimates are 0.5 and 0.7 em); it has no zero, so ch falls back to the estimate of half an em.
    EXPECT_FLOAT_EQ(style->box->width.value.px, 27);
    // At 20 px, 3ex is 3 * 9 = 27 where the estimate would give 30, and 2cap is 2 * 13 = 26 where
    // it would give 28. So both results prove that the font was read.
    EXPECT_FLOAT_EQ(style->box->height.value.px, 26);
    // 1ch is 0.5 * 20 = 10.
    EXPECT_FLOAT_EQ(style->box->min_width.value.px, 10);
}

}  // namespace
}  // namespace vantor_dom
