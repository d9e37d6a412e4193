// The GL calls the back end makes, recorded through a fake entry-point table.
#include <algorithm>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "gl_backend_recording_gl.hpp"
#include "graphics/gl/gl_backend.hpp"

using namespace zindle;
using recording_gl::call;
using recording_gl::state;
using recording_gl::take_calls;
using testing::ElementsAre;
using testing::HasSubstr;
using Calls = std::vector<std::string>;

namespace {

// Tests build their objects, empty the log with take_calls(), run the step in question and compare
// the complete list that follows. An extra call therefore fails a test just as a missing one does,
// and the order of calls counts too.
class GlBackendCalls : public testing::Test {
  protected:
    void SetUp() override { start("3.2.0 Mesa 22.3.6"); }

    // The recorder has to be installed before the back end is built, because the constructor
    // already calls GL. Those calls are dropped at the end, so a test's log starts with its own. A
    // test that needs another GL version calls this again and gets a new back end.
    void start(const std::string& version) {
        recording_gl::install(version);
        state().attrib_locations = {{"position", 0}, {"texcoord", 1}};
        // Locations start at 10 so that they are easy to tell from object names and texture units
        // in the expected calls. A name left out of the map has no location, which is how tests
        // play a uniform the shader does not use.
        state().uniform_locations = {{"Texture", 10}, {"Projection", 11}, {"Offset", 12}, {"Scale", 13}};
        // The callback supplies the window's size, which passes without a render target use for
        // the viewport and for turning the scissor over.
        backend = std::make_unique<GlBackend>([] { return std::pair{620.0f, 330.0f}; });
        take_calls();
        state().next_name = 1;  // names from here on count from 1 in each test
    }

    // Each shader uses three names from the counter that all kinds of object share: vertex shader,
    // fragment shader, program. The first one in a test is therefore program 3, and a second made
    // straight after it is program 6.
    ShaderId shader(ShaderMeta meta = {{}, {"Texture"}}) {
        auto id = backend->new_shader(GlslSource{"vs", "fs"}, meta);
        EXPECT_TRUE(id.has_value());
        return *id;
    }

    // One Float2 attribute in a layout without a stride of its own, so the stride comes out as 2 *
    // 4 = 8 bytes. A pipeline takes no GL name, so the numbering of later objects does not move.
    PipelineId pipeline(ShaderId shader_id, PipelineParams params = {}) {
        const BufferLayout layout;
        const VertexAttribute attribute = VertexAttribute::make("position", VertexFormat::Float2);
        return backend->new_pipeline({&layout, 1}, {&attribute, 1}, shader_id, params);
    }

    // Allocates 64 bytes without contents. For an index buffer the element size selects the index
    // type: 2 draws with GL_UNSIGNED_SHORT, 4 with GL_UNSIGNED_INT. The new buffer stays bound if
    // nothing was bound to its target before, and several expected lists rely on that.
    BufferId buffer(BufferType type, std::size_t element_size = 2) {
        return backend->new_buffer(type, BufferUsage::Stream,
                                   BufferSource{BufferSource::Kind::Empty, nullptr, element_size, 64});
    }

    std::unique_ptr<GlBackend> backend;
};

// Reaches GL as GL_ONE and GL_ONE_MINUS_SRC_ALPHA with GL_FUNC_ADD.
PipelineBlend premultiplied_blend() {
    return {BlendEquation::Add, BlendFactor::one(), BlendFactor::one_minus(BlendValue::SourceAlpha)};
}

}  // namespace

TEST(ContextInfo, FlagsFollowTheVersionText) {
    struct Case {
        const char* version;
        bool glsl_130, glsl_150, glsl_330, glsl_300_es, instancing, multisample_resolve;
    };
    // At most one of the four GLSL columns is set in a row, the newest that the version offers:
    // 4.6 sets only glsl_330. The number alone does not decide, since "3.2.0 Mesa" gives glsl_150
    // but "OpenGL ES 3.2 Mesa" gives glsl_300_es. Instancing and resolving are separate too, as
    // the WebGL 1.0 row has the first without the second.
    const Case cases[] = {
        {"4.6.0 NVIDIA 535.1", false, false, true, false, true, true},
        {"3.2.0 Mesa 22.3.6", false, true, false, false, true, true},
        {"3.3 (Core Profile) Mesa", false, false, true, false, true, true},
        {"3.1 Mesa", true, false, false, false, true, true},
        {"2.1 Mesa 22.3.6", false, false, false, false, false, false},
        {"OpenGL ES 3.2 Mesa", false, false, false, true, true, true},
        {"OpenGL ES 2.0", false, false, false, false, false, false},
        {"WebGL 1.0", false, false, false, false, true, false},
        {"", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const ContextInfo info = context_info_from_version(c.version);
        // Puts the version text into failure messages; the checks below are the same source lines
        // for every row.
        SCOPED_TRACE(c.version);
        EXPECT_EQ(info.gl_version, c.version);
        EXPECT_EQ(info.glsl.glsl_130, c.glsl_130);
        EXPECT_EQ(info.glsl.glsl_150, c.glsl_150);
        EXPECT_EQ(info.glsl.glsl_330, c.glsl_330);
        EXPECT_EQ(info.glsl.glsl_300_es, c.glsl_300_es);
        // Expected of every row, even of the empty version text.
        EXPECT_TRUE(info.glsl.glsl_100);
        EXPECT_FALSE(info.glsl.glsl_100_with_extensions);
        EXPECT_EQ(info.features.instancing, c.instancing);
        EXPECT_EQ(info.features.multisample_resolve, c.multisample_resolve);
        EXPECT_EQ(info.backend, BackendKind::OpenGl);
    }
}

TEST_F(GlBackendCalls, CreationTakesTheBoundFramebufferOneVertexArrayAndTheLargestTextureSide) {
    recording_gl::install();
    // Plays a window system whose own framebuffer is not 0. The back end has to remember what was
    // bound at its creation and return to it for the window's passes, so the pass below must bind
    // 7.
    state().framebuffer_binding = 7;
    state().max_texture_size = 16384;
    // A second back end beside the fixture's, because the fixture has already dropped the calls of
    // its own creation.
    GlBackend created([] { return std::pair{1.0f, 1.0f}; });
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glGetIntegerv", GL_FRAMEBUFFER_BINDING), call("glGenVertexArrays", 1, 1),
                            call("glBindVertexArray", 1), call("glGetString", GL_VERSION),
                            call("glGetIntegerv", GL_MAX_TEXTURE_SIZE)));
    EXPECT_EQ(created.info().max_texture_size, 16384u);
    created.begin_default_pass(PassAction::nothing());
    EXPECT_EQ(take_calls().front(), call("glBindFramebuffer", GL_FRAMEBUFFER, 7));
}

