// The UI toolkit: its input rules (hover, click-to-front, title-bar drag, characters, key repeat),
// the widgets' hot and active items, drags and text input, and what its commands become.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <tuple>

#include "grambly/ui/interface_context.hpp"
#include "recording_backend.hpp"

using namespace grambly;
using grambly_test::RecordingBackend;

namespace {

// The back end comes first because the batcher and the toolkit are both built on it, and
// `clipboard` precedes the toolkit whose closures use it. Those closures capture `this`, so a
// harness must not be copied or moved.
struct Harness {
    RecordingBackend backend;
    // The environment has a clock fixed at 0, a screen of 800 x 600, and a screen grab that does
    // nothing.
    QuadGl quad_gl{backend, 10000, 5000,
                   QuadGlEnvironment{[] { return 0.0; },
                                     [] {
                                         return std::pair{800.0f, 600.0f};
                                     },
                                     [](zindle::RenderingBackend&, zindle::TextureId) {},
                                     {}}};
    std::optional<std::string> clipboard;
    InterfaceContext ui{backend, 800, 600,
                        InterfaceClipboard{[this] { return clipboard; },
                                           [this](std::string_view text) { clipboard = std::string(text); }}};

    // Runs one whole frame. Input is fed first because the widgets react to it while they are
    // being called; `draw` then closes the frame and passes the lists to the batcher, and
    // `draw_batches` submits them to the back end.
    void frame(const InterfaceFrameInput& input, const std::function<void()>& widgets = {},
               double dt = 1.0 / 60) {
        ui.feed_input(input);
        // Calling an empty `std::function` throws, so a frame without widgets skips the call.
        if (widgets) {
            widgets();
        }
        ui.draw(backend, quad_gl, dt, 800, 600);
        quad_gl.draw_batches(backend, identity_matrix());
    }
};

// Neither button flag is set, which means no change of the button: after a `press` this input
// moves the pointer with the button still held, until a `release` is fed.
InterfaceFrameInput at(float x, float y) {
    InterfaceFrameInput input;
    input.pointer = Vec2{x, y};
    return input;
}
InterfaceFrameInput press(float x, float y) {
    InterfaceFrameInput input = at(x, y);
    input.left_pressed = true;
    return input;
}
InterfaceFrameInput release(float x, float y) {
    InterfaceFrameInput input = at(x, y);
    input.left_released = true;
    return input;
}
InterfaceFrameInput key(InterfaceKey k, bool ctrl = false) {
    InterfaceFrameInput input;
    input.keys[static_cast<std::size_t>(k)] = true;
    input.ctrl = ctrl;
    return input;
}

// Two windows: A at (10, 10) and B on top of it at (100, 50), each 200 x 150.
void two_windows(InterfaceContext& ui) {
    // Position and size matter only when the id is begun for the first time. Later frames pass the
    // same numbers, yet a window that has been dragged stays where it was put.
    ui.begin_window(1, Vec2{10, 10}, Vec2{200, 150}, "A");
    ui.end_window();
    ui.begin_window(2, Vec2{100, 50}, Vec2{200, 150}, "B");
    ui.end_window();
}

// Index, over all draw lists in drawing order, of the first vertex at (x, y); -1 when none is.
int first_vertex_at(const InterfaceContext& ui, float x, float y) {
    // The count runs on across lists, so of two results the larger one is drawn later, that is, on
    // top.
    int index = 0;
    for (const InterfaceDrawList& list : ui.draw_lists()) {
        for (const QuadVertex& v : list.vertices) {
            // Exact comparison of floats works here because the tests look for corners at small
            // whole coordinates, which a float holds exactly.
            if (v.position[0] == x && v.position[1] == y) {
                return index;
            }
            ++index;
        }
    }
    return -1;
}

}  // namespace

