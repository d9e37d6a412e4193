// One framework frame: begin, the main task's step, end; quitting; textures freed at frame end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "framework_test_support.hpp"
#include "grambly/framework_stage.hpp"

using namespace grambly;
using grambly_test::FakeWindow;
using grambly_test::install_test_context;
using testing::HasSubstr;

namespace {

// The step is counted before the await, so it shows within the same draw. With 3 frames, the first
// three polls count and the fourth runs off the end. The counter is held by pointer and must
// outlive the task.
Task count_frames(int* steps, int frames) {
    for (int i = 0; i < frames; ++i) {
        ++*steps;
        co_await next_frame();
    }
}

// Finishes without awaiting, so its first poll is also its last.
Task finish_at_once() {
    co_return;
}

const QuadVertex triangle[3] = {};
const std::uint16_t triangle_indices[3] = {0, 1, 2};

}  // namespace

TEST(FrameLoop, MainTaskStepsOncePerFrameAndItsEndOrdersQuit) {
    FakeWindow window;
    auto& backend = install_test_context(window);
    int steps = 0;
    FrameworkStage stage(count_frames(&steps, 3));
    // While the task still has an await to come back from, no quit may be ordered.
    for (int frame = 1; frame <= 3; ++frame) {
        stage.draw();
        EXPECT_EQ(steps, frame);
        EXPECT_EQ(window.order_quit_calls, 0);
    }
    stage.draw();  // the task returns from its last await and finishes
    EXPECT_EQ(window.order_quit_calls, 1);
    stage.draw();  // a finished task keeps ordering quit until the loop ends
    EXPECT_EQ(window.order_quit_calls, 2);
    // Three counting frames and two after them: a frame is committed even when the task has
    // finished.
    EXPECT_EQ(backend.count("commit_frame"), 5u);
}

TEST(FrameLoop, TaskFinishingAtFirstPollStillEndsTheFrame) {
    FakeWindow window;
    auto& backend = install_test_context(window);
    FrameworkStage stage(finish_at_once());
    stage.draw();
    EXPECT_EQ(window.order_quit_calls, 1);
    // The UI toolkit's first draw makes its material and its atlas's texture; nothing is drawn.
    EXPECT_EQ(backend.calls,
              (std::vector<std::string>{"new_shader images=2 uniforms=3", "new_pipeline attributes=4",
                                        "new_texture 512x512", "texture_set_filter 2 nearest",
                                        "texture_update", "commit_frame"}));
    backend.calls.clear();
    // The material and the atlas texture already exist, so a second frame with nothing to draw is
    // just the commit.
    stage.draw();
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"commit_frame"}));
}

TEST(FrameLoop, FrameTimeCountsFromTheContextsCreation) {
    FakeWindow window;
    install_test_context(window);
    int steps = 0;
    FrameworkStage stage(count_frames(&steps, 10));
    // Advances the clock between creating the context and the first frame, which must report that
    // gap.
    window.clock += 0.25;
    stage.draw();
    EXPECT_DOUBLE_EQ(get_context().frame_time, 0.25);
    window.clock += 0.5;
    stage.draw();
    // Measured from the previous frame; counting from the context's creation would give 0.75.
    EXPECT_DOUBLE_EQ(get_context().frame_time, 0.5);
}

TEST(FrameLoop, ClearBackgroundDiscardsEarlierBatchesAndClearsStencil) {
    FakeWindow window;
    auto& backend = install_test_context(window);
    gl_access().quad_gl.geometry(triangle, triangle_indices);
    clear_background(FrameworkColor{0.04f, 0.05f, 0.09f, 1});
    // No draw call appears, so the triangle batched above was dropped and not flushed before the
    // clear.
    EXPECT_EQ(backend.calls,
              (std::vector<std::string>{"begin_pass window clear colour=true depth=1 stencil=0",
                                        "end_render_pass"}));
    int steps = 0;
    FrameworkStage stage(count_frames(&steps, 1));
    backend.calls.clear();
    // Running a whole frame shows that the batch is really gone and not merely postponed to the
    // frame's end.
    stage.draw();
    EXPECT_EQ(backend.count("draw"), 0u);
}

TEST(FrameLoop, FlushDrawsOnlyWhatWasBatchedSinceTheLastFlush) {
    FakeWindow window;
    auto& backend = install_test_context(window);
    GlAccess gl = gl_access();
    gl.quad_gl.geometry(triangle, triangle_indices);
    gl.flush();
    EXPECT_EQ(backend.count("draw"), 1u);
    // Nothing was batched since the previous flush, so the count stays at 1.
    gl.flush();
    EXPECT_EQ(backend.count("draw"), 1u);
    gl.quad_gl.geometry(triangle, triangle_indices);
    gl.flush();
    EXPECT_EQ(backend.count("draw"), 2u);
}