TEST_F(GlBackendCalls, ShaderCreationCompilesLinksAndLooksUpLocations) {
    // "Projection" stands first in the description, yet the texture names are looked up before the
    // uniforms. "Unused" has no location, which is not an error. The final 0 in glShaderSource is
    // a null length, so GL reads the source up to its nul.
    shader({{UniformDesc::make("Projection", UniformType::Mat4)}, {"Texture", "Unused"}});
    // Shaders get names 1 and 2, the program 3.
    EXPECT_THAT(
        take_calls(),
        ElementsAre(call("glCreateShader", GL_VERTEX_SHADER),
                    call("glShaderSource", 1, 1, recording_gl::ptr, 0), call("glCompileShader", 1),
                    call("glGetShaderiv", 1, GL_COMPILE_STATUS), call("glCreateShader", GL_FRAGMENT_SHADER),
                    call("glShaderSource", 2, 1, recording_gl::ptr, 0), call("glCompileShader", 2),
                    call("glGetShaderiv", 2, GL_COMPILE_STATUS), call("glCreateProgram"),
                    call("glAttachShader", 3, 1), call("glAttachShader", 3, 2), call("glLinkProgram", 3),
                    call("glDetachShader", 3, 1), call("glDeleteShader", 1), call("glDeleteShader", 2),
                    call("glGetProgramiv", 3, GL_LINK_STATUS), call("glUseProgram", 3),
                    call("glGetUniformLocation", 3, "Texture"), call("glGetUniformLocation", 3, "Unused"),
                    call("glGetUniformLocation", 3, "Projection")));
}

TEST_F(GlBackendCalls, AShaderMadeAfterAPipelineWasAppliedLeavesThatPipelinesProgramCurrent) {
    // Its only uniform is "Scale", at location 13, so the later uniform call shows whose layout
    // was used.
    const ShaderId s = shader({{UniformDesc::make("Scale", UniformType::Float1)}, {}});  // program 3
    const PipelineId p = pipeline(s);
    backend->apply_pipeline(p);
    take_calls();
    shader();  // program 6, made current by its link
    Calls made = take_calls();
    ASSERT_FALSE(made.empty());
    // Looking up locations makes the new program current, so the last call has to bring back
    // program 3. Otherwise the uniforms below would land in program 6.
    EXPECT_EQ(made.back(), call("glUseProgram", 3)) << "uniforms and draws still go to the applied pipeline";
    const float scale = 2;
    // Four bytes fit the applied pipeline's single Float1. The newer shader declares no uniforms
    // at all, so its layout would not match them.
    backend->apply_uniforms_from_bytes(&scale, sizeof scale);
    EXPECT_THAT(take_calls(), ElementsAre(call("glUniform1fv", 13, 1, recording_gl::ptr)));

    // A deleted pipeline has no program to go back to.
    backend->delete_pipeline(p);
    shader();
    made = take_calls();
    // The third shader takes names 7 and 8, its program 9. It is made current once for its
    // lookups, and program 3 must not come back.
    EXPECT_EQ(std::count(made.begin(), made.end(), call("glUseProgram", 9)), 1);
    EXPECT_EQ(std::count(made.begin(), made.end(), call("glUseProgram", 3)), 0);
}

TEST_F(GlBackendCalls, ShaderFailuresComeBackWithTheirText) {
    // Every compilation fails now, and since the vertex shader is compiled first, it is the one
    // reported.
    state().compile_status = 0;
    state().info_log = "0:1(1): error: syntax error\n";
    auto failed = backend->new_shader(GlslSource{"vs", "fs"}, {});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(to_string(failed.error()), "Vertex shader error:\n0:1(1): error: syntax error");

    // Compilation has to succeed again, or the link would not be reached.
    state().compile_status = 1;
    state().link_status = 0;
    state().info_log = "link failed\n";
    failed = backend->new_shader(GlslSource{"vs", "fs"}, {});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(to_string(failed.error()), "Link shader error:\nlink failed");

    // The text is 14 characters long, so its nul is at index 14. The explicit length 15 keeps that
    // nul inside the string, where construction from a plain literal would stop before it. The
    // link status is still 0, yet the nul is what gets reported, so the source is checked before
    // any link result counts.
    failed = backend->new_shader(GlslSource{"vs", std::string("void main() {}\0", 15)}, {});
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(to_string(failed.error()), "nul byte found in provided data at position: 14");
}

TEST_F(GlBackendCalls, FragmentLogLosesItsClosingLineFeed) {
    // Only the second compilation fails.
    static int compiles = 0;
    // A static keeps its value between runs in one process, so a repeated run needs this reset.
    // The count has to be static because the lambda below goes into a table of plain function
    // pointers and cannot capture.
    compiles = 0;
    auto table = recording_gl::table();
    // The first status query answers true for the vertex shader, the next false for the fragment
    // shader. Other queries get the log's length with its closing nul, as GL counts it: "bad
    // fragment\n" is 13 characters, so 14.
    table.glGetShaderiv = [](GLuint, GLenum name, GLint* out) {
        *out =
            name == GL_COMPILE_STATUS ? (++compiles == 1) : static_cast<GLint>(state().info_log.size() + 1);
    };
    // `table` is a copy, so the change takes effect only once it is installed. The back end exists
    // already and still uses the new entry, so it does not hold on to the earlier table.
    zindle::gl::set_gl_entry_points(table);
    state().info_log = "bad fragment\n";
    auto failed = backend->new_shader(GlslSource{"vs", "fs"}, {});
    ASSERT_FALSE(failed.has_value());
    const auto* error = std::get_if<ShaderCompilationError>(&failed.error());
    // Asserted and not merely expected, because the next lines read through the pointer, which is
    // null if the error is of another kind.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->shader_type, ShaderType::Fragment);
    EXPECT_EQ(error->error_message, "bad fragment");
}

TEST_F(GlBackendCalls, BufferCreationRestoresAnEarlierBinding) {
    // Nothing was bound to the vertex target before, so there is nothing to restore and buffer 1
    // stays bound.
    const BufferId first = buffer(BufferType::VertexBuffer);
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glGenBuffers", 1, 1), call("glBindBuffer", GL_ARRAY_BUFFER, 1),
                            call("glBufferData", GL_ARRAY_BUFFER, 64, 0, GL_STREAM_DRAW)));
    // The first stays bound, so creating a second binds it back afterwards.
    const std::uint8_t bytes[16] = {};
    // Contents arrive in two steps: storage is allocated with a null pointer, then filled by
    // glBufferSubData. The last call binds buffer 1 again, so that what the back end has recorded
    // as bound stays true.
    backend->new_buffer(BufferType::VertexBuffer, BufferUsage::Immutable,
                        BufferSource::slice<std::uint8_t>(bytes));
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glGenBuffers", 1, 2), call("glBindBuffer", GL_ARRAY_BUFFER, 2),
                            call("glBufferData", GL_ARRAY_BUFFER, 16, 0, GL_STATIC_DRAW),
                            call("glBufferSubData", GL_ARRAY_BUFFER, 0, 16, recording_gl::ptr),
                            call("glBindBuffer", GL_ARRAY_BUFFER, 1)));
    // Updating the bound buffer needs no bind at all.
    backend->buffer_update(first, BufferSource::slice<std::uint8_t>(bytes));
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glBufferSubData", GL_ARRAY_BUFFER, 0, 16, recording_gl::ptr)));
    // Still the allocated 64 bytes, although the update wrote only 16 of them.
    EXPECT_EQ(backend->buffer_size(first), 64u);
}

