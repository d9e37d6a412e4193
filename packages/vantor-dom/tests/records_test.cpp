// Records the document keeps for other engines: text-input state, stacking contexts, running
// animations, text and marker layouts, and how copies, removals and the node dump treat them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "offline_config.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/document_fonts.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/style/style_node.hpp"

namespace vantor_dom {
namespace {

// Builds small trees by hand through Doc, plants records on their nodes (text-input state, text
// layouts, stacking contexts, styles, damage), then calls one document operation and reads the
// records back. No test here runs a resolve, so sizes, flags and damage stay what the test wrote
// until the operation under test changes them. Doc's documents take the font configuration below,
// with system fonts off, so measured text does not depend on the fonts a machine has installed.
// Text work needs the font context locked first, because editors, drivers and layout builders are
// all handed the locked fonts.
DocumentConfig marker_font_config() {
    DocumentConfig config;
    config.font_context = make_document_font_context({.system_fonts = false});
    return config;
}

// A document that already holds html with body inside it, the least a test needs to attach nodes.
// The ids are filled in by the constructor and stay valid as long as a test does not remove those
// two elements.
struct Doc {
    BaseDocument doc{marker_font_config()};
    NodeId html = 0, body = 0;
    Doc() {
        auto m = doc.mutate();
        html = m.create_element(QualName::html("html"), {});
        body = m.create_element(QualName::html("body"), {});
        NodeId top[] = {html};
        // Id 0 is the Document node, so this makes html the root element, the one whose size later
        // bounds the viewport scroll.
        m.append_children(0, top);
        NodeId b[] = {body};
        m.append_children(html, b);
    }
    // Creates an element and appends it as the last child of parent, so the order of calls in a
    // test is the order of siblings. The new element has no computed style; tests that need one
    // set style_data->primary themselves.
    NodeId add(NodeId parent, const char* name, std::vector<Attribute> attrs = {}) {
        auto m = doc.mutate();
        NodeId id = m.create_element(QualName::html(name), std::move(attrs));
        NodeId c[] = {id};
        m.append_children(parent, c);
        return id;
    }
    // What box construction gives a text-like input.
    TextInputData& give_text_input(NodeId id) {
        auto data = std::make_shared<TextInputData>(false);
        // The element takes a second shared reference, which is what keeps the returned reference
        // valid once the local pointer is gone. It ends when the element's special_data is
        // replaced or the node goes away.
        doc.node(id).expect_element_data().special_data = TextInputSpecificData{data};
        return *data;
    }
    template <class F>
    void edit(TextInputData& input, F&& f) {
        // The lock has to outlive the driver, which works on the locked fonts. It is taken here
        // and released on return, so a test that already holds it must spell these steps out
        // instead.
        auto fonts = doc.font_context().lock();
        // Captured before the edit because this is the state an undo goes back to. record_edit
        // compares it with the state after the edit and decides whether a history step is due.
        auto before = input.capture_state();
        f(input.editor->driver(*fonts, doc.layout_context()));
        input.record_edit(before);
    }
};

TEST(TextInputState, TheValueAttributeReplacesTheTextOnlyWhenItDiffers) {
    Doc d;
    NodeId input = d.add(d.body, "input");
    auto& state = d.give_text_input(input);
    // Setting the attribute reaches the editor as well: the text is replaced, the caret goes to
    // the end (5 for "hello") and the layout is refreshed at once, so it is not left dirty.
    d.doc.mutate().set_attribute(input, QualName::plain("value"), "hello");
    EXPECT_EQ(state.editor->text(), "hello");
    EXPECT_EQ(state.editor->selection().focus, 5u);  // the caret at the end
    EXPECT_FALSE(state.editor->is_layout_dirty());

    // The caret stands at 5, so the insertion gives "hello!" and puts one step, "hello", on the
    // undo stack.
    d.edit(state, [](auto driver) { driver.insert_or_replace_selection("!"); });
    d.edit(state, [](auto driver) { driver.move_to_text_start(); });  // no history for a caret move
    ASSERT_EQ(state.undo_stack.size(), 1u);
    // The same text keeps history and caret; another text clears both histories.
    d.doc.mutate().set_attribute(input, QualName::plain("value"), "hello!");
    EXPECT_EQ(state.undo_stack.size(), 1u);
    // The caret move above left the focus at 0. Had the equal value been written into the editor
    // again, the caret would have jumped to the end, at 6.
    EXPECT_EQ(state.editor->selection().focus, 0u);
    d.doc.mutate().set_attribute(input, QualName::plain("value"), "other");
    EXPECT_TRUE(state.undo_stack.empty());
    EXPECT_EQ(state.editor->text(), "other");

    // Removing the attribute counts as an empty value, so the text goes too instead of staying at
    // "other".
    d.doc.mutate().clear_attribute(input, QualName::plain("value"));
    EXPECT_EQ(state.editor->text(), "");
}

TEST(TextInputState, HistoryUndoRedoAndComposition) {
    Doc d;
    NodeId input = d.add(d.body, "input");
    auto& state = d.give_text_input(input);
    // Each insertion records the text before it: "", "a", "aa" and so on up to a hundred letters,
    // 101 states in all. One more than fits, so the oldest is pushed out and "a" becomes the
    // front.
    for (int i = 0; i < 101; ++i) {
        d.edit(state, [](auto driver) { driver.insert_or_replace_selection("a"); });
    }
    EXPECT_EQ(state.undo_stack.size(), TextInputData::kHistoryLimit);
    EXPECT_EQ(state.undo_stack.front().text, "a");  // the empty start was dropped

    // From here on the test holds the font lock itself. That is why the next edit repeats the
    // steps of Doc::edit in a block of its own, since the helper would take the lock again.
    auto fonts = d.doc.font_context().lock();
    auto& context = d.doc.layout_context();
    state.set_text_from_value(*fonts, context, "ab");
    // A text set from the value attribute starts a new history, so none of the hundred steps
    // recorded before can be undone into it.
    EXPECT_FALSE(state.undo(*fonts, context));
    {
        auto driver = state.editor->driver(*fonts, context);
        auto before = state.capture_state();
        driver.insert_or_replace_selection("c");
        // The return value tells whether a step was recorded: "ab" became "abc", so it is true.
        EXPECT_TRUE(state.record_edit(before));
    }
    EXPECT_TRUE(state.undo(*fonts, context));
    EXPECT_EQ(state.editor->text(), "ab");
    // Undo restores the selection with the text. The captured state had its caret at 2, the end of
    // "ab".
    EXPECT_EQ(state.editor->selection().focus, 2u);
    EXPECT_TRUE(state.redo(*fonts, context));
    EXPECT_EQ(state.editor->text(), "abc");
    // The redo before this one used up the single undone step, so there is nothing left to repeat
    // and the text stays "abc".
    EXPECT_FALSE(state.redo(*fonts, context));

    // One undo step takes a whole composition back; a cancelled one leaves nothing behind.
    state.set_preedit(*fonts, context, "k", std::nullopt);
    // A new preedit replaces the one before it: the text becomes "abcka", not "abckka". text()
    // includes the composition in progress, while text_without_composition() leaves it out.
    state.set_preedit(*fonts, context, "ka", std::nullopt);
    EXPECT_EQ(state.editor->text(), "abcka");
    EXPECT_EQ(state.editor->text_without_composition(), "abc");
    EXPECT_TRUE(state.commit_composition(*fonts, context, "\u304B"));
    EXPECT_EQ(state.editor->text(), "abc\u304B");
    // The step goes back to "abc", the state before the first preedit, and not to "abcka". The
    // preedits on the way are not steps of their own.
    EXPECT_TRUE(state.undo(*fonts, context));
    EXPECT_EQ(state.editor->text(), "abc");
    state.set_preedit(*fonts, context, "x", std::nullopt);
    state.cancel_composition(*fonts, context);
    EXPECT_EQ(state.editor->text(), "abc");
    // The saved state from before the composition has to be gone after a cancel, or the next
    // composition could take its undo step from an old text.
    EXPECT_FALSE(state.pre_composition_state);
}

TEST(TextInputState, VerticalCenteringOfSingleLineInputs) {
    Doc d;
    NodeId input = d.add(d.body, "input");
    auto& state = d.give_text_input(input);
    {
        auto fonts = d.doc.font_context().lock();
        state.editor->set_style([] {
            rich_text::TextStyle style;
            style.font_family = {std::string(kBulletFamily)};
            style.font_size = 10;
            return style;
        }());
        // At scale 2 the editor lays text out in device pixels, twice the CSS size. The height
        // read from the layout is therefore halved below before it is compared with the box, which
        // is in CSS pixels.
        state.editor->set_scale(2);
        state.editor->set_text("\u2022");
        state.editor->refresh_layout(*fonts, d.doc.layout_context());
    }
    float text_height = state.editor->layout().height() / 2;
    ASSERT_GT(text_height, 0);
    Node& n = d.doc.node(input);
    // The content box is 40 - 2 - 2 - 1 - 1 = 34 high. The offset is half of what the text leaves
    // free in it.
    n.final_layout.size.height = 40;
    n.final_layout.padding.top = n.final_layout.padding.bottom = 2;
    n.final_layout.border.top = n.final_layout.border.bottom = 1;
    EXPECT_FLOAT_EQ(n.text_input_v_centering_offset(2), (34 - text_height) / 2);
    // Now the box is lower than its own padding and border, so the free space is negative and the
    // offset has to stop at zero.
    n.final_layout.size.height = 1;
    EXPECT_EQ(n.text_input_v_centering_offset(2), 0);  // never negative
    state.is_multiline = true;
    EXPECT_EQ(n.text_input_v_centering_offset(2), 0);
    // A node without text-input state has nothing to center and gives zero too, so callers may ask
    // any element.
    EXPECT_EQ(d.doc.node(d.body).text_input_v_centering_offset(2), 0);
}

TEST(Copies, OwnTheirTextInputStateAndLayouts) {
    Doc d;
    NodeId input = d.add(d.body, "input");
    auto& state = d.give_text_input(input);
    d.doc.mutate().set_attribute(input, QualName::plain("value"), "typed");
    auto& element = d.doc.node(input).expect_element_data();
    // Empty layouts are enough, since the test compares the addresses of the copies and not their
    // content.
    element.inline_layout_data = std::make_unique<rich_text::TextLayout>();
    element.list_item_data.emplace(MarkerChar{U'\u2022'},
                                   MarkerOutside{std::make_unique<rich_text::TextLayout>()});

    NodeId copy_id = d.doc.mutate().deep_clone_node(input);
    auto& copy = d.doc.node(copy_id).expect_element_data();
    const auto& copied_state = std::get<TextInputSpecificData>(copy.special_data).data;
    ASSERT_TRUE(copied_state);
    // The state sits behind a shared pointer, so a plain copy of special_data would leave both
    // inputs with one state, and typing into one would change the other. The clone needs its own
    // state and its own editor, with the same text.
    EXPECT_NE(copied_state.get(), &state);
    EXPECT_EQ(copied_state->editor->text(), "typed");
    EXPECT_NE(copied_state->editor.get(), state.editor.get());
    ASSERT_TRUE(copy.inline_layout_data);
    EXPECT_NE(copy.inline_layout_data.get(), element.inline_layout_data.get());
    ASSERT_TRUE(copy.list_item_data);
    const auto& outside = std::get<MarkerOutside>(copy.list_item_data->position);
    // The outside marker's layout hangs two levels down, in the position of the list item's
    // record. A clone has to copy it as well as the record around it.
    EXPECT_NE(outside.layout.get(), std::get<MarkerOutside>(element.list_item_data->position).layout.get());
    EXPECT_EQ(std::get<MarkerChar>(copy.list_item_data->marker).value, U'\u2022');
}

TEST(StackingContexts, ARemovalDropsThoseUpBothChains) {
    Doc d;
    NodeId section = d.add(d.body, "section");
    NodeId card = d.add(section, "div");
    NodeId leaf = d.add(card, "span");
    NodeId aside = d.add(d.body, "aside");
    NodeId wrapper = d.doc.create_element_node(QualName::html("div"), {});  // a box only, off the DOM
    // The leaf now has two chains of ancestors: card, section, body and html through the DOM,
    // wrapper and aside through layout_parent. A stacking context on either may still name the
    // leaf, so all six have to go.
    d.doc.node(leaf).layout_parent = wrapper;
    d.doc.node(wrapper).layout_parent = aside;
    for (NodeId id : {d.html, d.body, section, card, aside, wrapper}) {
        d.doc.node(id).stacking_context = std::make_unique<StackingContext>();
    }
    // The leaf is listed by its DOM parent and by its layout parent. Both lists must lose it, or
    // painting would reach for a node that is no longer there.
    d.doc.node(card).paint_children = std::vector<NodeId>{leaf};
    d.doc.node(wrapper).paint_children = std::vector<NodeId>{leaf};
    d.doc.node(section).paint_children = std::vector<NodeId>{card};

    d.doc.mutate().remove_node(leaf);
    for (NodeId id : {d.html, d.body, section, card, aside, wrapper}) {
        EXPECT_FALSE(d.doc.node(id).stacking_context) << id;
    }
    EXPECT_TRUE(d.doc.node(card).paint_children->empty());
    EXPECT_TRUE(d.doc.node(wrapper).paint_children->empty());
    EXPECT_EQ(d.doc.node(section).paint_children->size(), 1u);  // only the direct parents lose theirs

    NodeId other = d.add(d.body, "p");
    NodeId inner = d.add(other, "b");
    // Planted again because the first removal dropped it. The aside is a sibling of the paragraph
    // here, so the removal inside the paragraph has no reason to touch it.
    d.doc.node(aside).stacking_context = std::make_unique<StackingContext>();
    d.doc.mutate().remove_node(inner);
    EXPECT_TRUE(d.doc.node(aside).stacking_context);  // not an ancestor of what left
}

TEST(StackingContexts, BoundsAndTheNegativeSplit) {
    Doc d;
    NodeId a = d.add(d.body, "div");
    NodeId b = d.add(d.body, "div");
    d.doc.node(a).final_layout.location = {10, 20};
    d.doc.node(a).final_layout.size = {30, 40};
    d.doc.node(b).final_layout.location = {-5, 0};
    d.doc.node(b).final_layout.size = {std::nanf(""), 5};
    StackingContext sc;
    sc.compute_bounds(d.doc.nodes());
    EXPECT_EQ(sc.bounds.max_x, 0);  // no entries: all zero
    // Each entry gives a node, the offset x and y at which it is painted, and its z-index. Entry a
    // covers 1 + 10 = 11 to 41 across and 2 + 20 = 22 to 62 down; b starts at -5, 0 and ends at 5
    // down.
    sc.children = {{a, 1, 2, -3}, {b, 0, 0, 4}};
    // The split is the number of entries at the front with a negative z-index: a with -3 lies
    // before it, b with 4 after it. It is meaningful because the entries stand in z order.
    sc.negative_split = 1;
    sc.compute_bounds(d.doc.nodes());
    EXPECT_EQ(sc.bounds.min_x, -5);
    EXPECT_EQ(sc.bounds.max_x, 41);  // the NaN width of b does not replace a's edge
    EXPECT_EQ(sc.bounds.min_y, 0);
    EXPECT_EQ(sc.bounds.max_y, 62);
    ASSERT_EQ(sc.negative_z_entries().size(), 1u);
    EXPECT_EQ(sc.negative_z_entries()[0].id, a);
    ASSERT_EQ(sc.non_negative_z_entries().size(), 1u);
    // A split larger than the list counts as the whole list, so both entries land in the negative
    // part and the other part is empty.
    sc.negative_split = 7;  // never past the end
    EXPECT_EQ(sc.negative_z_entries().size(), 2u);
    EXPECT_TRUE(sc.non_negative_z_entries().empty());
}

TEST(Animations, ARemovedSubtreeLeavesNoRunningAnimations) {
    Doc d;
    NodeId list = d.add(d.body, "ul");
    NodeId item = d.add(list, "li");
    NodeId stays = d.add(d.body, "p");
    css_engine::ComputedStyle before;
    css_engine::ComputedStyle after;
    after.effects.mut().opacity = 0;
    // Without a duration a change of opacity applies at once and starts no transition, and the
    // checks for active ones would have nothing to find.
    after.animation.mut().transition_duration = {1};
    auto& animations = *d.doc.animations();
    // Animations are kept under an element and a pseudo-element together. Each node gets one for
    // itself and one for its ::before, so a removal that forgets the pseudo-elements shows up.
    for (NodeId id : {item, stays}) {
        animations.set.update_transitions({element_id_of(id), css_engine::PseudoElement::None}, before, after,
                                          0);
        animations.set.update_transitions({element_id_of(id), css_engine::PseudoElement::Before}, before,
                                          after, 0);
    }
    // Makes sure that something runs before the removal; otherwise the checks that nothing is
    // active would pass without testing anything.
    ASSERT_TRUE(animations.set.has_active({element_id_of(item), css_engine::PseudoElement::None}));

    // The list is removed, not the item that owns the animations, so the cleanup has to go through
    // the whole subtree.
    d.doc.mutate().remove_node(list);
    EXPECT_FALSE(animations.set.has_active({element_id_of(item), css_engine::PseudoElement::None}));
    EXPECT_FALSE(animations.set.has_active({element_id_of(item), css_engine::PseudoElement::Before}));
    EXPECT_TRUE(animations.set.has_active({element_id_of(stays), css_engine::PseudoElement::None}));
    EXPECT_TRUE(animations.set.has_active({element_id_of(stays), css_engine::PseudoElement::Before}));
}

TEST(NodeDump, AnInlineRootShowsItsTextLayout) {
    Doc d;
    NodeId p = d.add(d.body, "p");
    {
        auto fonts = d.doc.font_context().lock();
        rich_text::TextStyle style;
        style.font_family = {std::string(kBulletFamily)};
        style.font_size = 10;
        auto builder = d.doc.layout_context().tree_builder(*fonts, 1, style);
        builder.push_text("\u2022\"");
        builder.push_inline_box(rich_text::InlineBox{42, 0, 12.5f, 7.0f, rich_text::InlineBoxKind::InFlow});
        builder.push_text("\u25E6");
        auto layout = std::make_unique<rich_text::TextLayout>(builder.build());
        // No width limit, so everything stays on one line: a run 12 wide, the box of 12.5 and a
        // run of 6, which make 30.5.
        layout->break_all_lines(std::nullopt);
        layout->align(std::nullopt, rich_text::Alignment::Start);
        d.doc.node(p).expect_element_data().inline_layout_data = std::move(layout);
    }
    // Set by hand, as no box construction has run on this document to mark the paragraph.
    d.doc.node(p).flags |= kFlagInlineRoot;
    auto dump = d.doc.debug_dump_node(p);
    auto start = dump.find("Size: ");
    auto end = dump.find("Layout:\n");
    // substr throws when its start lies past the end of the string, so a dump without "Size: " has
    // to stop the test here.
    ASSERT_NE(start, std::string::npos);
    // Run offsets and box geometry round halves away from zero (24.5 to 25, 12.5 to 13).
    EXPECT_EQ(dump.substr(start, end - start),
              "Size: 30.5x10\n"
              "Text content: \"\u2022\\\"\u25E6\"\n"
              "Inline Boxes:\n"
              "(id: 42) \n"
              "Lines:\n"
              "Line 0: x:0 y:0 width:30.5 height:10\n"
              "  RUN (x: 0, w: 12) \n"
              "  BOX InFlow (id: 42 x: 12 y: 1 w: 13, h: 7)\n"
              "  RUN (x: 25, w: 6) \n");
    // A text node has no element data and thus no text layout, so the section is left out rather
    // than printed empty.
    NodeId text = d.doc.create_text_node("plain");
    EXPECT_EQ(d.doc.debug_dump_node(text).find("Size: "), std::string::npos);
}

// Characters that draw nothing are named in the quoted text, beyond ASCII's controls: C1 controls
// (U+0085), format characters (U+200B, U+00AD, U+2067, U+FEFF); visible text stays as it is.
TEST(NodeDump, TheTextContentEscapesEveryControlAndFormatCharacter) {
    Doc d;
    NodeId p = d.add(d.body, "p");
    {
        auto fonts = d.doc.font_context().lock();
        rich_text::TextStyle style;
        style.font_family = {std::string(kBulletFamily)};
        auto builder = d.doc.layout_context().tree_builder(*fonts, 1, style);
        // The hex escape \x01 ends at the backslash after it. Put a hex digit directly behind it
        // and the compiler would read that as part of the same character.
        builder.push_text("a\x01\u0085b\u200B\u00ADc\u2067\uFEFF\u00E9\u2022");
        auto layout = std::make_unique<rich_text::TextLayout>(builder.build());
        layout->break_all_lines(std::nullopt);
        d.doc.node(p).expect_element_data().inline_layout_data = std::move(layout);
    }
    d.doc.node(p).flags |= kFlagInlineRoot;
    EXPECT_NE(d.doc.debug_dump_node(p).find(
                  "Text content: \"a\\u{1}\\u{85}b\\u{200b}\\u{ad}c\\u{2067}\\u{feff}\u00E9\u2022\"\n"),
              std::string::npos)
        << d.doc.debug_dump_node(p);
}

}  // namespace
}  // namespace vantor_dom