TEST(InterfaceInput, AnActiveModalTakesThePointerAndIsDrawnAboveEveryWindow) {
    Harness h;
    // The modal (id 9) covers (50, 30) to (170, 110): over part of A, and of B's title bar.
    const auto windows = [&](bool modal) {
        return [&h, modal] {
            two_windows(h.ui);
            if (modal) {
                h.ui.begin_modal(9, Vec2{50, 30}, Vec2{120, 80}, "M");
                h.ui.end_modal();
            }
        };
    };
    // Creates the windows and the modal before the first step, with the pointer at (0, 0), outside
    // all of them.
    h.frame(at(0, 0), windows(true));
    // `hovered` is a window id, and `order` lists the front window first, without the modal. The
    // points are chosen by overlap: (150, 55) lies in the modal and in B's title bar, (20, 130)
    // only in A, and (250, 55) only in B. The modal is already left out in the frame before B's
    // title bar is pressed, so by then it is really closed.
    const struct {
        const char* what;
        bool modal;
        InterfaceFrameInput input;
        std::uint64_t hovered;
        std::vector<std::uint64_t> order;
        bool dragging;
    } steps[] = {
        {"hover over the modal and both windows", true, at(100, 60), 9, {2, 1}, false},
        {"press B's title bar under the modal: nothing moves", true, press(150, 55), 9, {2, 1}, false},
        {"release", true, release(150, 55), 9, {2, 1}, false},
        {"press A outside the modal: A comes to the front", true, press(20, 130), 1, {1, 2}, false},
        {"release; the modal is not begun this frame", false, release(20, 130), 1, {1, 2}, false},
        {"a closed modal takes nothing: B's title bar drags B", false, press(250, 55), 2, {2, 1}, true},
    };
    for (const auto& step : steps) {
        h.frame(step.input, windows(step.modal));
        EXPECT_EQ(h.ui.hovered_window(), step.hovered) << step.what;
        EXPECT_EQ(h.ui.window_order(), step.order) << step.what;
        EXPECT_EQ(h.ui.dragging(), step.dragging) << step.what;
        // (50, 30) is the modal's corner and no window's, so a vertex there shows whether the
        // modal was drawn.
        EXPECT_EQ(first_vertex_at(h.ui, 50, 30) >= 0, step.modal) << step.what;
    }
    // Released at the point where it was pressed, so B has not moved and its corner can still be
    // looked up at (100, 50).
    h.frame(release(250, 55), windows(true));
    EXPECT_GT(first_vertex_at(h.ui, 50, 30), first_vertex_at(h.ui, 100, 50)) << "the modal above B";
    EXPECT_GT(first_vertex_at(h.ui, 100, 50), first_vertex_at(h.ui, 10, 10)) << "B above A";
}

TEST(InterfaceInput, TheDragPreviewDrawsItsWindowUnderThePointerAboveTheModal) {
    Harness h;
    const auto widgets = [&] {
        two_windows(h.ui);
        h.ui.begin_modal(9, Vec2{50, 30}, Vec2{120, 80}, "M");
        h.ui.end_modal();
        // The offset is the distance from the window's corner to the pointer: with the pointer at
        // (300, 400) the corner is drawn at (295, 395).
        h.ui.show_drag_preview(1, Vec2{5, 5});
    };
    h.frame(at(300, 400), widgets);
    EXPECT_EQ(first_vertex_at(h.ui, 10, 10), -1) << "A is not drawn where it stands";
    EXPECT_GT(first_vertex_at(h.ui, 295, 395), first_vertex_at(h.ui, 50, 30));
    EXPECT_EQ(h.ui.window(1)->position.x, 10) << "the preview leaves the window where it is";
    // This frame does not ask for the preview, so A appears in its own place again.
    h.frame(at(300, 400), [&] { two_windows(h.ui); });
    EXPECT_EQ(first_vertex_at(h.ui, 295, 395), -1) << "the preview lasts one frame";
    EXPECT_GE(first_vertex_at(h.ui, 10, 10), 0);
}