TEST_F(GlBackendCalls, IndexBindingKeepsTheIndexTypeEvenWithoutACall) {
    const BufferId indices = buffer(BufferType::IndexBuffer, 4);
    // Creation alone already records the element size, before any bindings are applied.
    EXPECT_EQ(backend->state_cache().bindings.index_type, std::optional<std::uint32_t>(4));
    const ShaderId s = shader();
    const PipelineId p = pipeline(s);
    const BufferId vertices = buffer(BufferType::VertexBuffer);
    backend->apply_pipeline(p);
    take_calls();
    // 99 lies far outside the counter's range, so it cannot be mistaken for an object made in this
    // test.
    const TextureId white = TextureId::raw(99);
    // The index buffer is still bound from its creation as well, so it gets no bind either. The
    // index type must survive that skipped call, which the draw at the end proves.
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {&white, 1});
    const Calls first = take_calls();
    EXPECT_THAT(first,
                ElementsAre(call("glActiveTexture", GL_TEXTURE0), call("glBindTexture", GL_TEXTURE_2D, 99),
                            call("glUniform1i", 10, 0),
                            // the vertex buffer stayed bound since its creation: no bind
                            call("glVertexAttribPointer", 0, 2, GL_FLOAT, 0, 8, 0),
                            call("glVertexAttribDivisor", 0, 0), call("glEnableVertexAttribArray", 0)));
    // Everything unchanged: only the unit switch and the sampler uniform are sent again.
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {&white, 1});
    EXPECT_THAT(take_calls(), ElementsAre(call("glActiveTexture", GL_TEXTURE0), call("glUniform1i", 10, 0)));
    // The first element is turned into a byte offset: 3 * 4 = 12. With two-byte indices it would
    // be 6, and the type GL_UNSIGNED_SHORT.
    backend->draw(3, 6, 1);
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glDrawElementsInstanced", GL_TRIANGLES, 6, GL_UNSIGNED_INT, 12, 1)));
}

TEST_F(GlBackendCalls, PipelineStateIsSentOnlyWhenItChanges) {
    const ShaderId s = shader();
    PipelineParams blended;
    blended.color_blend = premultiplied_blend();
    const PipelineId a = pipeline(s, blended);
    const PipelineId b = pipeline(s);
    const PipelineId c = pipeline(s);
    take_calls();
    // Sent at each apply here, changed or not. Culling, stencil test and colour mask are missing
    // even from the first apply, because the plain values asked for equal those the cache starts
    // with.
    const Calls always = {call("glUseProgram", 3), call("glEnable", GL_SCISSOR_TEST),
                          call("glDisable", GL_DEPTH_TEST), call("glFrontFace", GL_CCW)};
    backend->apply_pipeline(a);
    Calls expected = always;
    expected.insert(expected.end(),
                    {call("glEnable", GL_BLEND), call("glBlendFunc", GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
                     call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD)});
    EXPECT_EQ(take_calls(), expected);
    // The blend state matches the cache now, so only the fixed part is left.
    backend->apply_pipeline(a);
    EXPECT_EQ(take_calls(), always);
    // Turning blending off needs just the disable; the function and equation are left as they
    // were.
    backend->apply_pipeline(b);
    expected = always;
    expected.push_back(call("glDisable", GL_BLEND));
    EXPECT_EQ(take_calls(), expected);
    // `c` is another pipeline than `b` but asks for the same state. Nothing more is sent, so the
    // cache compares state and not pipeline ids.
    backend->apply_pipeline(c);
    EXPECT_EQ(take_calls(), always);
}

TEST_F(GlBackendCalls, WithTheCacheOffEveryStateIsSentAgain) {
    PipelineParams blended;
    blended.color_blend = premultiplied_blend();
    const PipelineId p = pipeline(shader(), blended);
    const BufferId indices = buffer(BufferType::IndexBuffer);
    const BufferId vertices = buffer(BufferType::VertexBuffer);
    // Texture 5 shares its number with the vertex buffer below, which does no harm: GL counts
    // textures and buffers separately.
    const TextureId t = TextureId::raw(5);
    // This first round fills the cache. With the cache on, the second round would leave out the
    // blend calls, the texture bind, both buffer binds and the attribute setup.
    backend->apply_pipeline(p);
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {&t, 1});
    // Switched off only after the cache matches the state, so that every repeated call below is
    // due to the switch and not to a real change.
    backend->set_state_cache_enabled(false);
    take_calls();
    backend->apply_pipeline(p);
    // Nothing else was bound in between, and still both buffers are bound again, indices (4)
    // before vertices (5).
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {&t, 1});
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glUseProgram", 3), call("glEnable", GL_SCISSOR_TEST),
                            call("glDisable", GL_DEPTH_TEST), call("glFrontFace", GL_CCW),
                            call("glDisable", GL_CULL_FACE), call("glEnable", GL_BLEND),
                            call("glBlendFunc", GL_ONE, GL_ONE_MINUS_SRC_ALPHA),
                            call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD),
                            call("glDisable", GL_STENCIL_TEST), call("glColorMask", 1, 1, 1, 1),
                            call("glActiveTexture", GL_TEXTURE0), call("glBindTexture", GL_TEXTURE_2D, 5),
                            call("glUniform1i", 10, 0), call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 4),
                            call("glBindBuffer", GL_ARRAY_BUFFER, 5),
                            call("glVertexAttribPointer", 0, 2, GL_FLOAT, 0, 8, 0),
                            call("glVertexAttribDivisor", 0, 0), call("glEnableVertexAttribArray", 0)));
}