namespace vantor_dom {
namespace {

// A style with initial values except for the two that decide block containment. Tests assign it to
// a node directly, so tag names have no influence on the answers below.
css_engine::ComputedStyleRef style_with(css_engine::Display display,
                                        css_engine::Position position = css_engine::Position::Static) {
    auto style = std::make_shared<css_engine::ComputedStyle>();
    style->box.mut().display = display;
    style->box.mut().position = position;
    return style;
}

TEST(NodeStyles, BlockContainmentFollowsDisplayAndPosition) {
    using css_engine::Display;
    using css_engine::DisplayInside;
    using css_engine::DisplayOutside;
    using css_engine::Position;
    const Display block = Display::block();
    const Display inline_flow = Display::inline_flow();
    const Display inline_flex{DisplayOutside::Inline, DisplayInside::Flex, false};
    struct Case {
        const char* what;
        std::optional<Display> outer;  // none: the node has no style yet
        Position position;
        // None leaves the outer element empty; otherwise a child with this display is put inside
        // it, after a text node.
        std::optional<Display> child;
        bool expected;
    };
    const Case cases[] = {
        {"a block", block, Position::Static, std::nullopt, true},
        {"an absolute block", block, Position::Absolute, std::nullopt, false},
        {"a fixed block", block, Position::Fixed, std::nullopt, false},
        {"display none over a block", Display::none(), Position::Static, block, false},
        {"contents over a block", Display{DisplayOutside::None, DisplayInside::Contents, false},
         Position::Static, block, false},
        {"inline over a block", inline_flow, Position::Static, block, true},
        {"inline over inline", inline_flow, Position::Static, inline_flow, false},
        {"inline-flex over a block", inline_flex, Position::Static, block, false},
        {"unstyled over a block", std::nullopt, Position::Static, block, true},
        {"unstyled over nothing", std::nullopt, Position::Static, std::nullopt, false},
    };
    Doc d;
    // All cases share one document. The question looks at an element and what is inside it, so the
    // siblings left over from earlier cases do not matter.
    for (const auto& c : cases) {
        NodeId outer = d.add(d.body, "span");
        if (c.outer) {
            d.doc.node(outer).style_data->primary = style_with(*c.outer, c.position);
        }
        if (c.child) {
            NodeId text = d.doc.create_text_node(" ");  // unstyled and childless: never a block
            NodeId inner = d.add(outer, "div");
            d.doc.node(inner).style_data->primary = style_with(*c.child);
            auto m = d.doc.mutate();
            NodeId first[] = {text};
            // The text goes in front, so the search has to go on past a first child that is no
            // block before it finds the one that counts.
            m.insert_nodes_before(inner, first);
        }
        EXPECT_EQ(d.doc.node(outer).is_or_contains_block(), c.expected) << c.what;
    }
    // A display: contents element inside is no box: its content counts, a block in it included.
    for (Position position : {Position::Static, Position::Absolute}) {
        NodeId outer = d.add(d.body, "span");
        d.doc.node(outer).style_data->primary = style_with(inline_flow);
        NodeId flat = d.add(outer, "span");
        // Position is tried both ways because an element with display: contents makes no box to
        // position. Absolute must not hide the block inside it, although it does so for a real
        // block.
        d.doc.node(flat).style_data->primary =
            style_with(Display{DisplayOutside::None, DisplayInside::Contents, false}, position);
        NodeId inner = d.add(flat, "div");
        d.doc.node(inner).style_data->primary = style_with(block);
        EXPECT_TRUE(d.doc.node(outer).is_or_contains_block()) << "inline over contents over a block";
    }
}

// Box construction shares one memo over a whole pass, asking at every level of a chain in any
// order: whatever it asked before, each answer is the one a fresh walk gives.
TEST(NodeStyles, BlockContainmentMemoKeepsTheAnswers) {
    using css_engine::Display;
    using css_engine::DisplayInside;
    using css_engine::DisplayOutside;
    Doc d;
    auto node = [&](NodeId parent, const char* name, Display display) {
        NodeId id = d.add(parent, name);
        d.doc.node(id).style_data->primary = style_with(display);
        return id;
    };
    const Display inline_flow = Display::inline_flow();
    const Display contents{DisplayOutside::None, DisplayInside::Contents, false};
    // top > (plain > "text", mid > flat (contents) > low > div) and apart > under > "text": a
    // block at the bottom of one branch, none in the other, none in the second chain.
    NodeId top = node(d.body, "span", inline_flow);
    NodeId plain = node(top, "span", inline_flow);
    NodeId mid = node(top, "span", inline_flow);
    NodeId flat = node(mid, "span", contents);
    NodeId low = node(flat, "span", inline_flow);
    node(low, "div", Display::block());
    NodeId apart = node(d.body, "span", inline_flow);
    NodeId under = node(apart, "span", inline_flow);
    {
        auto m = d.doc.mutate();
        NodeId texts[] = {m.create_text_node("text")};
        m.append_children(plain, texts);
        NodeId more[] = {m.create_text_node("text")};
        m.append_children(under, more);
    }
    const std::vector<NodeId> asked = {top, plain, mid, flat, low, apart, under};
    std::vector<bool> fresh;
    for (NodeId id : asked) {
        fresh.push_back(d.doc.node(id).is_or_contains_block());
    }
    // top, mid and low reach the div at the bottom. flat answers false for itself because it makes
    // no box, yet mid looks through it and answers true. A memo that stored flat's own answer for
    // mid's search would get this wrong.
    EXPECT_EQ(fresh, (std::vector<bool>{true, false, true, false, true, false, false}));
    // The orders ask from the top down, from the bottom up and mixed. The last one starts with
    // flat, so its own false is in place before mid and top are asked.
    const std::vector<std::vector<NodeId>> orders = {
        asked,
        {under, apart, low, flat, mid, plain, top},
        {low, top, under, mid, apart, plain, flat},
        {flat, plain, under, top, low, apart, mid},
    };
    for (const auto& order : orders) {
        BlockContentMemo memo;
        // The second round meets a memo that already saw every node, so it tests the stored
        // answers; the first tests those made while it fills.
        for (int round = 0; round < 2; ++round) {
            for (NodeId id : order) {
                // The place in asked is the index of the node's answer in fresh, since the two
                // lists run in parallel.
                auto at = std::find(asked.begin(), asked.end(), id) - asked.begin();
                EXPECT_EQ(d.doc.node(id).is_or_contains_block(&memo), fresh[at]) << "node " << id;
            }
        }
    }
}

TEST(NodeStyles, PrimaryStyleAccessors) {
    Doc d;
    NodeId div = d.add(d.body, "div");
    EXPECT_EQ(d.doc.node(div).primary_styles(), nullptr);
    EXPECT_EQ(d.doc.node(d.doc.create_text_node("x")).primary_styles(), nullptr);
    // The Document node starts with the initial values.
    ASSERT_NE(d.doc.root_node().primary_styles(), nullptr);
    EXPECT_EQ(d.doc.root_node().style_data->primary_style().box->display, css_engine::Display::inline_flow());
    // primary_style() requires a style and ends the process without one, unlike primary_styles(),
    // which returns null. The death test runs the call in a child process, so this one goes on.
    EXPECT_DEATH(d.doc.node(div).style_data->primary_style(), "no primary style");
}

}  // namespace
}  // namespace vantor_dom

