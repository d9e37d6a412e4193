/*
 * Runs small components through the runtime and compares the edits written to a recording sink
 * with exact lists. Re-renders are requested through the scope's update handle and then run with
 * render_immediate. Node ids carry over from one render to the next, so an expected list depends
 * on the steps before it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "corrin/recording_sink.hpp"
#include "corrin/runtime.hpp"

namespace corrin {
namespace {

using namespace markup;
using Lines = std::vector<std::string>;

// <div class="card" title=?><span>?</span>?</div>   with a second template for the slot.
const Template& card_template() {
    // Nodes point at the template, so it is static: it outlives them and keeps one address across
    // renders.
    static const Template t(
        {el("div", {cls("card"), dyn_attr("title"), dyn_attr("onclick")}, {el("span", {slot()}), slot()})});
    return t;
}
const Template& badge_template() {
    static const Template t({el("b", {dyn_attr("data-n")}, {text("!")})});
    return t;
}

struct Model {
    std::string title = "t";
    std::string label = "a";
    int badges = 0;
    int clicks = 0;
};

VNode render(Scope& scope, Model& model) {
    VNode card{&card_template()};
    // Values follow the order of the template's dynamic attributes: title, then onclick. The
    // handler keeps a reference to the model, which must outlive the runtime's use of it.
    card.attrs = {AttributeValue{model.title}, scope.listener([&model](RuntimeEvent&) { ++model.clicks; })};
    Fragment badges;
    for (int i = 0; i < model.badges; ++i) {
        VNode badge{&badge_template()};
        badge.attrs = {AttributeValue{std::int64_t{i}}};
        badges.children.push_back(std::move(badge));
    }
    // Same order as the slots in the template: the label goes into the span at [0,0], the badges
    // to [1].
    card.nodes = {TextNode{model.label}, std::move(badges)};
    return card;
}

TEST(Runtime, BuildFillsHolesLastToFirstAfterAttributes) {
    Model model;
    model.badges = 2;
    Runtime rt([&](Scope& s) { return render(s, model); });
    RecordingSink sink;
    rt.rebuild(sink);
    // Ids follow creation order: card 1, badges 2 and 3, text 4. Slot [1] is filled before [0,0],
    // so the label comes last. The 2 after [1] counts the two badge roots.
    EXPECT_EQ(sink.log, (Lines{
                            "load 0 1",
                            "attr title \"t\" 1",
                            "listen click 1",
                            "load 0 2",
                            "attr data-n 0 2",
                            "load 0 3",
                            "attr data-n 1 3",
                            "replace-placeholder [1] 2",
                            "text \"a\" 4",
                            "replace-placeholder [0,0] 1",
                            "append 0 1",
                        }));
}

TEST(Runtime, RerenderWritesOnlyTheDifferences) {
    Model model;
    Runtime rt([&](Scope& s) { return render(s, model); });
    RecordingSink build;
    rt.rebuild(build);
    EXPECT_FALSE(rt.has_pending_work());

    auto schedule = rt.root_scope().schedule_update();
    std::thread([&] { schedule(); }).join();  // any thread may ask
    EXPECT_TRUE(rt.has_pending_work());
    RecordingSink same;
    rt.render_immediate(same);
    EXPECT_TRUE(same.log.empty());  // nothing changed, the listener swap writes nothing

    model.label = "b";
    model.badges = 1;
    schedule();
    RecordingSink changed;
    rt.render_immediate(changed);
    // The build gave the empty fragment's placeholder id 2 and the text id 3, so the new badge
    // becomes 4 and replaces 2.
    EXPECT_EQ(changed.log, (Lines{"set-text \"b\" 3", "load 0 4", "attr data-n 0 4", "replace 2 1"}));

    model.badges = 0;
    model.title = "u";
    schedule();
    RecordingSink removed;
    rt.render_immediate(removed);
    // Id 2 came free when the badge replaced the placeholder, and is used again here.
    EXPECT_EQ(removed.log, (Lines{"attr title \"u\" 1", "placeholder 2", "replace 4 1"}));
}

TEST(Runtime, EventsReachTheListenerOfTheElement) {
    Model model;
    Runtime rt([&](Scope& s) { return render(s, model); });
    RecordingSink sink;
    rt.rebuild(sink);
    RuntimeEvent event;
    rt.handle_event("click", event, 1);
    rt.handle_event("click", event, 2);  // no listener there
    rt.handle_event("input", event, 1);  // other name
    EXPECT_EQ(model.clicks, 1);
    // After a re-render the new handler answers.
    auto schedule = rt.root_scope().schedule_update();
    schedule();
    rt.render_immediate(sink);
    rt.handle_event("click", event, 1);
    EXPECT_EQ(model.clicks, 2);
}

TEST(Runtime, HooksKeepValuesInCallOrderAndContextsResolveThroughScopes) {
    int inits = 0;
    std::vector<int> seen;
    Runtime rt([&](Scope& s) {
        int& a = s.use_hook<int>([&] {
            ++inits;
            return 10;
        });
        ++a;
        seen.push_back(a);
        auto ctx = s.consume_context<std::string>();
        seen.push_back(ctx ? static_cast<int>(ctx->size()) : -1);
        VNode v{&badge_template()};
        v.attrs = {AttributeValue{NoValue{}}};
        return v;
    });
    // Provided before rebuild because the render function reads it; without a context it would
    // record -1.
    rt.root_scope().provide_context(std::make_shared<std::string>("one"));
    rt.root_scope().provide_context(std::make_shared<std::string>("three"));  // replaces
    RecordingSink sink;
    rt.rebuild(sink);
    rt.root_scope().schedule_update()();
    rt.render_immediate(sink);
    EXPECT_EQ(inits, 1);
    // The hook's int starts at 10 and survives the re-render, giving 11 then 12; 5 is the length
    // of "three".
    EXPECT_EQ(seen, (std::vector<int>{11, 5, 12, 5}));
}

TEST(RuntimeDeathTest, NestedCallOfTheSameListenerStops) {
    Runtime rt([](Scope&) { return VNode{}; });
    std::shared_ptr<ListenerCallback> self;
    // Captures `self` by reference, so it can be assigned after the listener exists and is read
    // only when the call runs.
    auto value = rt.root_scope().listener([&](RuntimeEvent& e) { self->call(e); });
    self = value.callback;
    RuntimeEvent event;
    EXPECT_DEATH(self->call(event), "already borrowed");
}

}  // namespace
}  // namespace corrin