TEST_F(GlBackendCalls, StencilCullMaskAndSeparateAlphaBlend) {
    const ShaderId s = shader();
    PipelineParams params;
    params.cull_face = CullFace::Back;
    // No glDepthMask is expected below: the mask is open from the start, and writing depth keeps
    // it open.
    params.depth_write = true;
    params.depth_test = DepthComparison::LessOrEqual;
    params.front_face_order = FrontFaceOrder::Clockwise;
    params.color_blend = premultiplied_blend();
    // A separate alpha blend switches from glBlendFunc to glBlendFuncSeparate, with the colour
    // factors first and the alpha factors, here GL_ZERO and GL_DST_ALPHA, after them. The equation
    // call takes both in either case.
    params.alpha_blend = PipelineBlend{BlendEquation::ReverseSubtract, BlendFactor::zero(),
                                       BlendFactor::of(BlendValue::DestinationAlpha)};
    // The two fail operations keep their defaults, which show up as the GL_KEEP pair. The same
    // state goes to both faces and is still sent once for each.
    StencilFaceState face;
    face.pass_op = StencilOp::IncrementWrap;
    face.test_func = StencilComparison::Equal;
    face.test_ref = 1;
    face.test_mask = 0xFF;
    face.write_mask = 0x0F;
    params.stencil_test = StencilState{face, face};
    params.color_write = ColorMask{false, true, true, false};
    const PipelineId stencilled = pipeline(s, params);
    const PipelineId plain = pipeline(s);
    take_calls();
    backend->apply_pipeline(stencilled);
    EXPECT_THAT(
        take_calls(),
        ElementsAre(call("glUseProgram", 3), call("glEnable", GL_SCISSOR_TEST),
                    call("glEnable", GL_DEPTH_TEST), call("glDepthFunc", GL_LEQUAL),
                    call("glFrontFace", GL_CW), call("glEnable", GL_CULL_FACE), call("glCullFace", GL_BACK),
                    call("glEnable", GL_BLEND),
                    call("glBlendFuncSeparate", GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_DST_ALPHA),
                    call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT),
                    call("glEnable", GL_STENCIL_TEST),
                    call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP),
                    call("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 1, 0xFF),
                    call("glStencilMaskSeparate", GL_FRONT, 0x0F),
                    call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_INCR_WRAP),
                    call("glStencilFuncSeparate", GL_BACK, GL_EQUAL, 1, 0xFF),
                    call("glStencilMaskSeparate", GL_BACK, 0x0F), call("glColorMask", 0, 1, 1, 0)));
    // Going back sends the switches and the colour mask but no depth function and no stencil
    // operations, functions or masks, since those have no effect on drawing while their tests are
    // off.
    backend->apply_pipeline(plain);
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glUseProgram", 3), call("glEnable", GL_SCISSOR_TEST),
                            call("glDisable", GL_DEPTH_TEST), call("glFrontFace", GL_CCW),
                            call("glDisable", GL_CULL_FACE), call("glDisable", GL_BLEND),
                            call("glDisable", GL_STENCIL_TEST), call("glColorMask", 1, 1, 1, 1)));
}

TEST_F(GlBackendCalls, ClearsOpenTheWriteMasksOfTheLastPipelineAndRestoreThem) {
    const ShaderId s = shader();
    PipelineParams params;
    StencilFaceState face;
    // glClear obeys the colour and stencil write masks. With this mask in force a clear would
    // reach only the low four stencil bits, and with the colour mask below only green and blue.
    face.write_mask = 0x0F;
    params.stencil_test = StencilState{face, face};
    params.color_write = ColorMask{false, true, true, false};
    backend->apply_pipeline(pipeline(s, params));
    take_calls();
    // The masks are opened just for what is cleared: depth is not asked for, so neither its mask
    // nor its bit appears. glStencilMask opens both faces in one call, but restoring goes face by
    // face because a pipeline may hold different masks for them.
    backend->clear(ClearColor{0.5f, 0.5f, 0.5f, 1.0f}, std::nullopt, 0);
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glColorMask", 1, 1, 1, 1), call("glClearColor", 0.5f, 0.5f, 0.5f, 1.0f),
                            call("glStencilMask", 0xFFFFFFFFu), call("glClearStencil", 0),
                            call("glClear", GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT),
                            call("glColorMask", 0, 1, 1, 0), call("glStencilMaskSeparate", GL_FRONT, 0x0F),
                            call("glStencilMaskSeparate", GL_BACK, 0x0F)));
    // With the default masks a colour clear sends no mask calls at all.
    backend->apply_pipeline(pipeline(s));
    take_calls();
    backend->clear(ClearColor{0, 0, 0, 1}, std::nullopt, std::nullopt);
    EXPECT_THAT(take_calls(), ElementsAre(call("glClearColor", 0.0f, 0.0f, 0.0f, 1.0f),
                                          call("glClear", GL_COLOR_BUFFER_BIT)));
}

TEST_F(GlBackendCalls, ADepthComparisonWithoutWritesTestsDepthWithTheMaskOff) {
    const ShaderId s = shader();
    PipelineParams test_only;
    // depth_write stays false, which is what sets this pipeline apart from `writing`.
    test_only.depth_test = DepthComparison::GreaterOrEqual;
    const PipelineId testing = pipeline(s, test_only);
    PipelineParams writing;
    writing.depth_test = DepthComparison::LessOrEqual;
    writing.depth_write = true;
    const PipelineId written = pipeline(s, writing);
    const PipelineId plain = pipeline(s);
    take_calls();
    // Also empties the log, so each use sees only the calls since the one before.
    auto depth_calls = [&] {
        Calls out;
        for (const std::string& c : take_calls()) {
            // The names glEnable and glDisable do not say what they switch, so these two calls are
            // compared whole, while the others are found by the word in their function name.
            if (c.find("Depth") != std::string::npos || c == call("glEnable", GL_DEPTH_TEST) ||
                c == call("glDisable", GL_DEPTH_TEST)) {
                out.push_back(c);
            }
        }
        return out;
    };
    // The mask starts open, so the first pipeline that tests without writing has to close it.
    backend->apply_pipeline(testing);
    EXPECT_THAT(depth_calls(), ElementsAre(call("glEnable", GL_DEPTH_TEST), call("glDepthFunc", GL_GEQUAL),
                                           call("glDepthMask", GLboolean{0})));
    backend->apply_pipeline(testing);  // the mask is known now
    EXPECT_THAT(depth_calls(), ElementsAre(call("glEnable", GL_DEPTH_TEST), call("glDepthFunc", GL_GEQUAL)));
    // A depth clear obeys the mask: it is opened for the clear and closed again after it.
    backend->clear(std::nullopt, 1.0f, std::nullopt);
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glDepthMask", GLboolean{1}), call("glClearDepthf", 1.0f),
                            call("glClear", GL_DEPTH_BUFFER_BIT), call("glDepthMask", GLboolean{0})));
    // The function changes from GL_GEQUAL to GL_LEQUAL, and the mask, closed until now, is opened
    // for writing.
    backend->apply_pipeline(written);
    EXPECT_THAT(depth_calls(), ElementsAre(call("glEnable", GL_DEPTH_TEST), call("glDepthFunc", GL_LEQUAL),
                                           call("glDepthMask", GLboolean{1})));
    // With the depth test off GL writes no depth whatever the mask says, so the mask is left open
    // and no call is spent on it.
    backend->apply_pipeline(plain);
    EXPECT_THAT(depth_calls(), ElementsAre(call("glDisable", GL_DEPTH_TEST)));
    backend->clear(std::nullopt, 1.0f, std::nullopt);  // the mask is open: nothing to open
    EXPECT_THAT(take_calls(), ElementsAre(call("glClearDepthf", 1.0f), call("glClear", GL_DEPTH_BUFFER_BIT)));
}

