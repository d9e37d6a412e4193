// Transitions and @keyframes animations driven by the restyle traversal and a tick.
#include <gtest/gtest.h>

#include "css_engine/animation.hpp"
#include "css_engine/restyle.hpp"
#include "css_engine/serialize.hpp"
#include "test_support.hpp"
#include "test_tree.hpp"

namespace css_engine {
namespace {

using testing::rgb;
using testing::TestTree;

// Checks easing curves, transitions, keyframe animations and property interpolation against
// hand-computed values. The timeline tests go through one frame sequence: tick the animation set,
// mark the elements it is animating, then restyle the tree at the same time. Transitions and
// animations start inside the restyle that first sees the changed style, so a test calls a frame
// at the start time before it samples later ones. The interpolation tests mostly skip the
// timeline, compute two styles from inline declarations and blend a single property between them.
// Times are in seconds throughout.
TEST(Easing, Functions) {
    // Parses one timing function as an inline declaration and reads it back from the computed
    // style. The size check separates a rejected value, which leaves an empty block, from a
    // computed one.
    auto ease = [](const char* text) {
        auto block = parse_style_attribute(std::string("transition-timing-function: ") + text);
        EXPECT_EQ(block.size(), 1u) << text;
        TestTree t;
        ElementId e = t.add(0, "div");
        t.node(e).style = std::make_shared<DeclarationBlock>(block);
        Stylist s;
        // The lambda has no reference return type, so the easing is copied out before the
        // temporary style, tree and stylist are gone.
        return s.compute_style(t, e, {})->animation->transition_timing.at(0);
    };
    EXPECT_NEAR(ease("linear").evaluate(0.3f), 0.3f, 1e-5);
    EXPECT_NEAR(ease("ease-in-out").evaluate(0.5f), 0.5f, 1e-4);
    EXPECT_NEAR(ease("ease").evaluate(0.25f), 0.4094f, 2e-3);
    // Four steps with the jump at the end of each: floor(0.3 * 4) = 1, and 1 / 4 = 0.25. With
    // jump-start on the next line every step is one higher, giving 2 / 4.
    EXPECT_NEAR(ease("steps(4)").evaluate(0.3f), 0.25f, 1e-5);
    EXPECT_NEAR(ease("steps(4, jump-start)").evaluate(0.3f), 0.5f, 1e-5);
    // A single step that jumps at its start is already at 1 when the progress is 0.
    EXPECT_NEAR(ease("step-start").evaluate(0.0f), 1.0f, 1e-5);
    // jump-none holds both 0 and 1, so three steps have only two rises between them: floor(0.5 *
    // 3) = 1, and 1 / 2 = 0.5.
    EXPECT_NEAR(ease("steps(3, jump-none)").evaluate(0.5f), 0.5f, 1e-5);
    EXPECT_NEAR(ease("cubic-bezier(0, 0, 1, 1)").evaluate(0.7f), 0.7f, 1e-3);
    // The x coordinates of a cubic-bezier must lie within 0 to 1, a step count must be at least 1,
    // and jump-none needs at least 2 because it divides by the count minus one. An unknown keyword
    // drops the declaration as well.
    for (const char* bad : {"cubic-bezier(2, 0, 1, 1)", "steps(0)", "steps(1, jump-none)", "bounce"}) {
        EXPECT_TRUE(parse_style_attribute(std::string("transition-timing-function: ") + bad).empty()) << bad;
    }
}

class Animations : public ::testing::Test {
  protected:
    void SetUp() override {
        stylist.append_sheet(parse_stylesheet(
            "div { opacity: 1; color: #000; transition: opacity 1s linear, color 2s linear 1s }\n"
            "div.faded { opacity: 0; color: #fff }\n"
            "@keyframes pulse { from { width: 0px } 50% { width: 100px } to { width: 50px } }\n"
            "span { display: block; width: 10px }\n"
            "span.go { animation: pulse 2s linear 2 alternate }\n"
            "span.keep { animation: pulse 1s linear forwards }\n"));
        root = t.add(0, "html");
        div = t.add(root, "div");
        span = t.add(root, "span");
    }
    // Runs one whole frame and returns the div's style. The order matters: the tick moves the
    // running animations to the new time, and marking gives the restyle a reason to visit elements
    // whose document state has not changed. Cleanup comes last, after the restyle has used the
    // set. The reference points into the node's current style, so callers read it before asking
    // for another frame.
    const ComputedStyle& frame(double time) {
        animations.tick(time);
        mark_animating_elements(animations, t);
        restyle(stylist, t, &animations, time);
        animations.cleanup();
        return *t.node(div).data.primary;
    }
    Stylist stylist;
    TestTree t;
    AnimationSet animations;
    ElementId root, div, span;
};

TEST_F(Animations, TransitionsRunFromTheShownValueAndEnd) {
    frame(0);
    // The first style has no earlier one to change from, so the declared transitions do not start.
    EXPECT_FALSE(animations.any_active());
    t.change_attr(div, "class", "faded");
    // The transition starts in this frame at progress 0, so the old opacity of 1 is still shown
    // although the cascade now says 0.
    EXPECT_EQ(frame(0).effects->opacity, 1);
    EXPECT_TRUE(animations.has_active({div, PseudoElement::None}));
    EXPECT_NEAR(frame(0.25).effects->opacity, 0.75f, 1e-5);
    EXPECT_EQ(rgb(frame(0.5).text->color), "rgb(0, 0, 0)");  // the colour waits for its delay
    // The colour has waited 1s and run 1s of its 2s, so it is halfway from 0 to 255: 127.5, which
    // rounds to 128.
    EXPECT_EQ(rgb(frame(2.0).text->color), "rgb(128, 128, 128)");
    EXPECT_EQ(frame(2.0).effects->opacity, 0);
    // The colour ends at 1s delay plus 2s duration, so by 3.5 both transitions are over and the
    // set is empty.
    EXPECT_EQ(rgb(frame(3.5).text->color), "rgb(255, 255, 255)");
    EXPECT_FALSE(animations.any_active());
    // Nothing moves any more: an idle frame restyles nothing.
    animations.tick(4);
    mark_animating_elements(animations, t);
    EXPECT_EQ(restyle(stylist, t, &animations, 4).styled, 0u);
}

TEST_F(Animations, ReversingMidwayStartsFromTheCurrentValue) {
    frame(0);
    t.change_attr(div, "class", "faded");
    frame(0);
    // This frame also leaves 0.5 as the shown value, which the reversed transition below has to
    // start from.
    EXPECT_NEAR(frame(0.5).effects->opacity, 0.5f, 1e-5);
    t.change_attr(div, "class", "");
    EXPECT_NEAR(frame(0.5).effects->opacity, 0.5f, 1e-5);
    // The way back runs for its full second from 0.5 to 1 and is not shortened: halfway through it
    // is 0.5 + 0.5 * 0.5 = 0.75, and it ends at 1.5.
    EXPECT_NEAR(frame(1.0).effects->opacity, 0.75f, 1e-5);
    EXPECT_NEAR(frame(1.5).effects->opacity, 1.0f, 1e-5);
}

TEST_F(Animations, KeyframesWithIterationsDirectionAndFill) {
    // Runs a frame and reads the span's width in pixels. The style that frame() returns belongs to
    // the div, so it is ignored here.
    auto width = [&](double time) {
        frame(time);
        const Size& w = t.node(span).data.primary->box->width;
        return w.value.px;
    };
    width(0);
    t.change_attr(span, "class", "go");
    // The animation's clock starts at the restyle that first sees its name, here time 0, and the
    // from frame applies at once.
    EXPECT_FLOAT_EQ(width(0), 0);
    // A quarter of the 2s iteration is halfway between the 0% and 50% frames: 0 to 100 gives 50.
    EXPECT_FLOAT_EQ(width(0.5), 50);
    // Progress 0.75 is halfway between the 50% and 100% frames: 100 to 50 gives 75.
    EXPECT_FLOAT_EQ(width(1.5), 75);
    EXPECT_FLOAT_EQ(width(2.5), 75);  // second iteration runs backwards
    // 1.5s into the reversed iteration is progress 0.75 backwards, which reads the frames at 0.25
    // and gives 50.
    EXPECT_FLOAT_EQ(width(3.5), 50);
    EXPECT_FLOAT_EQ(width(4.5), 10);  // done, no fill: the element's own width
    EXPECT_FALSE(animations.any_active());

    t.change_attr(span, "class", "keep");
    // This frame starts the animation at 5. Without it the animation would start at 7 and show its
    // first frame instead of its fill.
    width(5);
    EXPECT_FLOAT_EQ(width(7), 50);  // fills forwards with the last frame
    t.change_attr(span, "class", "");
    // The forwards fill lasts only while the element still names the animation, so the cascaded
    // 10px is back in the same instant.
    EXPECT_FLOAT_EQ(width(7), 10);
}

TEST_F(Animations, RemovedElementsLeaveTheSet) {
    frame(0);
    t.change_attr(div, "class", "faded");
    frame(0);
    EXPECT_TRUE(animations.any_active());
    // Both of the div's transitions go at once, the running opacity and the colour that is still
    // in its delay.
    animations.remove_element(div);
    EXPECT_FALSE(animations.any_active());
}

TEST(AnimationShorthands, ListsPerLayer) {
    TestTree t;
    ElementId e =
        t.add(0, "div",
              {{"style",
                "transition: width 2s, color 100ms ease-in 50ms; animation: 3s infinite reverse both spin"}});
    Stylist s;
    auto c = s.compute_style(t, e, {});
    const AnimationGroup& a = *c->animation;
    EXPECT_EQ(a.transition_property, (std::vector<std::string>{"width", "color"}));
    // Within a layer the first time is the duration and the second the delay. The color layer
    // gives 100ms = 0.1 and 50ms = 0.05, and width, with a single time, gets a delay of 0.
    EXPECT_EQ(a.transition_duration, (std::vector<float>{2, 0.1f}));
    EXPECT_EQ(a.transition_delay, (std::vector<float>{0, 0.05f}));
    // The keywords infinite, reverse and both are taken by their own properties, which leaves spin
    // as the name although it comes last.
    EXPECT_EQ(a.animation_name, std::vector<std::string>{"spin"});
    EXPECT_TRUE(std::isinf(a.animation_iteration_count[0]));
    EXPECT_EQ(a.animation_direction[0], AnimationDirection::Reverse);
    EXPECT_EQ(a.animation_fill_mode[0], AnimationFillMode::Both);
    // A layer has room for two times, so a third makes the whole declaration invalid. A negative
    // duration is invalid too.
    EXPECT_TRUE(parse_style_attribute("transition: width 1s 2s 3s").empty());
    EXPECT_TRUE(parse_style_attribute("transition-duration: -1s").empty());
}

}  // namespace
}  // namespace css_engine

