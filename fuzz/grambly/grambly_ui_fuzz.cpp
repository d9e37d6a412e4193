// The UI toolkit under arbitrary input sequences: every five bytes are one frame (pointer, buttons
// and modifiers, one key, one typed character, which windows are shown). Whatever the sequence,
// the window set stays the same, values stay in range and every draw list indexes only its own
// vertices.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "grambly/ui/interface_context.hpp"
#include "recording_backend.hpp"

using namespace grambly;

namespace {

void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

struct Toolkit {
    grambly_test::RecordingBackend backend;
    QuadGl quad_gl{backend, 10000, 5000,
                   QuadGlEnvironment{[] { return 0.0; },
                                     [] {
                                         return std::pair{800.0f, 600.0f};
                                     },
                                     [](zindle::RenderingBackend&, zindle::TextureId) {},
                                     {}}};
    InterfaceContext ui{backend, 800, 600, InterfaceClipboard{[] { return std::string("pasted"); }, {}}};
};

Toolkit& toolkit() {
    // One context for the whole run: building the font atlas per input would dominate the run.
    static Toolkit instance;
    return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Toolkit& t = toolkit();
    float value = 0.5f;
    std::string text = "text";
    // At most 24 frames: enough for a drag, a click and some typing; an input of a hundred
    // frames ran for a hundredth of a second.
    constexpr std::size_t kMaxFrames = 24;
    for (std::size_t at = 0; at + 5 <= size && at < kMaxFrames * 5; at += 5) {
        const std::uint8_t* frame = data + at;
        InterfaceFrameInput input;
        input.pointer = Vec2{frame[0] * 4.0f - 100, frame[1] * 3.0f - 100};
        const std::uint8_t flags = frame[2];
        input.left_pressed = (flags & 1) != 0;
        input.left_released = (flags & 2) != 0;
        input.ctrl = (flags & 4) != 0;
        input.shift = (flags & 8) != 0;
        input.keys[frame[3] % input.keys.size()] = (frame[3] & 0x80) != 0;
        if (frame[4] != 0) {
            input.characters.push_back(static_cast<char32_t>(frame[4]) * 0x111);
        }
        input.wheel = Vec2{0, static_cast<float>(static_cast<std::int8_t>(frame[4]))};
        t.ui.feed_input(input);
        for (std::uint64_t id = 1; id <= 3; ++id) {
            t.ui.begin_window(id, Vec2{static_cast<float>(id) * 150, 100}, Vec2{260, 200}, "window");
            t.ui.label("label");
            t.ui.button(id * 10, "button");
            t.ui.slider(id * 10 + 1, "slider", 0, 1, value);
            t.ui.text_box(id * 10 + 2, text);
            t.ui.end_window();
        }
        if ((flags & 16) != 0) {
            t.ui.begin_modal(9, Vec2{200, 150}, Vec2{300, 200}, "modal");
            t.ui.button(90, "ok");
            t.ui.end_modal();
        }
        if ((flags & 32) != 0) {
            t.ui.show_drag_preview(1 + flags % 3, Vec2{10, 10});
        }
        t.ui.draw(t.backend, t.quad_gl, (flags >> 6) / 60.0, 800, 600);
        t.quad_gl.draw_batches(t.backend, identity_matrix());
        t.backend.calls.clear();
        t.backend.bound_images.clear();
        t.backend.uniform_blocks.clear();
        t.backend.uploads.clear();

        check(value >= 0 && value <= 1);
        std::vector<std::uint64_t> order = t.ui.window_order();
        std::sort(order.begin(), order.end());
        check(order == std::vector<std::uint64_t>{1, 2, 3});
        for (const InterfaceDrawList& list : t.ui.draw_lists()) {
            check(list.vertices.size() <= 8000);
            for (const std::uint16_t index : list.indices) {
                check(index < list.vertices.size());
            }
        }
        if (text.size() > 400) {
            text.clear();
        }
    }
    return 0;
}
