/*
 * Tests the bridge from runtime to native DOM at two levels. The document tests run a small
 * component through build, update and click and compare the resulting HTML. The writer tests call
 * the mutation writer directly on a bare document, with keys and state set by hand, to check
 * attribute rules, template copies, key bookkeeping and hosted documents.
 */
#include <gtest/gtest.h>

#include "corrin_native_dom/corrin_document.hpp"
#include "corrin_native_dom/mutation_writer.hpp"
#include "corrin_native_dom/native_events.hpp"
#include "vantor_dom/serialize.hpp"

namespace corrin_native_dom {
namespace {

using namespace corrin::markup;

// The component's model. Tests change it directly and then schedule an update, since nothing
// watches these fields.
struct Counter {
    int clicks = 0;
    std::string label = "Go";
    bool disabled = false;
    bool show_note = false;
};

// Has two dynamic attributes and two slots, one inside the button and one after it. It is static
// because templates are cached by address and must outlive the documents that use them.
const corrin::Template& button_template() {
    static const corrin::Template t({el(
        "div", {cls("row")}, {el("button", {dyn_attr("disabled"), dyn_attr("onclick")}, {slot()}), slot()})});
    return t;
}
// Two roots, so showing the note has to put two nodes in the place of one placeholder.
const corrin::Template& note_template() {
    static const corrin::Template t({el("p", {text("note")}), el("hr")});
    return t;
}

// The component captures the model by reference, so the model must outlive the runtime; the tests
// declare it first for that reason.
std::unique_ptr<corrin::Runtime> make_runtime(Counter& model) {
    return std::make_unique<corrin::Runtime>([&model](corrin::Scope& scope) {
        corrin::VNode v(&button_template());
        // Values are matched to the template by position: first disabled, then onclick. Swapping
        // them would give the listener to the wrong attribute.
        v.attrs = {corrin::AttributeValue{model.disabled}, scope.listener([&model](corrin::RuntimeEvent& e) {
                       // Counting only when mouse data is present means that the tests also check
                       // the conversion of the payload, not just the delivery of the event.
                       if (e.mouse_data()) {
                           ++model.clicks;
                       }
                   })};
        corrin::Fragment note;
        if (model.show_note) {
            note.children.emplace_back(&note_template());
        }
        // Also by position: the label fills the slot in the button, the fragment the one behind
        // it. An empty fragment shows up as the comment <!---->.
        v.nodes = {corrin::TextNode{model.label}, std::move(note)};
        return v;
    });
}

// Serializes from main downwards. The borrow ends on return, so the caller can update the document
// right after.
std::string main_html(CorrinDocument& doc) {
    auto guard = doc.borrow();
    return vantor_dom::outer_html(*guard, doc.main_node());
}

// Checks the document before initial_build, when main exists but is still empty.
TEST(CorrinDocument, SkeletonAndBaseUrl) {
    Counter model;
    CorrinDocument doc(make_runtime(model), {});
    auto guard = doc.borrow();
    EXPECT_EQ(vantor_dom::outer_html(*guard, doc.html_node()),
              "<html><head></head><body><main id=\"main\"></main></body></html>");
    EXPECT_EQ(guard->base_url().href(), "corrin://index.html");
    // The built-in sheet twice: once by the document, once by the bridge.
    EXPECT_EQ(guard->stylist().sheet_count(css_engine::Origin::UserAgent), 2u);
}

TEST(CorrinDocument, BuildRenderAndClick) {
    Counter model;
    CorrinDocument doc(make_runtime(model), {});
    doc.initial_build();
    // With disabled false the attribute is absent altogether, and the template's onclick appears
    // as click with the marker value.
    EXPECT_EQ(
        main_html(doc),
        "<main id=\"main\"><div class=\"row\"><button click=\"listener\" data-corrin-id=\"2\">Go</button>"
        "<!----></div></main>");
    EXPECT_EQ(doc.state().listener_counts[static_cast<std::size_t>(dom_types::DomEventKind::Click)], 1u);
    EXPECT_FALSE(doc.poll());  // no work

    model.label = "Went";
    model.disabled = true;
    model.show_note = true;
    // The first call returns a callable and the second invokes it; the change is rendered when
    // poll runs.
    doc.runtime().root_scope().schedule_update()();
    EXPECT_TRUE(doc.poll());
    // The cleared attribute is new to the element, so it comes after the two listener attributes.
    // The placeholder comment has given way to both note roots.
    EXPECT_EQ(main_html(doc),
              "<main id=\"main\"><div class=\"row\"><button click=\"listener\" data-corrin-id=\"2\" "
              "disabled=\"true\">Went</button><p>note</p><hr></hr></div></main>");

    // Takes the way back: the attribute goes and a comment stands again where the two note nodes
    // were, so the note could be shown once more.
    model.disabled = false;
    model.show_note = false;
    doc.runtime().root_scope().schedule_update()();
    EXPECT_TRUE(doc.poll());
    EXPECT_EQ(
        main_html(doc),
        "<main id=\"main\"><div class=\"row\"><button click=\"listener\" data-corrin-id=\"2\">Went</button>"
        "<!----></div></main>");

    // A click on the button's text walks up to the element with the key.
    NodeId button = 0, text = 0;
    {
        auto guard = doc.borrow();
        const auto& row = guard->node(guard->node(doc.main_node()).children[0]);
        button = row.children[0];
        text = guard->node(button).children[0];
    }
    auto click =
        dom_types::DomEvent::make(text, dom_types::DomEventData::pointer(dom_types::DomEventKind::Click, {}));
    // Ordered from the target outwards. The text node comes first and has no listener, so the
    // click counts only if the dispatch goes on to the button.
    NodeId chain[] = {text, button, doc.main_node()};
    auto state = doc.dispatch_dom_event(chain, click);
    EXPECT_EQ(model.clicks, 1);
    EXPECT_FALSE(state.propagation_stopped);
    // A disabled button takes no clicks.
    model.disabled = true;
    doc.runtime().root_scope().schedule_update()();
    doc.poll();
    // The same event and chain as before, so the unchanged count can come only from the disabled
    // state.
    doc.dispatch_dom_event(chain, click);
    EXPECT_EQ(model.clicks, 1);
    auto down = dom_types::DomEvent::make(
        text, dom_types::DomEventData::pointer(dom_types::DomEventKind::MouseDown, {}));
    doc.dispatch_dom_event(chain, down);  // nobody listens to mousedown: gated before any lookup
    EXPECT_EQ(model.clicks, 1);
}

// Writes each kind of value to one input element with key 5 and reads the attribute back as text.
TEST(MutationWriter, AttributeValueKinds) {
    vantor_dom::BaseDocument doc;
    CorrinState state(0);
    NodeId el_id = 0;
    {
        auto m = doc.mutate();
        el_id = m.create_element(vantor_dom::QualName::html("input"), {});
        state.map_element(el_id, 5);
        MutationWriter w(m, state);
        std::optional<std::string> none;
        w.set_attribute("disabled", none, corrin::AttributeValue{true}, 5);
        EXPECT_EQ(*doc.node(el_id).attr("disabled"), "true");
        for (corrin::AttributeValue falsy :
             {corrin::AttributeValue{false}, corrin::AttributeValue{std::string("false")},
              corrin::AttributeValue{std::int64_t{0}}, corrin::AttributeValue{0.0}}) {
            // Set to true first, so that the missing attribute afterwards proves a removal and not
            // just that nothing was written.
            w.set_attribute("disabled", none, corrin::AttributeValue{true}, 5);
            w.set_attribute("disabled", none, falsy, 5);
            EXPECT_EQ(doc.node(el_id).attr("disabled"), nullptr);
        }
        // The falsy test compares with "false" exactly, so the capital letter makes this an
        // ordinary text that is written as given.
        w.set_attribute("disabled", none, corrin::AttributeValue{std::string("False")}, 5);
        EXPECT_EQ(*doc.node(el_id).attr("disabled"), "False");
        // Not among the listed boolean names, so false is stored as text.
        w.set_attribute("hidden", none, corrin::AttributeValue{false}, 5);
        EXPECT_EQ(*doc.node(el_id).attr("hidden"), "false");
        w.set_attribute("value", none, corrin::AttributeValue{2.0}, 5);
        EXPECT_EQ(*doc.node(el_id).attr("value"), "2");
        w.set_attribute("value", none, corrin::AttributeValue{0.5}, 5);
        EXPECT_EQ(*doc.node(el_id).attr("value"), "0.5");
        w.set_attribute("value", none, corrin::AttributeValue{std::int64_t{-3}}, 5);
        EXPECT_EQ(*doc.node(el_id).attr("value"), "-3");
        // The "style" namespace sends the write to the style property list: one entry after
        // setting red, none after the value is withdrawn.
        w.set_attribute("color", std::string("style"), corrin::AttributeValue{std::string("red")}, 5);
        EXPECT_EQ(doc.node(el_id).expect_element_data().style_attribute->size(), 1u);
        w.set_attribute("color", std::string("style"), corrin::AttributeValue{corrin::NoValue{}}, 5);
        EXPECT_EQ(doc.node(el_id).expect_element_data().style_attribute->size(), 0u);
        w.create_event_listener("click", 5);
        // No event kind goes by this name: the marker is written, and the click count of 1 below
        // comes from the line above alone.
        w.create_event_listener("nosuchevent", 5);
        EXPECT_EQ(*doc.node(el_id).attr("data-corrin-id"), "5");
        EXPECT_TRUE(doc.node(el_id).attr("nosuchevent"));
        EXPECT_EQ(state.listener_counts[static_cast<std::size_t>(dom_types::DomEventKind::Click)], 1u);
        w.remove_event_listener("click", 5);
        EXPECT_EQ(state.listener_counts[static_cast<std::size_t>(dom_types::DomEventKind::Click)], 0u);
        EXPECT_TRUE(doc.node(el_id).attr("click"));  // the marker stays
    }
    // The sign of a negative zero is kept in the text, although it equals 0.0 and counts as falsy
    // for boolean attributes.
    EXPECT_EQ(format_attribute_float(-0.0), "-0");
    EXPECT_EQ(format_attribute_float(1.0 / 0.0), "inf");
}

// Follows one template through two copies and then checks which keys survive when content is
// replaced or a key moves.
TEST(MutationWriter, TemplatesAreBuiltOnceAndCopiedInnerHtmlEmptiesAndKeysMoveOn) {
    static const corrin::Template tmpl({el("div", {el("span", {text("x")})})});
    vantor_dom::BaseDocument doc;
    auto m = doc.mutate();
    NodeId main = m.create_element(vantor_dom::QualName::html("main"), {});
    NodeId top[] = {main};
    m.append_children(doc.root_node().id, top);
    // Main gets key 0 and forms the bottom of the stack, which is why key 0 can be used as the
    // parent below.
    CorrinState state(main);
    MutationWriter w(m, state);
    w.load_template(tmpl, 0, 1);
    w.load_template(tmpl, 0, 2);
    // The stack holds main and two copies; popping 2 takes the copies and leaves main, just within
    // the limit.
    w.append_children(0, 2);
    EXPECT_EQ(state.templates.size(), 1u);
    ASSERT_EQ(state.templates.at(&tmpl).size(), 1u);
    NodeId first = state.node_of(1), second = state.node_of(2);
    EXPECT_NE(first, second);
    EXPECT_NE(first, state.templates.at(&tmpl)[0]);  // the cached roots stay detached
    // The copies are independent: emptying one leaves the other.
    std::optional<std::string> none;
    NodeId span = doc.node(first).children[0];
    // The key goes to the text inside the span, two levels below the div, so releasing only the
    // direct children would not pass.
    state.map_element(doc.node(span).children[0], 3);
    // The text "false" is falsy, but this is no boolean name, so the write goes through and is not
    // turned into a removal.
    w.set_attribute("dangerous_inner_html", none, corrin::AttributeValue{std::string("false")}, 1);
    EXPECT_TRUE(doc.node(first).children.empty());
    EXPECT_FALSE(state.element_nodes[3]);  // the removed text's key is forgotten
    EXPECT_EQ(vantor_dom::outer_html(doc, second), "<div><span>x</span></div>");
    // None clears the attribute only; the children stay.
    w.set_attribute("dangerous_inner_html", none, corrin::AttributeValue{corrin::NoValue{}}, 2);
    EXPECT_EQ(vantor_dom::outer_html(doc, second), "<div><span>x</span></div>");
    // A key given to another node leaves the old node where it is.
    w.assign_node_id({}, 1);  // no push: the top of the stack is main itself
    EXPECT_EQ(state.node_of(1), main);
    // The old node has a parent, so moving its key does not remove it; only its entry among the
    // keys goes. Main now answers to both 0 and 1.
    EXPECT_EQ(doc.node(first).parent, main);
    EXPECT_FALSE(state.node_keys.contains(first));
    EXPECT_EQ(state.node_keys.at(main), (std::unordered_set<ElementKey>{0, 1}));
}

// One shared value is written twice and then replaced by a plain string, which covers taking,
// repeating and ending the hosting.
TEST(MutationWriter, SubDocumentIsHostedOnce) {
    vantor_dom::BaseDocument doc;
    CorrinState state(0);
    auto m = doc.mutate();
    NodeId host = m.create_element(vantor_dom::QualName::html("div"), {});
    state.map_element(host, 1);
    MutationWriter w(m, state);
    // The test keeps its own pointer to the cell, so it can see from outside that the writer has
    // moved the document out.
    auto cell = std::make_shared<support::BorrowCell<std::unique_ptr<vantor_dom::BaseDocument>>>(
        support::BorrowCell<std::unique_ptr<vantor_dom::BaseDocument>>::make(
            std::make_unique<vantor_dom::BaseDocument>()));
    corrin::AnyValue value{std::make_shared<std::any>(SubDocumentValue{cell})};
    w.set_attribute("__webview_document", std::nullopt, value, 1);
    EXPECT_TRUE(doc.sub_document_hosts.contains(host));
    EXPECT_FALSE(*cell->borrow());                                  // taken
    w.set_attribute("__webview_document", std::nullopt, value, 1);  // empty now: nothing happens
    EXPECT_TRUE(doc.sub_document_hosts.contains(host));
    // A string ends the hosting and is then stored like any attribute, so both effects are
    // checked.
    w.set_attribute("__webview_document", std::nullopt, corrin::AttributeValue{std::string("x")}, 1);
    EXPECT_FALSE(doc.sub_document_hosts.contains(host));
    EXPECT_EQ(*doc.node(host).attr("__webview_document"), "x");
}

}  // namespace
}  // namespace corrin_native_dom