namespace vantor_dom {
namespace {

TEST(ViewportChanges, ReclampTheScrollAndRelayOutTextOnlyWhenTheScaleChanges) {
    Doc d;
    NodeId input = d.add(d.body, "input");
    auto& state = d.give_text_input(input);
    state.placeholder_editor = std::make_unique<rich_text::PlainEditor>(16.0f);
    NodeId paragraph = d.add(d.body, "p");
    d.doc.node(paragraph).expect_element_data().inline_layout_data =
        std::make_unique<rich_text::TextLayout>();
    NodeId detached = d.doc.create_element_node(QualName::html("p"), {});
    d.doc.node(detached).expect_element_data().inline_layout_data = std::make_unique<rich_text::TextLayout>();
    // The detached paragraph gets style data by hand so that there is a damage value to clear and
    // to read.
    d.doc.node(detached).style_data.emplace();
    auto clear_damage = [&] {
        for (NodeId id : {input, paragraph, detached}) {
            d.doc.node(id).style_data->damage = 0;
        }
    };
    // The root element's size limits the scroll: at most its width minus the CSS viewport width,
    // and the same for the height.
    d.doc.node(d.html).final_layout.size = {1000, 800};
    d.doc.viewport_scroll_x = 500;
    d.doc.viewport_scroll_y = 600;

    clear_damage();
    // The scroll of 500, 600 is now out of reach and is pulled back. Text sizes depend on the
    // scale and not on the window size, so no text is marked.
    d.doc.set_viewport({620, 330, 1.0f, 1.0f, dom_types::ColorScheme::Light});  // same scale as before
    EXPECT_EQ(d.doc.viewport_scroll_x, 380);                                    // 1000 - 620
    EXPECT_EQ(d.doc.viewport_scroll_y, 470);                                    // 800 - 330
    EXPECT_EQ(d.doc.node(paragraph).style_data->damage, 0);
    EXPECT_EQ(state.editor->scale(), 1.0f);

    {
        auto guard = d.doc.viewport_mut();
        guard->scale = 2;  // the CSS viewport halves: 310 by 165
    }
    EXPECT_EQ(d.doc.viewport_scroll_x, 380);  // still within 1000 - 310
    EXPECT_EQ(d.doc.node(paragraph).style_data->damage, damage::kAll);
    // The paragraph's shaped text is out of date and needs the full damage. The input's editors
    // were rescaled in place, so a relayout is enough for it.
    EXPECT_EQ(d.doc.node(input).style_data->damage, damage::kRelayout);
    EXPECT_EQ(d.doc.node(detached).style_data->damage, 0);  // not in the document
    EXPECT_EQ(state.editor->scale(), 2.0f);
    EXPECT_FALSE(state.editor->is_layout_dirty());
    EXPECT_EQ(state.placeholder_editor->scale(), 2.0f);

    // An anonymous block's text marks its layout parent.
    NodeId block = d.doc.nodes().insert(
        Node::create(&d.doc.nodes(), d.doc.nodes().next_free_id(), NodeKind::AnonymousBlock,
                     ElementData(QualName::html("div"), {}), d.doc.style_lock()));
    Node& anonymous = d.doc.node(block);
    // Being in the document is a flag here, and the detached paragraph above shows that nodes
    // without it are passed over. The block is built by hand, so the test has to set it.
    anonymous.flags |= kFlagInDocument | kFlagGenerated;
    anonymous.layout_parent = d.body;
    anonymous.expect_element_data().inline_layout_data = std::make_unique<rich_text::TextLayout>();
    d.doc.node(d.body).style_data->damage = 0;
    // Going back from scale 2 to 1 is again a change of scale, which is what makes the document
    // visit its text layouts.
    d.doc.set_viewport({620, 330, 1.0f, 1.0f, dom_types::ColorScheme::Light});
    EXPECT_EQ(d.doc.node(d.body).style_data->damage, damage::kAll);
}

TEST(ViewportChanges, ADocumentWithoutRootElementKeepsItsScroll) {
    BaseDocument doc{offline_config()};
    doc.viewport_scroll_x = 5;
    // There is no root element to take a scrollable size from, so the offset is kept rather than
    // clamped to zero, and a request to scroll reports that nothing moved.
    doc.set_viewport({100, 100, 2.0f, 1.0f, dom_types::ColorScheme::Dark});
    EXPECT_EQ(doc.viewport_scroll_x, 5);
    EXPECT_FALSE(doc.scroll_viewport_by(1, 1));
}

}  // namespace
}  // namespace vantor_dom