namespace css_engine {
namespace {

TEST(PseudoAnimations, GeneratedContentAnimatesUnderItsOwnKey) {
    Stylist stylist;
    stylist.append_sheet(
        parse_stylesheet("@keyframes blink { from { opacity: 0 } to { opacity: 1 } }\n"
                         "p::before { content: 'x'; animation: blink 1s linear infinite }\n"
                         "p.off::before { content: none }\n"));
    TestTree t;
    ElementId p = t.add(0, "p");
    AnimationSet animations;
    // This restyle creates the ::before style and starts its animation at time 0.
    restyle(stylist, t, &animations, 0);
    ASSERT_NE(t.node(p).data.before, nullptr);
    animations.tick(0.25);
    mark_animating_elements(animations, t);
    restyle(stylist, t, &animations, 0.25);
    EXPECT_NEAR(t.node(p).data.before->effects->opacity, 0.25f, 1e-5);
    // The element and its pseudo-element are styled separately, so the blink must not leak into
    // the element's own opacity.
    EXPECT_EQ(t.node(p).data.primary->effects->opacity, 1);
    EXPECT_TRUE(animations.has_active({p, PseudoElement::Before}));
    // Without content the box goes, and so does its endless animation.
    t.change_attr(p, "class", "off");
    restyle(stylist, t, &animations, 0.5);
    EXPECT_EQ(t.node(p).data.before, nullptr);
    EXPECT_FALSE(animations.any_active());
}

}  // namespace
}  // namespace css_engine