TEST_F(GlBackendCalls, UniformsArePackedWithoutPadding) {
    // Offsets follow the declared order without any alignment: Offset takes bytes 0 to 11, Unused
    // 12 to 75, Scale 76 to 79. "Unused" has no location, so it moves the offset but gets no GL
    // call.
    const ShaderId s = shader(
        {{UniformDesc::make("Offset", UniformType::Float3), UniformDesc::make("Unused", UniformType::Mat4),
          UniformDesc::make("Scale", UniformType::Float1)},
         {}});
    backend->apply_pipeline(pipeline(s));
    take_calls();
    // 3 + 16 + 1 = 20 words, the exact size of the layout; the words not listed are zero.
    const float block[20] = {1, 2, 3};
    backend->apply_uniforms_from_bytes(block, sizeof block);
    // The unused Mat4 still takes its 16 words: Scale sits at word 19, byte 76.
    const Calls calls = take_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], call("glUniform3fv", 12, 1, recording_gl::ptr));
    EXPECT_EQ(calls[1], call("glUniform1fv", 13, 1, recording_gl::ptr));
    // One float short, 76 bytes for a layout of 80. The size must match exactly, or every value
    // after a mistake would be read from the wrong place.
    EXPECT_DEATH(backend->apply_uniforms_from_bytes(block, sizeof block - 4),
                 HasSubstr("Uniforms struct does not match shader uniforms layout"));
}

TEST_F(GlBackendCalls, PassesFlipTheScissorAndClear) {
    // The rectangle counts from the top, GL's scissor from the bottom: 330 - (20 + 50) = 260. The
    // viewport still covers the whole window, and since glClear obeys the scissor, the scissor has
    // to be set before the clear.
    backend->begin_pass(std::nullopt, std::nullopt, PassRect{10, 20, 100, 50},
                        PassAction::clear(ClearColor{0.1f, 0.2f, 0.3f, 1.0f}, 1.0f, 0));
    EXPECT_THAT(
        take_calls(),
        ElementsAre(call("glBindFramebuffer", GL_FRAMEBUFFER, 0), call("glViewport", 0, 0, 620, 330),
                    call("glScissor", 10, 260, 100, 50), call("glClearColor", 0.1f, 0.2f, 0.3f, 1.0f),
                    call("glClearDepthf", 1.0f), call("glStencilMask", 0xFFFFFFFFu),
                    call("glClearStencil", 0),
                    call("glClear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT)));
    // Ending without a pass still returns to the window and unbinds buffers (none are bound here).
    backend->end_render_pass();
    EXPECT_THAT(take_calls(), ElementsAre(call("glBindFramebuffer", GL_FRAMEBUFFER, 0)));
}

TEST_F(GlBackendCalls, MultisampledPassResolvesAtItsEnd) {
    TextureParams params;
    params.width = 32;
    params.height = 16;
    params.sample_count = 4;
    // The two targets take names 1 and 2. The pass then uses 3 for the framebuffer it draws into
    // and 4 for the one it resolves into.
    const TextureId msaa = backend->new_render_texture(params);
    // Width and height are kept, since a multisample blit cannot scale: both of its rectangles are
    // 32 by 16.
    params.sample_count = 1;
    const TextureId resolved = backend->new_render_texture(params);
    const RenderPassId pass =
        backend->new_render_pass_mrt({&msaa, 1}, std::span<const TextureId>(&resolved, 1), std::nullopt);
    take_calls();
    // Without a rectangle, viewport and scissor cover the target, 32 by 16, and not the window.
    backend->begin_pass(pass, std::nullopt, std::nullopt, PassAction::nothing());
    EXPECT_THAT(take_calls(), ElementsAre(call("glBindFramebuffer", GL_FRAMEBUFFER, 3),
                                          call("glViewport", 0, 0, 32, 16), call("glScissor", 0, 0, 32, 16)));
    // The samples are resolved only here, by a blit from framebuffer 3 to 4. Until the pass has
    // ended the single-sampled texture does not hold its picture.
    backend->end_render_pass();
    EXPECT_THAT(take_calls(), ElementsAre(call("glBindFramebuffer", GL_READ_FRAMEBUFFER, 3),
                                          call("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 4),
                                          call("glReadBuffer", GL_COLOR_ATTACHMENT0),
                                          call("glBlitFramebuffer", 0, 0, 32, 16, 0, 0, 32, 16,
                                               GL_COLOR_BUFFER_BIT, GL_NEAREST),
                                          call("glBindFramebuffer", GL_FRAMEBUFFER, 0)));
    EXPECT_DEATH(backend->texture_raw_id(msaa),
                 HasSubstr("For multisampled texture raw_id is not supported"));
}

TEST_F(GlBackendCalls, TextureWorkHappensOnUnitZeroAndRestoresIt) {
    // 2 * 2 pixels of four bytes each, the exact size the back end asks for.
    const std::uint8_t pixels[16] = {};
    // Nothing was bound on unit 0 before, so the bind at the end puts back 0. The alignment of 1
    // lets GL read rows without padding, whatever their width.
    const TextureId a = backend->new_texture_from_rgba8(2, 2, pixels);
    EXPECT_THAT(
        take_calls(),
        ElementsAre(call("glGenTextures", 1, 1), call("glActiveTexture", GL_TEXTURE0),
                    call("glBindTexture", GL_TEXTURE_2D, 1), call("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
                    call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ALPHA),
                    call("glTexImage2D", GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         recording_gl::ptr),
                    call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE),
                    call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE),
                    call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR),
                    call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR),
                    call("glActiveTexture", GL_TEXTURE0), call("glBindTexture", GL_TEXTURE_2D, 0)));
    // Bind `a` on unit 0 for drawing; work on another texture then puts `a` back.
    backend->apply_pipeline(pipeline(shader()));
    const BufferId indices = buffer(BufferType::IndexBuffer);
    const BufferId vertices = buffer(BufferType::VertexBuffer);
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {&a, 1});
    // Name 7: `a` has 1, the shader objects 2 to 4, the two buffers 5 and 6.
    const TextureId b = backend->new_texture_from_rgba8(2, 2, pixels);
    take_calls();
    // The two filters become one GL value: nearest within a level and linear between levels give
    // GL_NEAREST_MIPMAP_LINEAR. Afterwards texture 1 is bound again, so the next draw still finds
    // `a`.
    backend->texture_set_min_filter(b, FilterMode::Nearest, MipmapFilterMode::Linear);
    EXPECT_THAT(
        take_calls(),
        ElementsAre(call("glActiveTexture", GL_TEXTURE0), call("glBindTexture", GL_TEXTURE_2D, 7),
                    call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR),
                    call("glActiveTexture", GL_TEXTURE0), call("glBindTexture", GL_TEXTURE_2D, 1)));
    // Already on unit 0: no bind and no restore.
    backend->texture_update(a, pixels);
    EXPECT_THAT(
        take_calls(),
        ElementsAre(call("glActiveTexture", GL_TEXTURE0), call("glPixelStorei", GL_UNPACK_ALIGNMENT, 1),
                    call("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ALPHA),
                    call("glTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE,
                         recording_gl::ptr)));
    // The setter above changed GL's state only; the parameters reported here are still those the
    // texture was made with.
    EXPECT_EQ(backend->texture_params(b).min_filter, FilterMode::Linear);
}