TEST(InterfaceInput, ClickBringsAWindowToTheFrontAndItsTitleBarDragsIt) {
    Harness h;
    const auto windows = [&] { two_windows(h.ui); };
    // The windows have to exist before the first hover step. B was begun last and therefore starts
    // in front.
    h.frame(at(0, 0), windows);
    EXPECT_EQ(h.ui.window_order(), (std::vector<std::uint64_t>{2, 1}));
    // Each row holds the state expected after its frame. A covers x 10 to 210 and y 10 to 160, B x
    // 100 to 300 and y 50 to 200, so (150, 100) is in both and (250, 55) in B alone. The drag goes
    // from (20, 15) to (50, 55), and A moves by that difference from (10, 10) to (40, 50).
    const struct {
        const char* what;
        InterfaceFrameInput input;
        std::uint64_t hovered;
        std::vector<std::uint64_t> order;
        bool dragging;
        Vec2 a_position;
    } steps[] = {
        {"hover the overlap: the top window", at(150, 100), 2, {2, 1}, false, {10, 10}},
        {"click A's body: A comes to the front", press(20, 100), 1, {1, 2}, false, {10, 10}},
        {"release", release(20, 100), 1, {1, 2}, false, {10, 10}},
        {"press B's title bar where A does not cover it", press(250, 55), 2, {2, 1}, true, {10, 10}},
        {"release ends B's drag", release(260, 60), 2, {2, 1}, false, {10, 10}},
        {"press A's title bar outside B", press(20, 15), 1, {1, 2}, true, {10, 10}},
        {"drag A by (30, 40)", at(50, 55), 1, {1, 2}, true, {40, 50}},
        {"release", release(50, 55), 1, {1, 2}, false, {40, 50}},
        {"nothing under the pointer", at(700, 500), 0, {1, 2}, false, {40, 50}},
    };
    for (const auto& step : steps) {
        h.frame(step.input, windows);
        EXPECT_EQ(h.ui.hovered_window(), step.hovered) << step.what;
        EXPECT_EQ(h.ui.window_order(), step.order) << step.what;
        EXPECT_EQ(h.ui.dragging(), step.dragging) << step.what;
        // `two_windows` passes (10, 10) for A in every frame, so this also checks that the dragged
        // position is kept.
        EXPECT_EQ(h.ui.window(1)->position.x, step.a_position.x) << step.what;
        EXPECT_EQ(h.ui.window(1)->position.y, step.a_position.y) << step.what;
    }
    EXPECT_TRUE(h.ui.pointer_outside());
}

TEST(InterfaceInput, CharactersAndKeysAreQueuedWithRepeatAfterHalfASecond) {
    Harness h;
    InterfaceFrameInput typed;
    typed.characters = {U'a', U'b'};
    h.ui.feed_input(typed);
    ASSERT_EQ(h.ui.input_queue().size(), 2u);
    EXPECT_EQ(h.ui.input_queue()[0].character, U'a');
    // Drawing ends the frame and empties the queue; without it the characters from before would
    // still be there in the next check.
    h.ui.draw(h.backend, h.quad_gl, 0.1, 800, 600);
    typed.ctrl = true;
    h.ui.feed_input(typed);
    EXPECT_TRUE(h.ui.input_queue().empty()) << "typing with Ctrl held queues no characters";
    h.ui.draw(h.backend, h.quad_gl, 0.1, 800, 600);

    // Frames of 0.2 s with Down held, then Up held: queued or not in each frame.
    const struct {
        // A key is queued in the frame it goes down. While Down stays held, frames 1 to 3 are
        // silent and it returns in frame 4, after 4 x 0.2 = 0.8 s of frames, and again in frame 5.
        // Changing to Up queues at once and restarts the wait, and so does pressing Up again after
        // a frame without keys.
        InterfaceKey held;
        bool queued;
    } frames[] = {{InterfaceKey::Down, true},  {InterfaceKey::Down, false}, {InterfaceKey::Down, false},
                  {InterfaceKey::Down, false}, {InterfaceKey::Down, true},  {InterfaceKey::Down, true},
                  {InterfaceKey::Up, true},    {InterfaceKey::Up, false},   {InterfaceKey::None, false},
                  {InterfaceKey::Up, true}};
    int index = 0;
    for (const auto& f : frames) {
        const InterfaceFrameInput input = f.held == InterfaceKey::None ? InterfaceFrameInput{} : key(f.held);
        h.ui.feed_input(input);
        // The queue may be empty, so that is tested before its first element is read.
        const bool queued = !h.ui.input_queue().empty() && h.ui.input_queue()[0].key == f.held;
        EXPECT_EQ(queued, f.queued) << "frame " << index;
        h.ui.draw(h.backend, h.quad_gl, 0.2, 800, 600);
        ++index;
    }
    h.ui.feed_input(key(InterfaceKey::Escape));
    EXPECT_TRUE(h.ui.escape_pressed());
    InterfaceFrameInput wheel;
    wheel.wheel = Vec2{1, 2};
    // Closes the frame in which Escape was fed before the wheel input opens the next one.
    h.ui.draw(h.backend, h.quad_gl, 0.2, 800, 600);
    h.ui.feed_input(wheel);
    EXPECT_EQ(h.ui.wheel().y, -2) << "y negated";
}