TEST(FrameLoop, PixelProjectionPutsTheOriginTopLeftInLogicalPixels) {
    FakeWindow window;
    window.scale = 2.0f;
    install_test_context(window);
    const Mat4 m = pixel_projection();
    // At scale 2 the logical size is 310 x 165, half the physical one. The origin maps to (-1, 1),
    // the top left corner, and (310, 165) maps to (1, -1).
    EXPECT_FLOAT_EQ(m[0], 2.0f / 310);
    EXPECT_FLOAT_EQ(m[5], -2.0f / 165);
    EXPECT_FLOAT_EQ(m[10], -1);
    EXPECT_FLOAT_EQ(m[12], -1);
    EXPECT_FLOAT_EQ(m[13], 1);
    EXPECT_FLOAT_EQ(m[15], 1);
    EXPECT_FLOAT_EQ(screen_width(), 310);
}

TEST(FrameLoop, TexturesAreDeletedAtTheEndOfTheFrameTheirLastHandleWent) {
    FakeWindow window;
    auto& backend = install_test_context(window);
    FrameworkContext& ctx = get_context();
    const zindle::TextureId gpu = backend.new_texture_from_rgba8(1, 1, std::vector<std::uint8_t>(4));
    std::optional<TextureHandle> handle(TextureHandle(ctx.texture_slots.insert(gpu)));
    // The key is copied out because the test goes on using it after the handle is gone.
    const TextureKey key = handle->key();
    EXPECT_EQ(resolve_texture(*handle), gpu);
    // Dropping the last handle queues the texture for removal; the deletion waits for the end of
    // the frame.
    handle.reset();
    queue_texture_for_removal(key);  // queued twice in one frame: the second is stale by then
    EXPECT_TRUE(backend.deleted_textures.empty()) << "never in the middle of a frame";
    // Until then the key still resolves, so drawing already under way this frame keeps its
    // texture.
    EXPECT_EQ(resolve_texture(key), gpu);
    int steps = 0;
    FrameworkStage stage(count_frames(&steps, 2));
    stage.draw();
    // Queued twice but deleted once.
    EXPECT_EQ(backend.deleted_textures, (std::vector<zindle::TextureId>{gpu}));
    // A key whose slot has been freed falls back to the white texture instead of failing.
    EXPECT_EQ(resolve_texture(key), ctx.quad_gl.white_texture());
    set_texture(key);
    EXPECT_EQ(ctx.quad_gl.state.texture, ctx.quad_gl.white_texture()) << "a freed handle draws white";
    set_texture(std::nullopt);
    EXPECT_EQ(ctx.quad_gl.state.texture, std::nullopt);
    EXPECT_EQ(ctx.texture_slots.live_count(), 0u);
    // A slot freed without a texture in it costs no deletion; one freed in the same frame with a
    // texture in it costs one.
    const TextureKey empty_key = ctx.texture_slots.insert(std::nullopt);
    // An occupied slot that holds no texture resolves to white as well.
    EXPECT_EQ(resolve_texture(empty_key), ctx.quad_gl.white_texture());
    queue_texture_for_removal(empty_key);
    const zindle::TextureId other = backend.new_texture_from_rgba8(1, 1, std::vector<std::uint8_t>(4));
    queue_texture_for_removal(ctx.texture_slots.insert(other));
    // Both slots are queued by now but count as live until the frame ends.
    EXPECT_EQ(ctx.texture_slots.live_count(), 2u);
    stage.draw();
    // Only the second texture is added to the list, though both slots were freed.
    EXPECT_EQ(backend.deleted_textures, (std::vector<zindle::TextureId>{gpu, other}));
    EXPECT_EQ(ctx.texture_slots.live_count(), 0u);
}

TEST(FrameLoop, CoroutinesRunAfterTheMainTaskEachFrame) {
    FakeWindow window;
    install_test_context(window);
    int main_steps = 0;
    int background_steps = 0;
    FrameworkStage stage(count_frames(&main_steps, 5));
    CoroutineStore& store = get_context().coroutines;
    // The flag decides what is left when the coroutine ends: with true its slot reports finished,
    // with false the slot becomes vacant.
    const std::size_t kept = store.add(count_frames(&background_steps, 1), true);
    const std::size_t dropped = store.add(count_frames(&background_steps, 1), false);
    stage.draw();
    // Two coroutines, one step each in the first frame.
    EXPECT_EQ(background_steps, 2);
    // Both return from their single await in this frame and finish.
    stage.draw();
    EXPECT_TRUE(store.is_finished(kept));
    EXPECT_TRUE(store.is_vacant(dropped));
}

TEST(FrameLoopDeathTest, ContextIsMainThreadOnly) {
    FakeWindow window;
    install_test_context(window);
    // The statement runs in a child process, so the expected abort does not end the test run. The
    // context is installed on the main thread first, which leaves the calling thread as the reason
    // for the failure.
    EXPECT_DEATH(
        {
            std::thread other([] { (void)get_context(); });
            other.join();
        },
        HasSubstr("main thread"));
}