namespace css_engine {
namespace {

// Computes the style of a lone div from inline declarations. The tree and stylist end with this
// call, while the returned reference keeps the style alive for the caller.
ComputedStyleRef style_of(const char* declarations) {
    TestTree t;
    ElementId e = t.add(0, "div", {{"style", declarations}});
    Stylist s;
    return s.compute_style(t, e, {});
}

// Blends a single property at progress p, which is one half unless the caller passes another
// value. The result starts as a copy of the from style, so everything except the given property
// keeps its from value.
ComputedStyle halfway(PropertyId id, const char* from, const char* to, float p = 0.5f) {
    ComputedStyleRef a = style_of(from), b = style_of(to);
    ComputedStyle out = *a;
    interpolate_property(id, *a, *b, p, out);
    return out;
}

TEST(Interpolation, CalcValuesBlendAsWeightedSums) {
    // min() of a percentage and a length stays an expression until the basis is known.
    ComputedStyle mid = halfway(PropertyId::Width, "width: min(50%, 100px)", "width: 20px");
    const LengthPct& w = mid.box->width.value;
    ASSERT_TRUE(w.is_calc());
    EXPECT_FLOAT_EQ(w.resolve(100), 35);  // (50 + 20) / 2
    EXPECT_FLOAT_EQ(w.resolve(400), 60);  // (100 + 20) / 2
    ComputedStyle quarter =
        halfway(PropertyId::MarginLeft, "margin-left: 10%", "margin-left: max(5%, 8px)", 0.25f);
    // The basis of 200 makes 10% equal 20, and max(5%, 8px) equal max(10, 8) = 10. The weighted
    // sum is 15 + 2.5 = 17.5.
    EXPECT_FLOAT_EQ(quarter.margin->left.value.resolve(200), 0.75f * 20 + 0.25f * 10);
    // Plain lengths and percentages still sum without a tree.
    ComputedStyle plain = halfway(PropertyId::Width, "width: 10%", "width: 30px");
    EXPECT_FALSE(plain.box->width.value.is_calc());
    // Half of each end is 5% + 15px, which is 20 on a basis of 100.
    EXPECT_FLOAT_EQ(plain.box->width.value.resolve(100), 20);
}

TEST(Interpolation, ColoursOutsideSrgbBlendInOklab) {
    ComputedStyle mid =
        halfway(PropertyId::Color, "color: oklab(0.2 0.1 0)", "color: oklab(0.6 -0.1 0.2)", 0.25f);
    // A quarter of the way: 0.2 + 0.25 * 0.4 = 0.3, 0.1 - 0.25 * 0.2 = 0.05, and 0.25 * 0.2 =
    // 0.05.
    EXPECT_EQ(serialize_color(mid.text->color), "oklab(0.3 0.05 0.05)");
    ComputedStyle legacy =
        halfway(PropertyId::BackgroundColor, "background-color: #000", "background-color: #fff");
    // Two legacy colours blend in sRGB, where halfway is 127.5, rounded to 128. The Oklab midpoint
    // of black and white would be much darker, around 99.
    EXPECT_EQ(serialize_color(legacy.background->color), "rgb(128, 128, 128)");
    // currentcolor resolves against each end's own colour first.
    ComputedStyle current =
        halfway(PropertyId::BorderTopColor, "color: lab(40 0 0); border-top-color: currentcolor",
                "color: lab(40 0 0); border-top-color: lab(40 0 0)");
    EXPECT_NEAR(current.border->top.color.rgba.r, parse_color("lab(40 0 0)")->rgba.r, 1e-3);
}

TEST(Interpolation, TransformListsBlendByFunctionOrAsMatrices) {
    // Percentages in a transform need the box size, so it is passed in here. The default of 0 by 0
    // suits lists made only of lengths and angles.
    auto matrix_at = [](const ComputedStyle& s, float w = 0, float h = 0) {
        return transform_to_matrix(s.effects->transform, w, h);
    };
    // One family, different spellings: translateX and translate share translate(x, y).
    Matrix2D m = matrix_at(
        halfway(PropertyId::Transform, "transform: translateX(10px)", "transform: translate(20px, 5px)"));
    // translateX(10px) counts as translate(10px, 0), so the midpoint is (15, 2.5).
    EXPECT_NEAR(m.e, 15, 1e-4);
    EXPECT_NEAR(m.f, 2.5, 1e-4);
    // Different lists: translation and rotation blend separately instead of switching halfway.
    m = matrix_at(halfway(PropertyId::Transform, "transform: rotate(0deg)",
                          "transform: translateX(10px) rotate(90deg)"));
    // The angle goes from 0 to 90 degrees and is 45 halfway, while the offset blends on its own
    // from 0 to 10 and is 5.
    EXPECT_NEAR(m.a, std::cos(M_PI / 4), 1e-4);
    EXPECT_NEAR(m.b, std::sin(M_PI / 4), 1e-4);
    EXPECT_NEAR(m.e, 5, 1e-4);
    // Percentages wait for the box.
    ComputedStyle pct =
        halfway(PropertyId::Transform, "transform: translateX(50%) scale(2)", "transform: rotate(90deg)");
    m = matrix_at(pct, 100, 40);
    // 50% of the 100px width is 50, and half of that is 25. The scale goes from 2 to 1 and the
    // angle from 0 to 90 degrees, which gives 1.5 and 45 degrees.
    EXPECT_NEAR(m.e, 25, 1e-4);
    EXPECT_NEAR(std::hypot(m.a, m.b), 1.5, 1e-4);
    EXPECT_NEAR(std::atan2(m.b, m.a), M_PI / 4, 1e-4);
    m = matrix_at(pct, 200, 40);
    // The same blended style gives another offset for a wider box: 50% of 200 is 100, and half of
    // that is 50.
    EXPECT_NEAR(m.e, 50, 1e-4);
    // The ends are exact, mirrors included.
    ComputedStyle end =
        halfway(PropertyId::Transform, "transform: scale(-1, 2) skewX(20deg)", "transform: rotate(30deg)", 0);
    Matrix2D want = matrix_at(*style_of("transform: scale(-1, 2) skewX(20deg)"));
    m = matrix_at(end);
    for (auto [got, exp] : {std::pair{m.a, want.a}, {m.b, want.b}, {m.c, want.c}, {m.d, want.d}})
        EXPECT_NEAR(got, exp, 1e-4);
}

TEST(Interpolation, KeyframeLengthsComputeInTheElementsContext) {
    Stylist stylist;
    stylist.append_sheet(parse_stylesheet(
        "html { font-size: 12px }\n"
        "body { font-size: 10px }\n"
        "div { font-size: 30px; animation: grow 1s linear paused }\n"
        "span { display: block; font-size: 30px; animation: size 1s linear paused }\n"
        "@keyframes grow { from { width: 2em; height: 1rem; margin-left: inherit } to { width: 2em } }\n"
        "@keyframes size { from { font-size: 2em; width: 1em } to { font-size: 2em } }\n"
        "body { margin-left: 7px }\n"));
    TestTree t;
    ElementId html = t.add(0, "html");
    ElementId body = t.add(html, "body");
    ElementId div = t.add(body, "div");
    ElementId span = t.add(body, "span");
    AnimationSet animations;
    // Both animations are paused, so this one restyle at time 0 shows their from frames exactly
    // and no tick is needed.
    restyle(stylist, t, &animations, 0);
    const ComputedStyle& s = *t.node(div).data.primary;
    const ComputedStyle& sized = *t.node(span).data.primary;
    EXPECT_FLOAT_EQ(sized.font->size, 20);           // 2em of the parent's 10px, not of its own 30px
    EXPECT_FLOAT_EQ(sized.box->width.value.px, 20);  // em of the frame's own font size
    EXPECT_FLOAT_EQ(s.box->width.value.px, 60);      // 2em of the element's own 30px
    EXPECT_FLOAT_EQ(s.box->height.value.px, 12);     // the root's font size
    EXPECT_FLOAT_EQ(s.margin->left.value.px, 7);     // inherit means the parent
}

TEST(Interpolation, KeyframesCarryTheirOwnEasingAndIgnoreImportant) {
    Stylist stylist;
    stylist.append_sheet(
        parse_stylesheet("div { width: 10px; height: 1px; animation: step 1s linear }\n"
                         "@keyframes step { from { width: 0px; animation-timing-function: steps(2, end) } "
                         "to { width: 100px; height: 50px !important } }\n"));
    TestTree t;
    ElementId div = t.add(0, "div");
    AnimationSet animations;
    // The explicit return type makes this hand out a reference to the node's style. A plain auto
    // return would copy the whole style on each call.
    auto at = [&](double time) -> const ComputedStyle& {
        animations.tick(time);
        mark_animating_elements(animations, t);
        restyle(stylist, t, &animations, time);
        return *t.node(div).data.primary;
    };
    at(0);
    EXPECT_FLOAT_EQ(at(0.3).box->width.value.px, 0);  // the first step, not 30px
    // The easing on the from frame governs the stretch up to the next frame and replaces the
    // element's linear. With steps(2, end), 0.6 gives floor(1.2) / 2 = 0.5, so 50px.
    EXPECT_FLOAT_EQ(at(0.6).box->width.value.px, 50);
    EXPECT_FLOAT_EQ(at(0.6).box->height.value.px, 1);  // the !important frame value is ignored
}

TEST(Transitions, DiscreteValuesChangeAtOnceUnlessAllowed) {
    Stylist stylist;
    stylist.append_sheet(parse_stylesheet(
        "div { transition: all 1s linear; position: static; letter-spacing: 1px; box-shadow: 0 0 0 red }\n"
        "div.on { position: absolute; letter-spacing: 3px; box-shadow: 4px 2px 6px blue, inset 1px 1px red "
        "}\n"
        "p { display: none; transition: display 1s allow-discrete, text-align 1s allow-discrete; text-align: "
        "left }\n"
        "p.on { display: block; text-align: right }\n"));
    TestTree t;
    ElementId root = t.add(0, "html");
    ElementId div = t.add(root, "div");
    ElementId p = t.add(root, "p");
    AnimationSet animations;
    auto at = [&](double time) {
        animations.tick(time);
        mark_animating_elements(animations, t);
        restyle(stylist, t, &animations, time);
    };
    at(0);
    t.change_attr(div, "class", "on");
    t.change_attr(p, "class", "on");
    at(0);
    // Each call reads the node again, so d() and q() give the style of the latest frame instead of
    // one captured here.
    const auto& d = [&]() -> const ComputedStyle& { return *t.node(div).data.primary; };
    const auto& q = [&]() -> const ComputedStyle& { return *t.node(p).data.primary; };
    EXPECT_EQ(d().box->position, Position::Absolute);  // no interpolation: no transition
    at(0.5);
    // Letter spacing can be interpolated, so transition: all applies to it: halfway from 1px to
    // 3px is 2px.
    EXPECT_NEAR(d().text->letter_spacing.value.px, 2, 1e-4);
    // The from list has one shadow and the to list two, so the shorter list is padded to match.
    // The first pair blends its offset from 0 to 4, giving 2.
    ASSERT_EQ(d().effects->box_shadow.size(), 2u);
    EXPECT_NEAR(d().effects->box_shadow[0].offset_x, 2, 1e-4);
    EXPECT_TRUE(d().effects->box_shadow[1].inset);
    EXPECT_NEAR(d().effects->box_shadow[1].color.rgba.a, 0.5f, 1e-4);  // from a transparent stand-in
    // A display change that involves none shows the visible value while it runs, so the block
    // appears from the start and not at the midpoint.
    EXPECT_EQ(q().box->display, Display::block());
    // Other discrete values flip at the midpoint, and progress 0.5 already counts as the end
    // value.
    EXPECT_EQ(q().text->text_align, TextAlign::Right);
    // The first changes ended at 1, so this frame settles them before the class is removed and the
    // way back starts at 1.5.
    at(1.5);
    t.change_attr(p, "class", "");
    at(1.5);
    // Going back to none, the box stays while the change runs.
    at(2.2);
    EXPECT_EQ(q().box->display, Display::block());
    // At 2.2 the way back is at progress 0.7, past the midpoint, so the alignment has flipped
    // while the box still shows. The change ends at 2.5.
    EXPECT_EQ(q().text->text_align, TextAlign::Left);
    at(3);
    EXPECT_TRUE(q().box->display.is_none());
}

}  // namespace
}  // namespace css_engine