TEST_F(GlBackendCalls, CommitUnbindsOnlyUsedUnitsAndLeavesTheLastActive) {
    ShaderMeta meta{{}, {"A", "B", "C", "D"}};
    // A, B and C have no location, so their textures are not bound and their units stay unused. D
    // goes to unit 3 by its place in the list, not by its location 4.
    state().uniform_locations = {{"D", 4}};
    backend->apply_pipeline(pipeline(shader(meta)));
    const BufferId indices = buffer(BufferType::IndexBuffer);
    const BufferId vertices = buffer(BufferType::VertexBuffer);
    const TextureId t[4] = {TextureId::raw(5), TextureId::raw(6), TextureId::raw(7), TextureId::raw(8)};
    backend->apply_bindings_from_slice({&vertices, 1}, indices, t);
    take_calls();
    // Only unit 3 was used, so it alone is made active and emptied, and it stays active
    // afterwards. Both buffer targets are unbound first.
    backend->commit_frame();
    EXPECT_THAT(take_calls(), ElementsAre(call("glBindBuffer", GL_ARRAY_BUFFER, 0),
                                          call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
                                          call("glActiveTexture", GL_TEXTURE0 + 3),
                                          call("glBindTexture", GL_TEXTURE_2D, 0)));
}

TEST_F(GlBackendCalls, DeletingATextureForgetsItsUnitRecords) {
    const std::uint8_t pixels[4] = {};
    const TextureId a = backend->new_texture_from_rgba8(1, 1, pixels);
    backend->apply_pipeline(pipeline(shader()));
    const BufferId indices = buffer(BufferType::IndexBuffer);
    const BufferId vertices = buffer(BufferType::VertexBuffer);
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {&a, 1});
    // GL drops a deleted texture from the unit it was bound to, so the cached record for unit 0
    // has to go as well. If it stayed, the recycled name 1 would look bound already and its bind
    // would be left out.
    backend->delete_texture(a);
    // A driver may hand the deleted name out again; the new texture must really be bound.
    const TextureId recycled = backend->new_texture_from_raw_id(1, {});
    take_calls();
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {&recycled, 1});
    EXPECT_THAT(take_calls(),
                ElementsAre(call("glActiveTexture", GL_TEXTURE0), call("glBindTexture", GL_TEXTURE_2D, 1),
                            call("glUniform1i", 10, 0)));
}