namespace vantor_dom {
namespace {

TEST(DebugForms, NodesAndMarkers) {
    Doc d;
    NodeId text = d.doc.create_text_node("say \"hi\"");
    // The whole form is compared, so field names, their order and the escaping of quotes inside
    // the text are all fixed by this test. The node was not attached, hence no parent.
    EXPECT_EQ(d.doc.node(text).fmt_debug(), "NodeData { parent: None, id: " + std::to_string(text) +
                                                ", is_inline_root: false, children: [], layout_children: "
                                                "None, node: Text(TextNodeData { content: "
                                                "\"say \\\"hi\\\"\" }), style_data: None }");
    NodeId li = d.add(d.body, "li", {Attribute{QualName::plain("id"), "x"}});
    d.doc.node(li).expect_element_data().list_item_data.emplace(MarkerString{"1. "}, MarkerInside{});
    auto dump = d.doc.node(li).fmt_debug();
    EXPECT_NE(dump.find("NodeData { parent: Some(" + std::to_string(d.body) + "), id: " + std::to_string(li)),
              std::string::npos);
    // The id shows up twice, once as the element's own id and once in the attribute list, as both
    // are filled from the same attribute.
    EXPECT_NE(
        dump.find(
            "node: Element(ElementData { name: QualName { prefix: None, ns: "
            "\"http://www.w3.org/1999/xhtml\", local: \"li\" }, id: Some(\"x\"), attrs: Attributes { "
            "inner: [Attribute { name: QualName { prefix: None, ns: \"\", local: \"id\" }, value: \"x\" "
            "}] }, is_focussable: false, style_attribute: None, special_data: NodeSpecificData::None"),
        std::string::npos)
        << dump;
    EXPECT_NE(dump.find("list_item_data: Some(ListItemLayout - marker String(\"1. \"))"), std::string::npos)
        << dump;
    EXPECT_EQ(ListItemLayout(MarkerChar{U'\u2022'}, MarkerInside{}).fmt_debug(),
              "ListItemLayout - marker Char('\u2022')");
}

}  // namespace
}  // namespace vantor_dom