TEST(InterfaceWidgets, ButtonsClickOnlyWhenPressedAndReleasedOverThem) {
    // The button sits at the window's first widget place: window (0, 0), title 20, spacing 4.
    const float bx = 10, by = 30;
    // A click needs both the press and the release over the button. What happens in between does
    // not matter: the button stays active while the pointer is away, so leaving and coming back
    // still counts.
    const struct {
        const char* what;
        std::vector<InterfaceFrameInput> inputs;
        int clicks;
    } cases[] = {
        {"press and release over it", {press(bx, by), release(bx, by)}, 1},
        {"press over it, release outside", {press(bx, by), at(150, 150), release(150, 150)}, 0},
        {"press outside, release over it", {press(150, 150), at(bx, by), release(bx, by)}, 0},
        {"press, leave, come back, release", {press(bx, by), at(150, 150), at(bx, by), release(bx, by)}, 1},
        {"hover only", {at(bx, by), at(bx, by + 1)}, 0},
    };
    for (const auto& c : cases) {
        // A new harness for each case, so an item left active or a window from one case cannot
        // affect the next.
        Harness h;
        int clicks = 0;
        const auto widgets = [&] {
            h.ui.begin_window(7, Vec2{0, 0}, Vec2{200, 200}, "W");
            // `button` returns true only in the frame of the click, so the sum over all frames is
            // the number of clicks.
            clicks += h.ui.button(70, "Go") ? 1 : 0;
            h.ui.end_window();
        };
        h.frame(at(500, 500), widgets);  // the window exists from the first frame on
        for (const InterfaceFrameInput& input : c.inputs) {
            h.frame(input, widgets);
        }
        EXPECT_EQ(clicks, c.clicks) << c.what;
    }

    // The second half tells the two notions apart: the hot item is the one under the pointer, the
    // active item the one the button went down on.
    Harness h;
    std::optional<std::uint64_t> hot, active;
    const auto widgets = [&] {
        h.ui.begin_window(7, Vec2{0, 0}, Vec2{200, 200}, "W");
        h.ui.button(70, "Go");
        h.ui.button(71, "Stop");
        // Read inside the window, after both buttons have run, so both had the chance to claim the
        // pointer in this frame.
        hot = h.ui.hot_item();
        active = h.ui.active_item();
        h.ui.end_window();
    };
    h.frame(at(500, 500), widgets);
    h.frame(at(bx, by), widgets);
    EXPECT_EQ(hot, 70u);
    EXPECT_EQ(active, std::nullopt);
    h.frame(press(bx, by), widgets);
    EXPECT_EQ(active, 70u);
    h.frame(at(bx, by + 30), widgets);  // over the second button, the first still active
    EXPECT_EQ(hot, 71u);
    EXPECT_EQ(active, 70u);
    // The release happens over the second button. `active` is checked after one more frame, since
    // the copy taken by the widgets belongs to the middle of a frame.
    h.frame(release(bx, by + 30), widgets);
    h.frame(at(bx, by + 30), widgets);
    EXPECT_EQ(active, std::nullopt);
}

