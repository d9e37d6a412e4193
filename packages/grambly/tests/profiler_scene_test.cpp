// The frame profiler's zones and switches, and the scene's passes and time step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "framework_test_support.hpp"
#include "grambly/framework_stage.hpp"

using namespace grambly;
using grambly_test::FakeWindow;
using grambly_test::install_test_context;

namespace {

// Drives the profiler and the scene by hand and checks what they expose after each step. Most
// profiler tests put one of the small coroutine tasks below under a FrameworkStage and call draw
// once per frame, moving the fake clock or reading the backend's call log in between; the scene
// tests pass absolute times to update themselves. Switches, capture requests and node changes
// apply only at a frame or update boundary, so a test takes one step to let a change in and
// another to see its effect.
Task frames(int n) {
    for (int i = 0; i < n; ++i) {
        co_await next_frame();
    }
}

// Lists one level of the zone tree only; children are compared by passing their own vector in.
std::vector<std::string> names(const std::vector<ProfilerZone>& zones) {
    std::vector<std::string> out;
    for (const ProfilerZone& z : zones) {
        out.push_back(z.name);
    }
    return out;
}

// Draws one quad (6 indices) every frame.
Task quad_frames(int n) {
    static const std::uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    std::vector<QuadVertex> vertices(4);
    for (int i = 0; i < n; ++i) {
        get_context().quad_gl.geometry(vertices, indices);
        co_await next_frame();
    }
}

}  // namespace

TEST(Profiler, ACaptureRequestRedrawsOneFramesCallsIntoTheirOwnTextures) {
    FakeWindow window;
    grambly_test::RecordingBackend& backend = install_test_context(window);
    Profiler& profiler = get_context().profiler;
    // Ten frames outlast the four draws below, so the task still issues its quad in each of them.
    FrameworkStage stage(quad_frames(10));
    stage.draw();
    EXPECT_EQ(backend.count("new_texture 128x128"), 0u) << "nothing captured before a request";

    profiler.request_capture();
    stage.draw();  // the request takes effect at this frame's change
    EXPECT_TRUE(profiler.captures().empty());
    // Leaves only the capturing frame's calls in the log, so the searches below cannot match an
    // earlier frame.
    backend.calls.clear();
    stage.draw();
    ASSERT_EQ(profiler.captures().size(), 1u);
    EXPECT_EQ(profiler.captures()[0].index_count, 6);
    const auto& calls = backend.calls;
    const auto texture = std::find(calls.begin(), calls.end(), "new_texture 128x128");
    // Must stop the test on failure, because the range copied below starts one past this iterator.
    ASSERT_NE(texture, calls.end());
    // The window's draw comes first; the capture repeats it into its own cleared pass.
    EXPECT_LT(std::find(calls.begin(), calls.end(), "draw 0 6 1"), texture);
    // Copied as strings, since clearing the log further down invalidates the iterators.
    const std::vector<std::string> capture(texture + 1, texture + 7);
    EXPECT_THAT(capture[0], testing::StartsWith("new_render_pass"));
    // The standard library's regular expressions: GoogleTest's own on Windows know no classes.
    EXPECT_TRUE(
        std::regex_match(capture[1], std::regex("begin_pass [0-9]+ clear colour=true depth=1 stencil=none")))
        << capture[1];
    EXPECT_THAT(capture[2], testing::StartsWith("apply_pipeline"));
    EXPECT_THAT(capture[3], testing::StartsWith("apply_bindings"));
    EXPECT_EQ(capture[4], "draw 0 6 1");
    EXPECT_EQ(capture[5], "end_render_pass");

    backend.calls.clear();  // the capturing frame's own change ended the capture
    stage.draw();
    EXPECT_EQ(backend.count("new_texture 128x128"), 0u);
    EXPECT_EQ(profiler.captures().size(), 1u) << "captures stay until the next request";
}

TEST(Profiler, SwitchingOnTakesEffectAtTheNextFrameChange) {
    FakeWindow window;
    install_test_context(window);
    Profiler& profiler = get_context().profiler;
    profiler.end_zone(1.0);  // off: nothing happens, even without an open zone
    FrameworkStage stage(frames(10));
    profiler.set_enabled(true);
    window.clock += 0.02;
    stage.draw();
    EXPECT_TRUE(profiler.previous_frame().zones.empty()) << "recorded while still off";
    window.clock += 0.03;
    stage.draw();
    const ProfilerFrame& frame = profiler.previous_frame();
    // An ASSERT, as the next checks index zone 0.
    ASSERT_EQ(names(frame.zones), (std::vector<std::string>{"Event::draw"}));
    EXPECT_EQ(names(frame.zones[0].children),
              (std::vector<std::string>{"Event::draw begin_frame", "Event::draw user code",
                                        "Event::draw end_frame"}));
    // A zone's start is the clock reading itself, 0.02 + 0.03 = 0.05, while the frame's duration
    // is the time since the previous change, 0.05 - 0.02 = 0.03.
    EXPECT_NEAR(frame.zones[0].start, 0.05, 1e-9);
    EXPECT_FLOAT_EQ(frame.duration, 0.03f);
    profiler.set_enabled(false);
    // Two draws carry the switch-off past a frame change before the zones are read.
    stage.draw();
    stage.draw();
    EXPECT_TRUE(profiler.previous_frame().zones.empty());
}

