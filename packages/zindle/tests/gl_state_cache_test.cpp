/*
 * Checks which GL calls the state cache lets through and which it drops because the cached value
 * already matches. Each test works on a new cache and a freshly installed recorder, then compares
 * the recorded calls with the cache's own fields. Save and restore are tested as pairs around a
 * bind in between, since a restore acts on what the last save stored.
 */
#include <gtest/gtest.h>

#include "gl_recorder.hpp"
#include "zindle/graphics/gl/gl_state_cache.hpp"

namespace {

using zindle::gl::GlStateCache;
using zindle::gl::testing::GlRecorder;

class GlStateCacheTest : public ::testing::Test {
  protected:
    void SetUp() override { gl.install(); }
    GlRecorder gl;
    GlStateCache cache;
};

TEST_F(GlStateCacheTest, SkipsRedundantBufferBindsButAlwaysRecordsTheIndexType) {
    cache.bind_buffer_cached(GL_ARRAY_BUFFER, 7, std::nullopt);
    cache.bind_buffer_cached(GL_ARRAY_BUFFER, 7, std::nullopt);
    EXPECT_EQ(gl.count("glBindBuffer"), 1u);

    cache.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, 9, 2);
    // Buffer 9 is already bound, so no GL call is made, yet the index type must still go from 2 to
    // 4; otherwise later draws would read the indices at the wrong size.
    cache.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, 9, 4);
    EXPECT_EQ(gl.count("glBindBuffer"), 2u);
    EXPECT_EQ(cache.index_type, 4u);
    ASSERT_EQ(gl.calls().size(), 2u);
    EXPECT_EQ(gl.calls()[1].integer(0), GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(gl.calls()[1].integer(1), 9);
}

TEST_F(GlStateCacheTest, RestoresASavedBufferBindingOnceAndAStoredZeroRestoresNothing) {
    cache.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, 3, 2);
    cache.save_buffer_binding(GL_ELEMENT_ARRAY_BUFFER);
    cache.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, 5, 4);
    cache.restore_buffer_binding(GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_EQ(cache.index_buffer, 3u);
    EXPECT_EQ(cache.index_type, 2u);
    // The restore uses up the saved binding: the zero left here is what makes the second restore
    // below do nothing.
    EXPECT_EQ(cache.stored_index_buffer, 0u);
    gl.clear();
    cache.restore_buffer_binding(GL_ELEMENT_ARRAY_BUFFER);
    EXPECT_TRUE(gl.calls().empty());

    // Nothing was bound when saving: the buffer bound in between stays.
    cache.save_buffer_binding(GL_ARRAY_BUFFER);
    // The save above stored 0, which reads as nothing saved, so buffer 8 stays bound and its own
    // bind is the one call since the clear.
    cache.bind_buffer_cached(GL_ARRAY_BUFFER, 8, std::nullopt);
    cache.restore_buffer_binding(GL_ARRAY_BUFFER);
    EXPECT_EQ(cache.vertex_buffer, 8u);
    EXPECT_EQ(gl.count("glBindBuffer"), 1u);
}

TEST_F(GlStateCacheTest, TextureBindsAreSkippedPerUnitAndPair) {
    cache.bind_texture_cached(0, GL_TEXTURE_2D, 4);
    cache.bind_texture_cached(0, GL_TEXTURE_2D, 4);
    cache.bind_texture_cached(1, GL_TEXTURE_2D, 4);
    cache.bind_texture_cached(0, GL_TEXTURE_CUBE_MAP, 4);
    // Only the exact repeat is dropped: another unit, or another target on the same unit, each
    // costs a bind, giving 3 calls for 4 requests.
    EXPECT_EQ(gl.count("glBindTexture"), 3u);
}

TEST_F(GlStateCacheTest, RestoringUnitZeroActivatesItAndBindsOnlyWhenChanged) {
    cache.bind_texture_cached(0, GL_TEXTURE_2D, 4);
    cache.save_texture_binding();
    cache.restore_texture_binding();
    // The restore activates the unit even though texture 4 is still bound and needs no new bind.
    EXPECT_EQ(gl.names(), (std::vector<std::string>{"glBindTexture", "glActiveTexture"}));

    gl.clear();
    cache.bind_texture_cached(0, GL_TEXTURE_2D, 6);
    // No new save is made here: unlike a saved buffer, the saved texture 4 outlives the first
    // restore and can be restored again.
    cache.restore_texture_binding();
    EXPECT_EQ(gl.names(), (std::vector<std::string>{"glBindTexture", "glActiveTexture", "glBindTexture"}));
    EXPECT_EQ(gl.calls()[2].integer(1), 4);
    EXPECT_EQ(cache.textures[0].texture, 4u);

    // A unit saved empty restores with the 2D target.
    GlStateCache fresh;
    // Nothing is bound on unit 0 yet, so there is no saved target to reuse, while glBindTexture
    // needs a valid one even to bind 0.
    fresh.save_texture_binding();
    fresh.bind_texture_cached(0, GL_TEXTURE_2D, 9);
    gl.clear();
    fresh.restore_texture_binding();
    ASSERT_EQ(gl.calls().size(), 2u);
    EXPECT_EQ(gl.calls()[1].integer(0), GL_TEXTURE_2D);
    EXPECT_EQ(gl.calls()[1].integer(1), 0);
}

TEST_F(GlStateCacheTest, UnbindingTouchesOnlyBoundUnitsAndLeavesTheLastActive) {
    // Written straight into the cache, so the log stays empty; the 0 in the target's place must
    // turn into GL_TEXTURE_2D in the unbind.
    cache.textures[3] = {0, 12};
    cache.unbind_texture_units();
    ASSERT_EQ(gl.names(), (std::vector<std::string>{"glActiveTexture", "glBindTexture"}));
    EXPECT_EQ(gl.calls()[0].integer(0), GL_TEXTURE0 + 3);
    EXPECT_EQ(gl.calls()[1].integer(0), GL_TEXTURE_2D);
    EXPECT_EQ(gl.calls()[1].integer(1), 0);
    EXPECT_EQ(cache.textures[3], zindle::gl::CachedTexture{});
    gl.clear();
    cache.unbind_texture_units();
    EXPECT_TRUE(gl.calls().empty());
}

TEST_F(GlStateCacheTest, DisablesOnlyRecordedAttributeSlots) {
    cache.attributes[0] = zindle::gl::CachedAttribute{};
    cache.attributes[15] = zindle::gl::CachedAttribute{};
    cache.disable_vertex_attributes();
    ASSERT_EQ(gl.count("glDisableVertexAttribArray"), 2u);
    // Slot 15 comes second in the log, so the slots are disabled in ascending order.
    EXPECT_EQ(gl.calls()[1].integer(0), 15);
    for (const auto& slot : cache.attributes) {
        EXPECT_FALSE(slot.has_value());
    }
}

}  // namespace