TEST(InterfaceWidgets, SliderFollowsThePointerWhileActiveWithinItsRange) {
    Harness h;
    float value = 5;
    const auto widgets = [&] {
        h.ui.begin_window(3, Vec2{0, 0}, Vec2{300, 100}, "S");
        h.ui.slider(30, "volume", 0, 10, value);
        h.ui.end_window();
    };
    h.frame(at(500, 500), widgets);
    // The bar spans x 4 to 164 at y 24 to 44.
    const struct {
        InterfaceFrameInput input;
        float value;
    } steps[] = {{at(84, 30), 5},          {press(84, 30), 5},  {at(124, 30), 7.5f},
                 {at(1000, 90), 10},       {at(-50, 30), 0},    {at(44, 30), 2.5f},
                 {release(164, 30), 2.5f}, {at(164, 30), 2.5f}, {press(250, 30), 2.5f}};
    for (const auto& step : steps) {
        h.frame(step.input, widgets);
        EXPECT_FLOAT_EQ(value, step.value);
    }
}

TEST(InterfaceWidgets, TextBoxEditsWithTheKeyboardAndTheClipboard) {
    Harness h;
    std::string text = "hi";
    const auto widgets = [&] {
        h.ui.begin_window(4, Vec2{0, 0}, Vec2{300, 100}, "T");
        h.ui.text_box(40, text);
        h.ui.end_window();
    };
    // Builds the input of a frame in which all these characters arrive together.
    const auto chars = [](std::u32string s) {
        InterfaceFrameInput input;
        input.characters.assign(s.begin(), s.end());
        return input;
    };
    h.frame(at(500, 500), widgets);
    h.frame(chars(U"x"), widgets);
    EXPECT_EQ(text, "hi") << "not focused yet";
    // A press on the box gives it the keyboard; until then typed characters leave the text alone.
    h.frame(press(20, 30), widgets);
    EXPECT_EQ(h.ui.focused_item(), 40u);
    h.frame(release(20, 30), widgets);
    // Each row gives the text after its step, and the steps build on one another. Home puts the
    // caret at 0, '<' moves it to 1, so Delete then removes the 'h'. The accented letter takes two
    // bytes in UTF-8, and Backspace has to remove both. Nothing is selected when cutting, and the
    // whole text goes.
    const struct {
        const char* what;
        InterfaceFrameInput input;
        std::string text;
    } steps[] = {
        {"type two characters in one frame", chars(U"a\u00e9"), "hia\u00e9"},
        {"backspace removes a whole character", key(InterfaceKey::Backspace), "hia"},
        {"home", key(InterfaceKey::Home), "hia"},
        {"insert at the caret", chars(U"<"), "<hia"},
        {"delete after the caret", key(InterfaceKey::Delete), "<ia"},
        {"end", key(InterfaceKey::End), "<ia"},
        {"control characters are ignored", chars(U"\t\x7f"), "<ia"},
        {"copy", key(InterfaceKey::C, true), "<ia"},
        {"cut", key(InterfaceKey::X, true), ""},
        {"paste", key(InterfaceKey::V, true), "<ia"},
    };
    for (const auto& step : steps) {
        h.frame(step.input, widgets);
        h.frame(InterfaceFrameInput{}, widgets);  // keys are queued again only after a release
        EXPECT_EQ(text, step.text) << step.what;
    }
    EXPECT_EQ(h.clipboard, "<ia");
    // This point is inside the window but not on the box, which is enough to take the focus away.
    h.frame(press(250, 90), widgets);
    EXPECT_EQ(h.ui.focused_item(), std::nullopt) << "a click elsewhere takes the keyboard away";
}

