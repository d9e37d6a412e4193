// The screen grab binds its texture behind the back end's binding record, so it must leave the unit
// as it found it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "grambly/framework_context.hpp"
#include "recording_backend.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace {

std::vector<std::string>& gl_log() {
    static std::vector<std::string> log;
    return log;
}

}  // namespace

TEST(GrabScreen, GivesTheActiveUnitItsTextureBack) {
    zindle::gl::GlEntryPoints table;
    // Texture 7 plays the part of the one bound beforehand; any other query answers 0.
    table.glGetIntegerv = [](GLenum name, GLint* out) { *out = name == GL_TEXTURE_BINDING_2D ? 7 : 0; };
    table.glBindTexture = [](GLenum target, GLuint texture) {
        gl_log().push_back(fmt::format("bind {} {}", target, texture));
    };
    table.glCopyTexImage2D = [](GLenum, GLint, GLenum format, GLint, GLint, GLsizei w, GLsizei h, GLint) {
        gl_log().push_back(fmt::format("copy {} {}x{}", format, w, h));
    };
    zindle::gl::set_gl_entry_points(table);
    grambly_test::RecordingBackend backend;
    zindle::TextureParams params;
    params.width = 620;
    params.height = 330;
    const zindle::TextureId screen = backend.new_render_texture(params);
    grambly::grab_screen_into(backend, screen);
    const std::uint32_t name = backend.texture_raw_id(screen);
    // Comparing the whole log fixes the order and rules out further binds or copies. The old
    // binding has to be queried before the first bind, or the last line would name the screen
    // texture instead of 7. The size 620x330 is that of the destination texture.
    EXPECT_EQ(gl_log(), (std::vector<std::string>{fmt::format("bind {} {}", GL_TEXTURE_2D, name),
                                                  fmt::format("copy {} 620x330", GL_RGBA),
                                                  fmt::format("bind {} 7", GL_TEXTURE_2D)}));
}