TEST_F(GlBackendCalls, ReadPixelsPacksRowsTightlyIntoAnExactDestination) {
    TextureParams params;
    params.width = 3;
    params.height = 2;
    params.format = TextureFormat::RGB8;
    const TextureId texture = backend->new_render_texture(params);
    take_calls();
    // 3 * 2 pixels of three bytes each. With GL's default pack alignment of 4 the nine-byte first
    // row would be padded to 12 and the picture would not fit, hence the alignment of 1 below.
    std::vector<std::uint8_t> destination(18);
    // A texture cannot be read directly this way, so it is attached to a temporary framebuffer,
    // number 2. The binding found before is asked for first and restored before that framebuffer
    // is deleted.
    backend->read_pixels(texture, destination);
    EXPECT_THAT(
        take_calls(),
        ElementsAre(call("glGetIntegerv", GL_FRAMEBUFFER_BINDING), call("glGenFramebuffers", 1, 2),
                    call("glBindFramebuffer", GL_FRAMEBUFFER, 2),
                    call("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 1, 0),
                    call("glPixelStorei", GL_PACK_ALIGNMENT, 1),
                    call("glReadPixels", 0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, recording_gl::ptr),
                    call("glBindFramebuffer", GL_FRAMEBUFFER, 0), call("glDeleteFramebuffers", 1, 2)));
    // One byte short. The check has to come before glReadPixels, which gets no buffer size and
    // would write past the end.
    std::vector<std::uint8_t> short_destination(17);
    EXPECT_DEATH(backend->read_pixels(texture, short_destination), HasSubstr("left: 17\n right: 18"));
}

TEST_F(GlBackendCalls, ByteCountsAreCheckedBeforeGlReadsThem) {
    const std::uint8_t bytes[16] = {};
    // GL takes only a pointer, so a span one byte short of 2 * 2 * 4 = 16 has to be refused before
    // the upload. Death tests run their statement in a child process, so the back end here is left
    // as it was.
    EXPECT_DEATH(backend->new_texture_from_rgba8(2, 2, {bytes, 15}), HasSubstr("left: 15\n right: 16"));
    const TextureId texture = backend->new_texture_from_rgba8(2, 2, bytes);
    // The bytes are compared with the new size, 4 * 4 * 4 = 64, not with the size the texture has
    // now.
    EXPECT_DEATH(backend->texture_resize(texture, 4, 4, std::span<const std::uint8_t>(bytes)),
                 HasSubstr("left: 16\n right: 64"));
    // Another shape with the same 16 bytes, 4 * 1 * 4, is accepted.
    backend->texture_resize(texture, 4, 1, std::span<const std::uint8_t>(bytes));
    EXPECT_EQ(backend->texture_size(texture), (std::pair<std::uint32_t, std::uint32_t>{4, 1}));
    const std::uint8_t level[4] = {};
    TextureParams params;
    params.width = 2;
    params.height = 2;
    // Data for each level is checked too: 4 bytes are given where a 2 by 2 level in the default
    // format needs 16.
    EXPECT_DEATH(backend->new_texture(TextureAccess::Static, TextureArray{{{{level, 4}}}}, params),
                 HasSubstr("left: 4\n right: 16"));
    TextureParams alpha;
    alpha.width = 3;
    alpha.height = 1;
    alpha.format = TextureFormat::Alpha;
    backend->new_texture_from_data({bytes, 3}, alpha);  // one-byte rows need no padding
    TextureParams wide;
    wide.width = 32;
    wide.height = 1;
    // 32 * 1 * 4 = 128 bytes, in the default four-byte format.
    const TextureId w = backend->new_texture_from_data(std::vector<std::uint8_t>(128), wide);
    // 30 + 4 = 34 reaches past the width of 32. The byte count, 4 * 1 * 4 = 16, is right, so it is
    // the position that stops this one.
    EXPECT_DEATH(backend->update_texture_part(w, 30, 0, 4, 1, bytes),
                 HasSubstr("assertion failed: x_offset + width <= self.params.width as _"));
    // 28 + 4 = 32 ends exactly at the edge, which is still allowed.
    backend->update_texture_part(w, 28, 0, 4, 1, bytes);
}

TEST_F(GlBackendCalls, RawTexturesReportFixedParameters) {
    // The back end did not make this texture and has no record of it, so it answers with fixed
    // values whatever the real size is. The raw id itself passes through unchanged.
    const TextureParams params = backend->texture_params(TextureId::raw(42));
    EXPECT_EQ(params.width, 400u);
    EXPECT_EQ(params.height, 400u);
    EXPECT_EQ(params.format, TextureFormat::RGBA8);
    EXPECT_EQ(backend->texture_raw_id(TextureId::raw(42)), 42u);
}

TEST_F(GlBackendCalls, PipelineLayoutStridesAndOffsets) {
    // A Mat4 attribute fills four locations in a row, one for each column, so "transform" at 1
    // covers 1 to 4.
    state().attrib_locations = {{"position", 0}, {"transform", 1}};
    const ShaderId s = shader({{}, {}});
    const BufferLayout layout;
    // The stride is the sum of all three formats: 8 + 16 + 64 = 88 bytes. The matrix starts at 8 +
    // 16 = 24, and its columns follow 16 bytes apart, at 24, 40, 56 and 72.
    const VertexAttribute attributes[] = {VertexAttribute::make("position", VertexFormat::Float2),
                                          VertexAttribute::make("missing", VertexFormat::Float4),
                                          VertexAttribute::make("transform", VertexFormat::Mat4)};
    // "missing" is not in the shader: it fills no slot but still moves the offset. Slots: 6.
    const PipelineId p = backend->new_pipeline({&layout, 1}, attributes, s, {});
    backend->apply_pipeline(p);
    const BufferId indices = buffer(BufferType::IndexBuffer);
    const BufferId vertices = buffer(BufferType::VertexBuffer);
    take_calls();
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {});
    Calls pointers;
    for (const std::string& c : take_calls()) {
        // Divisor and enable calls stand between the pointer calls; only the pointers carry
        // strides and offsets.
        if (c.starts_with("glVertexAttribPointer")) {
            pointers.push_back(c);
        }
    }
    EXPECT_THAT(pointers, ElementsAre(call("glVertexAttribPointer", 0, 2, GL_FLOAT, 0, 88, 0),
                                      call("glVertexAttribPointer", 1, 4, GL_FLOAT, 0, 88, 24),
                                      call("glVertexAttribPointer", 2, 4, GL_FLOAT, 0, 88, 40),
                                      call("glVertexAttribPointer", 3, 4, GL_FLOAT, 0, 88, 56),
                                      call("glVertexAttribPointer", 4, 4, GL_FLOAT, 0, 88, 72)));

    // A stride given in the layout replaces the computed one, here 32 instead of 8 + 8 = 16, while
    // the offsets still come from the formats.
    const BufferLayout strided{32};
    const VertexAttribute two[] = {VertexAttribute::make("position", VertexFormat::Float2),
                                   VertexAttribute::make("transform", VertexFormat::Float2)};
    backend->apply_pipeline(backend->new_pipeline({&strided, 1}, two, s, {}));
    take_calls();
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {});
    const Calls calls = take_calls();
    EXPECT_EQ(calls[0], call("glVertexAttribPointer", 0, 2, GL_FLOAT, 0, 32, 0));
    // Each changed attribute sends three calls, pointer, divisor and enable, so the second
    // attribute's pointer is at index 3. This holds because no texture or buffer bind comes first.
    EXPECT_EQ(calls[3], call("glVertexAttribPointer", 1, 2, GL_FLOAT, 0, 32, 8));
}

TEST_F(GlBackendCalls, PipelineMistakesStop) {
    // The table is sized by the attributes given, one slot here, so location 1 falls outside it.
    state().attrib_locations = {{"position", 1}};
    const ShaderId s = shader({{}, {}});
    const BufferLayout layout;
    const VertexAttribute one = VertexAttribute::make("position", VertexFormat::Float4);
    EXPECT_DEATH(backend->new_pipeline({&layout, 1}, {&one, 1}, s, {}),
                 HasSubstr("attribute: position outside of allocated attributes array len: 1"));
    // 17 * 16 = 272 bytes, more than the 255 allowed for a stride. That the shader has no "x" does
    // not matter, since missing attributes count towards the stride too.
    const std::vector<VertexAttribute> many(17, VertexAttribute::make("x", VertexFormat::Float4));
    EXPECT_DEATH(backend->new_pipeline({&layout, 1}, many, s, {}),
                 HasSubstr("assertion failed: cache.stride <= 255"));
    state().attrib_locations = {{"position", 0}};
    PipelineParams alpha_only;
    alpha_only.alpha_blend = premultiplied_blend();
    // Creation accepts the parameters; the mistake is reported when the pipeline is applied.
    const PipelineId bad = pipeline(s, alpha_only);
    EXPECT_DEATH(backend->apply_pipeline(bad), HasSubstr("AlphaBlend without ColorBlend"));
    // The apply above ran in a child process, so no pipeline is current here.
    EXPECT_DEATH(backend->draw(0, 6, 1), HasSubstr("Drawing without any binded pipeline"));
    const PipelineId p = pipeline(s);
    backend->apply_pipeline(p);
    // Deleting the applied pipeline does not clear the id of the current one, so the next bindings
    // look it up and stop there. The message is thus another than for having no pipeline at all.
    backend->delete_pipeline(p);
    const BufferId indices = buffer(BufferType::IndexBuffer);
    EXPECT_DEATH(backend->apply_bindings_from_slice({}, indices, {}), HasSubstr("no entry found for key"));
}