TEST(InterfaceDraw, CommandsBecomeListsPerTextureAndClip) {
    Harness h;
    const zindle::TextureId picture = zindle::TextureId::managed(99);
    const FrameworkColor red{1, 0, 0, 1};
    h.ui.feed_input(InterfaceFrameInput{});
    h.ui.begin_window(5, Vec2{100, 200}, Vec2{50, 50}, "");
    // No fill and a red stroke, so this adds just the four edges that are examined at the end.
    h.ui.add_command(interface_command::Rectangle{FrameworkRect{0, 0, 10, 8}, std::nullopt, red});
    h.ui.add_command(interface_command::Line{Vec2{1, 1}, Vec2{1, 1}, red});  // zero length: skipped
    // A new texture starts a new list; the second picture shares both texture and clip with the
    // first and joins it.
    h.ui.add_command(interface_command::Texture{FrameworkRect{0, 0, 4, 4}, picture});
    h.ui.add_command(interface_command::Texture{FrameworkRect{8, 0, 4, 4}, picture});
    h.ui.add_command(interface_command::Triangle{Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, red});
    h.ui.add_command(
        interface_command::Sprite{FrameworkRect{0, 0, 20, 20}, AtlasKey::of_id(0), Margins{1, 1, 1, 1}, red});
    // The rectangle is relative to the window: (0, 0, 50, 50) becomes (100, 200, 50, 50), which is
    // already in force, so the list is not split and the triangle after it goes into the same one.
    h.ui.add_command(interface_command::Clip{FrameworkRect{0, 0, 50, 50}});  // the window's own clip again
    h.ui.add_command(interface_command::Triangle{Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, red});
    h.ui.end_window();
    h.ui.render_windows();
    const auto lists = h.ui.draw_lists();
    ASSERT_EQ(lists.size(), 4u);  // [clip], window + stroke, the picture, then untextured again
    const InterfaceDrawList& frame = lists[1];
    EXPECT_EQ(frame.clip, (FrameworkRect{100, 200, 50, 50}));
    EXPECT_FALSE(frame.texture.has_value());
    EXPECT_EQ(lists[2].texture, picture);
    EXPECT_EQ(lists[2].vertices.size(), 8u) << "both pictures in one list";
    EXPECT_EQ(lists[2].clip, frame.clip);
    // A triangle, the sprite, and a triangle. The sprite's margins cut it into nine patches on a
    // shared 4 x 4 grid: 16 vertices, and 9 x 6 = 54 indices.
    EXPECT_EQ(lists[3].vertices.size(), 3u + 16u + 3u);
    EXPECT_EQ(lists[3].indices.size(), 3u + 54u + 3u);
    // The stroke's four edges, moved by the window's position: the last 16 vertices of list 1.
    const std::vector<QuadVertex>& v = frame.vertices;
    // Guards the pointer arithmetic below, which steps back 16 vertices from the end.
    ASSERT_GE(v.size(), 16u);
    const QuadVertex* stroke = v.data() + v.size() - 16;
    // Left, top, right and bottom of each edge, in the order top, right, bottom, left. The
    // rectangle is 10 x 8 at (100, 200) with a stroke one pixel wide. Top and bottom run the full
    // width, while the sides fit between them from 201 to 207, so no corner is covered twice.
    const float edges[4][4] = {
        {100, 200, 110, 201}, {109, 201, 110, 207}, {100, 207, 110, 208}, {100, 201, 101, 207}};
    for (int e = 0; e < 4; ++e) {
        // Vertices 0 and 2 of a quad are opposite corners, which is enough to pin down its
        // rectangle.
        EXPECT_EQ(stroke[e * 4].position[0], edges[e][0]) << "edge " << e;
        EXPECT_EQ(stroke[e * 4].position[1], edges[e][1]) << "edge " << e;
        EXPECT_EQ(stroke[e * 4 + 2].position[0], edges[e][2]) << "edge " << e;
        EXPECT_EQ(stroke[e * 4 + 2].position[1], edges[e][3]) << "edge " << e;
        EXPECT_EQ(stroke[e * 4].color[0], 255);
    }
}

