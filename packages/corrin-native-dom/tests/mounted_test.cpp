/*
 * Checks the handles that onmounted listeners receive: when they are delivered, and how focus,
 * scrolling and measuring act through them. The fixture builds a document whose listeners store
 * the handles in a Model, and the tests then use these handles while changing the model and
 * rerendering. Operations return deferred values that do their work when get is called, so the
 * tests can place that work before, during or after a borrow of the document. The last two tests
 * cover waking from another thread and two documents living side by side.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "corrin_native_dom/corrin_document.hpp"
#include "corrin_native_dom/native_mounted_element.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/serialize.hpp"

namespace corrin_native_dom {
namespace {

using namespace corrin::markup;

struct RedrawCount : dom_types::ShellServices {
    int redraws = 0;
    void request_redraw() override { ++redraws; }
};

// <section><button onmounted/>  <input onmounted/></section>, or nothing when hidden.
struct Model {
    bool shown = true;
    bool focus_on_mount = true;
    int mounts = 0;
    // Starts true and is combined with &=, so one element mounted without a parent leaves it false
    // for good.
    bool connected_when_mounted = true;
    std::shared_ptr<corrin::MountedData> a, b;
};

// Dynamic attributes are matched by position: the first entry in attrs belongs to the button, the
// second to the input.
const corrin::Template& pair_template() {
    static const corrin::Template t({el("section", {el("button", {dyn_attr("onmounted")}, {text("a")}),
                                                    el("input", {dyn_attr("onmounted")})})});
    return t;
}
const corrin::Template& wrapper_template() {
    static const corrin::Template t({el("div", {slot()})});
    return t;
}

// The member pointer picks which handle of the model to fill, so one function serves both
// elements. The model is captured by reference and has to outlive the listener.
corrin::ListenerValue on_mounted(corrin::Scope& scope, Model& model,
                                 std::shared_ptr<corrin::MountedData> Model::*slot) {
    return scope.listener([&model, slot](corrin::RuntimeEvent& event) {
        std::shared_ptr<corrin::MountedData> mounted = event.mounted_data();
        // A cast to a reference throws std::bad_cast if the handle is of another type, so a wrong
        // converter cannot go unnoticed.
        const auto& native = dynamic_cast<const NativeMountedElement&>(*mounted);
        auto document = native.document();
        model.connected_when_mounted &= document.borrow()->node(native.node()).parent.has_value();
        ++model.mounts;
        model.*slot = mounted;
        if (model.focus_on_mount) {
            mounted->set_focus(true).get();
        }
    });
}

std::unique_ptr<corrin::Runtime> make_runtime(Model& model) {
    return std::make_unique<corrin::Runtime>([&model](corrin::Scope& scope) {
        corrin::VNode wrapper(&wrapper_template());
        corrin::Fragment content;
        // When hidden, the fragment is empty but the wrapper div is still rendered, so the pair
        // can come and go inside a stable parent.
        if (model.shown) {
            corrin::VNode pair(&pair_template());
            pair.attrs = {on_mounted(scope, model, &Model::a), on_mounted(scope, model, &Model::b)};
            content.children.push_back(std::move(pair));
        }
        wrapper.nodes = {std::move(content)};
        return wrapper;
    });
}

struct Fixture {
    // Has to stay ahead of doc: members are destroyed in reverse order, and the runtime in doc
    // refers to this model.
    Model model;
    std::shared_ptr<RedrawCount> shell = std::make_shared<RedrawCount>();
    std::unique_ptr<CorrinDocument> doc;

    Fixture() {
        vantor_dom::DocumentConfig config;
        config.shell_services = shell;
        doc = std::make_unique<CorrinDocument>(make_runtime(model), std::move(config));
        // The mount listeners have run by the time this returns, so tests can use the handles at
        // once.
        doc->initial_build();
    }
    NodeId node_of(const std::shared_ptr<corrin::MountedData>& m) const {
        return dynamic_cast<const NativeMountedElement&>(*m).node();
    }
    std::optional<NodeId> focused() { return doc->borrow()->focus_node_id; }
    void rerender() {
        doc->runtime().root_scope().schedule_update()();
        // A failed ASSERT leaves this function only; the calling test goes on.
        ASSERT_TRUE(doc->poll());
    }
};

TEST(MountedElement, DeliveredOncePerCreationAfterTheMutationsAndFocusRequestsApplyInOrder) {
    Fixture f;
    // Stops the test here if a handle is missing, since the lines below dereference both.
    ASSERT_TRUE(f.model.a && f.model.b);
    EXPECT_EQ(f.model.mounts, 2);
    EXPECT_TRUE(f.model.connected_when_mounted);
    // Focus a, then focus b, in one pass: b has it.
    EXPECT_EQ(f.focused(), f.node_of(f.model.b));
    EXPECT_EQ(f.doc->pending_focus().size(), 0u);

    f.rerender();  // the listeners are swapped, not created again
    EXPECT_EQ(f.model.mounts, 2);

    f.model.a->set_focus(false).get();  // a has no focus: nothing changes
    f.rerender();
    EXPECT_EQ(f.focused(), f.node_of(f.model.b));
    // This time b does hold the focus, so the same request clears it.
    f.model.b->set_focus(false).get();
    f.rerender();
    EXPECT_EQ(f.focused(), std::nullopt);
    f.model.a->set_focus(true).get();
    f.rerender();
    EXPECT_EQ(f.focused(), f.node_of(f.model.a));
}

TEST(MountedElement, RemovedElementsFailQuietlyAndTheirFocusRequestsAreIgnored) {
    Fixture f;
    // Keeps the handle alive on its own, whatever becomes of the element.
    auto a = f.model.a;
    f.model.shown = false;
    f.rerender();
    a->set_focus(true).get();
    f.rerender();
    EXPECT_EQ(f.focused(), std::nullopt);  // the removal took the focus; the request named a removed node
    auto gone = corrin::MountedError{corrin::MountedError::Kind::Failed, "Node does not exist"};
    EXPECT_EQ(a->scroll_offset().get().error(), gone);
    EXPECT_EQ(a->scroll_size().get().error(), gone);
    EXPECT_EQ(a->client_rect().get().error(), gone);
    // Scrolling a removed node counts as done, while the three reads above report the missing
    // node. scroll_to gives its own error kind, NotSupported, even here.
    EXPECT_TRUE(a->scroll({5, 5}, corrin::ScrollBehavior::Instant).get().has_value());
    EXPECT_EQ(a->scroll_to({}).get().error().kind, corrin::MountedError::Kind::NotSupported);
}

TEST(MountedElement, ScrollStaysWithinTheScrollSize) {
    Fixture f;
    NodeId button = f.node_of(f.model.a);
    {
        // A 300 by 100 box holding content 500 wide: 200 px to scroll sideways, none downwards.
        auto guard = f.doc->borrow_mut();
        auto m = guard->mutate();
        for (auto [name, value] : {std::pair{"display", "block"},
                                   {"width", "300px"},
                                   {"height", "100px"},
                                   {"overflow", "auto"},
                                   {"padding", "0"},
                                   {"border", "0"},
                                   {"margin", "0"}}) {
            m.set_style_property(button, name, value);
        }
        NodeId wide = m.create_element(vantor_dom::QualName::html("div"), {});
        m.set_style_property(wide, "width", "500px");
        m.set_style_property(wide, "height", "10px");
        NodeId children[] = {wide};
        m.append_children(button, children);
    }
    // Lays out the new styles so that the sizes read below exist.
    f.doc->borrow_mut()->resolve(0);
    // The size is the distance that can be scrolled, not the content size: 500 - 300 = 200 across,
    // and 0 down because 10 fits within 100.
    EXPECT_EQ(f.model.a->scroll_size().get().value(), (corrin::Size{200, 0}));
    std::pair<float, float> at;
    {
        auto guard = f.doc->borrow_mut();
        guard->viewport_scroll_y = 10;  // as if the page were scrolled
        at = guard->node(button).absolute_position(0, 0);
    }
    // The rectangle is relative to the viewport, so the page scroll of 10 is taken off the
    // absolute y. Its size is that of the box, not of the content.
    EXPECT_EQ(f.model.a->client_rect().get().value(),
              (corrin::Rect{{at.first, at.second - 10.0}, {300, 100}}));
    int redraws = f.shell->redraws;
    // Out of range on both axes: 250 is cut to 200 and 40 to 0. The next scroll tests the lower
    // bound, with -10 becoming 0.
    f.model.a->scroll({250, 40}, corrin::ScrollBehavior::Smooth).get();
    EXPECT_EQ(f.model.a->scroll_offset().get().value(), (corrin::Point{200, 0}));
    f.model.a->scroll({-10, 0}, corrin::ScrollBehavior::Instant).get();
    EXPECT_EQ(f.model.a->scroll_offset().get().value(), (corrin::Point{0, 0}));
    EXPECT_EQ(f.shell->redraws, redraws + 2);
    {
        // Borrowed elsewhere: a scroll polled during the borrow fails and changes nothing; one
        // polled after it is made then.
        auto guard = f.doc->borrow();
        // Even a shared borrow blocks the scroll, as it has to change the node.
        auto failed = f.model.a->scroll({100, 0}, corrin::ScrollBehavior::Instant).get();
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.error().kind, corrin::MountedError::Kind::Failed);
        EXPECT_EQ(guard->node(button).scroll_x, 0.0);
    }
    EXPECT_EQ(f.model.a->scroll_offset().get().value(), (corrin::Point{0, 0}));
    std::optional<corrin::Deferred<corrin::MountedResult<void>>> queued;
    {
        auto guard = f.doc->borrow();
        // Only creates the deferred scroll. Nothing touches the document until get is called
        // below, after the borrow has ended, and the offset stays 0 until then.
        queued = f.model.a->scroll({120, 0}, corrin::ScrollBehavior::Instant);
    }
    EXPECT_EQ(f.model.a->scroll_offset().get().value(), (corrin::Point{0, 0}));
    EXPECT_TRUE(queued->get().has_value());
    EXPECT_EQ(f.model.a->scroll_offset().get().value(), (corrin::Point{120, 0}));
    // Two clamped scrolls and the queued one make three; the failed one asked for no redraw.
    EXPECT_EQ(f.shell->redraws, redraws + 3);
    // A scroll offset is read when polled, not when asked for.
    auto pending = f.model.a->scroll_offset();
    f.model.a->scroll({50, 0}, corrin::ScrollBehavior::Instant).get();
    EXPECT_EQ(pending.get().value(), (corrin::Point{50, 0}));

    // The content grows and nothing has laid it out yet: a scroll takes the range of the new layout.
    {
        auto guard = f.doc->borrow_mut();
        auto m = guard->mutate();
        m.set_style_property(guard->node(button).children.back(), "width", "900px");
    }
    // No resolve is called after the width change, yet the limit is already 900 - 300 = 600 rather
    // than the former 200.
    f.model.a->scroll({1000, 0}, corrin::ScrollBehavior::Instant).get();
    EXPECT_EQ(f.model.a->scroll_offset().get().value(), (corrin::Point{600, 0}));
}

TEST(CorrinDocument, PollWithAWakerIsWokenByWorkFromAnotherThread) {
    Fixture f;
    f.model.focus_on_mount = false;
    std::atomic<int> woken{0};
    corrin::Waker waker([&] { ++woken; });
    // With nothing to do, poll returns false and leaves the waker behind for the next piece of
    // work.
    EXPECT_FALSE(f.doc->poll(&waker));
    auto schedule = f.doc->runtime().root_scope().schedule_update();
    // Joining at once means the wake has happened before the counter is read.
    std::thread([&] { schedule(); }).join();
    EXPECT_EQ(woken.load(), 1);
    schedule();  // a waker is woken once per poll that left it
    EXPECT_EQ(woken.load(), 1);
    // Both schedules are handled by this one poll, which leaves nothing for the next.
    EXPECT_TRUE(f.doc->poll(&waker));
    EXPECT_FALSE(f.doc->poll());
}

TEST(CorrinDocument, ASecondBridgeDocumentReplacesTheConverterAndTheFirstKeepsWorking) {
    Fixture first;
    // Kept for its address alone; it is compared below and not dereferenced.
    const corrin::EventConverter* before = &*corrin::EventConverterSlot::read();
    Fixture second;
    EXPECT_NE(&*corrin::EventConverterSlot::read(), before);
    // Hiding and showing creates both elements anew, so two more mounts join the first two. They
    // count only if the handles pass the cast in on_mounted while the second document's converter
    // is installed.
    first.model.shown = false;
    first.rerender();
    first.model.shown = true;
    first.rerender();
    EXPECT_EQ(first.model.mounts, 4);
}

}  // namespace
}  // namespace corrin_native_dom