TEST_F(GlBackendCalls, BindingMistakesStop) {
    // "_ScreenTexture" counts like any other image, so the shader needs two textures.
    state().uniform_locations = {{"Texture", 1}, {"_ScreenTexture", 2}};
    const PipelineId p = pipeline(shader({{}, {"Texture", "_ScreenTexture"}}));
    backend->apply_pipeline(p);
    const BufferId indices = buffer(BufferType::IndexBuffer);
    const BufferId vertices = buffer(BufferType::VertexBuffer);
    const TextureId one = TextureId::raw(5);
    EXPECT_DEATH(backend->apply_bindings_from_slice({&vertices, 1}, indices, {&one, 1}),
                 HasSubstr("Image count in bindings and shader did not match!"));
    // There are enough textures this time, but the pipeline's attribute reads from vertex buffer 0
    // and none is given.
    EXPECT_DEATH(backend->apply_bindings_from_slice({}, indices, std::vector{one, one}),
                 HasSubstr("Attribute index outside of vertex_buffers length"));
    // A third texture is ignored.
    backend->apply_bindings_from_slice({&vertices, 1}, indices, std::vector{one, one, one});
    // An empty source has a size but no bytes to copy, so it is good only for creating buffers.
    EXPECT_DEATH(backend->buffer_update(vertices, BufferSource::empty<float>(2)),
                 HasSubstr("buffer_update expects BufferSource::slice"));
    // One byte more than the 64 that buffer() allocates; an update does not enlarge a buffer.
    const std::uint8_t big[65] = {};
    EXPECT_DEATH(backend->buffer_update(vertices, BufferSource::slice<std::uint8_t>(big)),
                 HasSubstr("assertion failed: size <= buffer.size"));
    // Eight-byte indices have no matching type in glDrawElements, so creation already refuses
    // them.
    EXPECT_DEATH(backend->new_buffer(BufferType::IndexBuffer, BufferUsage::Stream,
                                     BufferSource::empty<std::uint64_t>(1)),
                 HasSubstr("unsupported index buffer dimension"));
}

TEST_F(GlBackendCalls, ContextWithoutInstancingDrawsPlainly) {
    // The version text decides which features the back end uses, so it has to be built anew for
    // 2.1.
    start("2.1 Mesa 22.3.6");
    auto table = recording_gl::table();
    // With null entries, a stray call to any of these three would crash the test instead of
    // passing unseen. The change comes after start(), which installs a table of its own.
    table.glClearDepthf = nullptr;
    table.glDrawElementsInstanced = nullptr;
    table.glVertexAttribDivisor = nullptr;
    zindle::gl::set_gl_entry_points(table);
    backend->apply_pipeline(pipeline(shader()));
    const BufferId indices = buffer(BufferType::IndexBuffer);
    const BufferId vertices = buffer(BufferType::VertexBuffer);
    const TextureId t = TextureId::raw(5);
    // Must get through without glVertexAttribDivisor, which is null now.
    backend->apply_bindings_from_slice({&vertices, 1}, indices, {&t, 1});
    take_calls();
    testing::internal::CaptureStderr();
    // Two instances cannot be drawn without instancing. The draw is dropped with a message and no
    // GL call, not cut down to one instance.
    backend->draw(0, 6, 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Instanced rendering is not supported by the GPU\nIgnoring this draw call\n");
    EXPECT_TRUE(take_calls().empty());
    // A single instance needs no instancing and goes through plain glDrawElements.
    backend->draw(0, 6, 1);
    // glClearDepthf is null, so the clear falls back to glClearDepth, which takes a double.
    backend->clear(std::nullopt, 1.0f, std::nullopt);
    EXPECT_THAT(take_calls(), ElementsAre(call("glDrawElements", GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, 0),
                                          call("glClearDepth", 1.0), call("glClear", GL_DEPTH_BUFFER_BIT)));
}

TEST_F(GlBackendCalls, RenderPassesOwnTheirTextures) {
    TextureParams params;
    params.width = 8;
    params.height = 8;
    const TextureId c0 = backend->new_render_texture(params);
    const TextureId c1 = backend->new_render_texture(params);
    // Width and height carry over, so the depth texture matches the colour targets. The names are
    // 1 and 2 for colour, 3 for depth, and 4 for the framebuffer to come.
    params.format = TextureFormat::Depth;
    const TextureId depth = backend->new_render_texture(params);
    take_calls();
    const TextureId colors[] = {c0, c1};
    // Colour textures go to attachments in the order given. With more than one, GL must also be
    // told through glDrawBuffers to write to them all, as by default only the first is drawn to.
    const RenderPassId mrt = backend->new_render_pass_mrt(colors, std::nullopt, depth);
    EXPECT_THAT(
        take_calls(),
        ElementsAre(
            call("glGenFramebuffers", 1, 4), call("glBindFramebuffer", GL_FRAMEBUFFER, 4),
            call("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 1, 0),
            call("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + 1, GL_TEXTURE_2D, 2, 0),
            call("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 3, 0),
            call("glDrawBuffers", 2, recording_gl::ptr), call("glBindFramebuffer", GL_FRAMEBUFFER, 0)));
    // A single texture is a clear answer only for a pass with one colour target; the attachment
    // list below works for any number.
    EXPECT_DEATH(backend->render_pass_texture(mrt), HasSubstr("multiple render target render pass"));
    EXPECT_EQ(backend->render_pass_color_attachments(mrt), (std::vector<TextureId>{c0, c1}));
    // Deletes the attached textures along with the framebuffer, depth included. A caller must not
    // go on drawing with them or delete them again.
    backend->delete_render_pass(mrt);
    EXPECT_THAT(take_calls(), ElementsAre(call("glDeleteFramebuffers", 1, 4), call("glDeleteTextures", 1, 1),
                                          call("glDeleteTextures", 1, 2), call("glDeleteTextures", 1, 3)));
    // The size comes from the back end's own record, which outlives the GL texture.
    EXPECT_EQ(backend->texture_size(c0), (std::pair<std::uint32_t, std::uint32_t>{8, 8}));
    // The deleted depth texture can be attached again here because its record remains and the GL
    // calls reach only the recorder. A pass with depth alone is valid but has no colour texture to
    // return.
    const RenderPassId depth_only = backend->new_render_pass_mrt({}, std::nullopt, depth);
    EXPECT_DEATH(backend->render_pass_texture(depth_only), HasSubstr("depth-only render pass"));
    EXPECT_TRUE(backend->render_pass_color_attachments(depth_only).empty());
    // With neither colour nor depth there is nothing to draw into.
    EXPECT_DEATH(backend->new_render_pass_mrt({}, std::nullopt, std::nullopt),
                 HasSubstr("Render pass should have at least one non-none target"));
    TextureParams ms;
    // The fault lies in asking for samples through new_texture with Static access;
    // new_render_texture accepts the same count.
    ms.sample_count = 4;
    EXPECT_DEATH(backend->new_texture(TextureAccess::Static, TextureEmpty{}, ms),
                 HasSubstr("Multisampling is only supported for render textures"));
}