TEST(InterfaceDraw, AListTakesNoCommandWithoutRoomForTenIndices) {
    // After 1329 triangles a list holds 3987 indices and still takes the rectangle. After 1330 it
    // holds 3990, and the rectangle opens a second list although it needs only 6 more: the room
    // asked for is 10 whatever the command, and 3990 + 10 is 4000.
    for (const auto& [triangles, lists] : {std::pair{1329, 1u}, std::pair{1330, 2u}}) {
        Harness h;
        h.ui.feed_input(InterfaceFrameInput{});
        h.ui.begin_window(5, Vec2{0, 0}, Vec2{50, 50}, "");
        h.ui.end_window();
        h.ui.render_windows();
        // Counted on an ordinary frame first, to show that the window produces lists before its
        // commands are replaced.
        const std::size_t before = h.ui.draw_lists().size();
        h.ui.begin_window(5, Vec2{0, 0}, Vec2{50, 50}, "");
        // Replace the window's own commands by exactly `triangles` triangles and one rectangle.
        InterfaceWindow& w = const_cast<InterfaceWindow&>(*h.ui.window(5));
        // Cleared after `begin_window`, which adds commands of its own; left in, their indices
        // would shift the exact count that this test depends on.
        w.commands.clear();
        for (int i = 0; i < triangles; ++i) {
            h.ui.add_command(
                interface_command::Triangle{Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}, FrameworkColor{}});
        }
        h.ui.add_command(
            interface_command::Rectangle{FrameworkRect{0, 0, 1, 1}, FrameworkColor{}, std::nullopt});
        h.ui.end_window();
        h.ui.render_windows();
        EXPECT_GE(before, 1u);
        EXPECT_EQ(h.ui.draw_lists().size(), lists)
            << triangles << " triangles hold " << 3 * triangles << " indices";
    }
}

TEST(InterfaceDraw, AFrameGoesToQuadGlWithTheAtlasAndTheMaterial) {
    Harness h;
    h.frame(at(50, 50), [&] {
        h.ui.begin_window(9, Vec2{20, 30}, Vec2{120, 80}, "Title");
        h.ui.label("Hello");
        h.ui.end_window();
    });
    // The draw count stays at one only if the background, the title and the label all take their
    // pixels from the same atlas texture; a second texture would split the list.
    EXPECT_EQ(h.backend.count("draw "), 1u) << "one window, one clip, one texture: one draw call";
    EXPECT_EQ(h.backend.uploads.size(), 1u);
    EXPECT_EQ(h.backend.uploads[0].bytes, h.ui.atlas()->atlas.image().bytes);
    ASSERT_FALSE(h.backend.bound_images.empty());
    EXPECT_EQ(h.backend.bound_images.back()[0], h.ui.atlas()->atlas.gpu_texture(h.backend));
    // The window's rectangle becomes the scissor unchanged: position (20, 30), size 120 x 80.
    EXPECT_EQ(h.backend.count("begin_pass window scissor=20,30,120,80"), 1u);
    // The toolkit sets a texture and a pipeline of its own while drawing. Both must be unset
    // afterwards, or whatever is drawn next through the batcher would inherit them.
    EXPECT_FALSE(h.quad_gl.state.texture.has_value());
    EXPECT_FALSE(h.quad_gl.state.pipeline.has_value()) << "the default material is selected again";
}

TEST(InterfaceProperty, RandomInputSequencesKeepTheToolkitConsistent) {
    Harness h;
    // The seed is fixed, so a failing sequence comes up again on the next run with the same
    // standard library.
    std::mt19937 random(2215);
    // Reaches 50 beyond the 800-wide screen at either side, and further below its 600 rows, so
    // pointers outside the screen are covered too.
    std::uniform_real_distribution<float> coordinate(-50, 850);
    std::uniform_int_distribution<int> choice(0, 9);
    float value = 0.5f;
    std::string text;
    const auto widgets = [&] {
        for (std::uint64_t id = 1; id <= 3; ++id) {
            // Windows 260 wide at steps of 150 overlap their neighbours, so presses also change
            // the order. All three share one slider value and one string.
            h.ui.begin_window(id, Vec2{static_cast<float>(id) * 150, 100}, Vec2{260, 200}, "window");
            h.ui.label("label");
            h.ui.button(id * 10, "button");
            h.ui.slider(id * 10 + 1, "slider", 0, 1, value);
            h.ui.text_box(id * 10 + 2, text);
            h.ui.end_window();
        }
    };
    for (int frame = 0; frame < 3000; ++frame) {
        InterfaceFrameInput input = at(coordinate(random), coordinate(random));
        // One draw decides the frame: 0 presses, 1 releases, 2 holds Ctrl, 3 holds Shift, 4 and up
        // types a character, and 6 and up also holds a key. Presses and releases are therefore not
        // paired: two presses may follow each other, and a release may come without one.
        const int c = choice(random);
        input.left_pressed = c == 0;
        input.left_released = c == 1;
        input.ctrl = c == 2;
        input.shift = c == 3;
        if (c >= 4) {
            // Values run up to 0x10FFF, which takes in control characters, the surrogate range and
            // characters above 16 bits.
            input.characters.push_back(static_cast<char32_t>(random() % 0x11000));
        }
        input.keys[random() % 18] = c >= 6;
        // Frame times from 0 to 0.049 s, including frames in which no time passes.
        h.frame(input, widgets, (random() % 50) / 1000.0);
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        // Sorted in a copy, since the front-to-back order may be anything; what must hold is that
        // no window is lost or listed twice.
        std::vector<std::uint64_t> order = h.ui.window_order();
        std::sort(order.begin(), order.end());
        ASSERT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3}));
        for (const InterfaceDrawList& list : h.ui.draw_lists()) {
            ASSERT_LE(list.vertices.size(), 8000u);
            for (const std::uint16_t index : list.indices) {
                // An index past the list's own vertices would make the draw read beyond them.
                ASSERT_LT(index, list.vertices.size());
            }
        }
        // Clears the string from outside while a box may still have its caret further along, so
        // the editing code also has to cope with text that became shorter than it remembers.
        if (text.size() > 400) {
            text.clear();
        }
    }
}