TEST(Profiler, MisuseStops) {
    Profiler profiler;
    bool profiled = false;
    // EXPECT_DEATH runs its statement in a child process, so the query begun here never becomes
    // active in this process and the end_gpu_query check below still finds none.
    EXPECT_DEATH(
        {
            profiler.begin_gpu_query("GPU");
            profiler.begin_gpu_query("other");
        },
        "Only one active query is allowed by OpenGL");
    EXPECT_DEATH(profiler.end_gpu_query(), "End query without begin query");
    profiler.set_enabled(true);
    // The frame change puts the switch into effect; zones begun before it would not be recorded.
    profiler.frame_change(0, profiled);
    profiler.begin_zone("open", 0);
    EXPECT_DEATH(profiler.frame_change(0, profiled), "New frame started with unpaired begin/end zones.");
    // The zone is still open here because the fatal frame change happened in the child. Closing it
    // leaves none open for the next check.
    profiler.end_zone(1);
    EXPECT_DEATH(profiler.end_zone(2), "end_zone called without begin_zone");
    // A capture request marks the next frame's calls, and only that frame's.
    profiler.request_capture();
    profiler.frame_change(0, profiled);
    EXPECT_TRUE(profiled);
    profiler.frame_change(0, profiled);
    EXPECT_FALSE(profiled);
}

TEST(Scene, TimeStepSnapsToCommonRatesAndFixedUpdatesRunAt60Hz) {
    FakeWindow window;
    install_test_context(window);
    Scene scene(0);
    int ready = 0, updates = 0, fixed = 0, draws = 0;
    const SceneHandle node =
        scene.add_node(SceneNode{[&](SceneHandle) { ++ready; }, [&](SceneHandle) { ++updates; },
                                 [&](SceneHandle) { ++fixed; }, [&](SceneHandle) { ++draws; }});
    scene.update(0);  // the node joins at the end of this update
    EXPECT_EQ(updates, 0);
    // Only a dt close to a common rate is snapped: 0.0165 becomes 1/60, but 0.0160 is kept. The
    // accumulator goes 0.01667 (no run), then 0.03267 (one run, 0.016 left), then 0.04933 (two
    // runs, 0.016 left), then 0.066 (three runs), which gives the totals 0, 1, 3 and 6.
    const struct {
        double dt;
        double snapped;
        int fixed_total;
    } steps[] = {
        {0.0165, 1.0 / 60, 0}, {0.0160, 0.0160, 1}, {1.0 / 30 + 0.0001, 1.0 / 30, 3}, {0.05, 0.05, 6}};
    double now = 0;
    for (const auto& s : steps) {
        const double before = scene.accumulator;
        const int fixed_before = fixed;
        // update takes an absolute time, so the steps are summed before each call.
        now += s.dt;
        scene.update(now);
        EXPECT_EQ(fixed, s.fixed_total) << "after dt " << s.dt;
        // Recovers the step the scene really took: what the accumulator gained plus what the fixed
        // updates used up. The tolerance of 1e-12 is far below the 0.00017 between 0.0165 and
        // 1/60, so a missed snap fails.
        EXPECT_NEAR(scene.accumulator, before + s.snapped - (fixed - fixed_before) * Scene::fixed_step, 1e-12)
            << "the step taken for dt " << s.dt;
    }
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(updates, 4);
    EXPECT_EQ(draws, 4) << "one camera";
    // Each camera draws every node once, so this second one makes the next update add two draws, 4
    // + 2 = 6.
    scene.cameras[2] = SceneCamera{};
    scene.remove_node(node);
    scene.update(now + 1.0 / 60);
    EXPECT_EQ(draws, 6) << "two cameras; the removal applies at the end";
    scene.update(now + 2.0 / 60);
    EXPECT_EQ(draws, 6);
    EXPECT_EQ(scene.node_count(), 0u);
}

TEST(Scene, ExactlyOneFixedStepDoesNotRunAFixedUpdate) {
    FakeWindow window;
    install_test_context(window);
    Scene scene(0);
    int fixed = 0;
    // Only the fixed update has a callback; the other three are left empty.
    scene.add_node(SceneNode{{}, {}, [&](SceneHandle) { ++fixed; }, {}});
    // Lets the node join, so that the next update is the first that could run its callback.
    scene.update(0);
    scene.update(1.0 / 60);
    EXPECT_EQ(fixed, 0) << "the accumulator must exceed the step";
    // Nothing was subtracted, so the whole step stays for the next update to use.
    EXPECT_DOUBLE_EQ(scene.accumulator, 1.0 / 60);
}