TEST(InterfaceSkin, DefaultStylesHaveBlackTextAndFramedNinePatchBackgrounds) {
    Harness h;
    InterfaceSkin& skin = h.ui.skin();
    for (const InterfaceStyle* style :
         {&skin.window, &skin.title, &skin.label, &skin.button, &skin.slider, &skin.editbox}) {
        for (const FrameworkColor c :
             {style->text_color, style->text_color_hovered, style->text_color_clicked}) {
            // Compared exactly: black at full alpha is made of zeros and ones, which a float holds
            // without rounding.
            EXPECT_EQ(std::tuple(c.r, c.g, c.b, c.a), std::tuple(0.0f, 0.0f, 0.0f, 1.0f));
        }
        EXPECT_EQ(style->font_size, 16u);
    }
    // Each image: its size, the grey of its one-pixel frame and of its centre.
    const struct {
        const char* what;
        const InterfaceStyle& style;
        float w, h;
        std::uint8_t frame, centre;
    } images[] = {{"button", skin.button, 16, 30, 0xA5, 0xFF}, {"text box", skin.editbox, 3, 3, 0x44, 0xEE}};
    const TextureAtlas& atlas = h.ui.atlas()->atlas;
    for (const auto& image : images) {
        // Both steps are asserted because the next lines dereference the key and then the entry.
        ASSERT_TRUE(image.style.background_images[0].has_value()) << image.what;
        const std::optional<AtlasEntry> entry = atlas.lookup(*image.style.background_images[0]);
        ASSERT_TRUE(entry) << image.what;
        EXPECT_EQ(entry->rect.w, image.w) << image.what;
        EXPECT_EQ(entry->rect.h, image.h) << image.what;
        // Turns a pixel of the image into a byte offset in the atlas, four bytes to the pixel, and
        // reads the first channel as the grey. For an entry at (5, 2) in an atlas 512 wide, pixel
        // (1, 1) is at ((2 + 1) * 512 + 5 + 1) * 4 = 6168.
        const auto grey_at = [&](float x, float y) {
            const auto at =
                static_cast<std::size_t>(((entry->rect.y + y) * atlas.width() + entry->rect.x + x) * 4);
            return atlas.image().bytes[at];
        };
        EXPECT_EQ(grey_at(0, 0), image.frame) << image.what;
        // The right-hand edge at half height. The floor matters for the text box: 3 / 2 is 1.5,
        // and half a row would shift the offset by half the atlas's width.
        EXPECT_EQ(grey_at(image.w - 1, std::floor(image.h / 2)), image.frame) << image.what;
        // One pixel in from the corner is already the centre colour, so the frame is exactly one
        // pixel thick there.
        EXPECT_EQ(grey_at(1, 1), image.centre) << image.what;
    }
}
