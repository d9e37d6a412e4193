// Pipeline state, bindings, uniforms, passes and draws.
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "graphics/gl/gl_backend.hpp"
#include "graphics/gl/gl_backend_enums.hpp"
#include "support/stop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace zindle {

using namespace zindle::gl;

namespace {

// Converting a float outside the integer's range is undefined in C++, so NaN and both ends are
// handled before the cast. INT32_MAX rounds up to 2147483648.0 as a float, hence `>=`: that very
// value would not fit. The next float below it, 2147483520.0, converts normally.
std::int32_t saturating_i32(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

// Sets operations, comparison and write mask for one face, so front and back can differ. The write
// mask set here also governs stencil clears, which is why clear() puts it back.
void apply_stencil_face(GLenum face, const StencilFaceState& state) {
    glStencilOpSeparate(face, gl_enums::stencil_op(state.fail_op), gl_enums::stencil_op(state.depth_fail_op),
                        gl_enums::stencil_op(state.pass_op));
    glStencilFuncSeparate(face, gl_enums::stencil_comparison(state.test_func), state.test_ref,
                          state.test_mask);
    glStencilMaskSeparate(face, state.write_mask);
}

// Relies on GL numbering its types from GL_BYTE to GL_UNSIGNED_INT consecutively, signed and
// unsigned byte, short and int, with GL_FLOAT just past the end.
bool is_integer_type(GLenum type) {
    return type >= GL_BYTE && type <= GL_UNSIGNED_INT;
}

}  // namespace

// Program, scissor test, depth test and front face are set on every call. The depth mask, culling,
// blending, stencil and colour mask are compared with cache_ and skipped when equal, unless
// cache_enabled_ is off. Code that changes one of those in GL must therefore restore it or update
// cache_, or a later call will skip a change that is needed.
void GlBackend::apply_pipeline(PipelineId pipeline) {
    cache_.cur_pipeline = pipeline;
    const PipelineEntry& entry = pipeline_entry(pipeline);
    const PipelineParams& params = entry.params;
    glUseProgram(shader_entry(entry.shader).program);
    glEnable(GL_SCISSOR_TEST);
    // A comparison of its own tests depth even without writes, which the mask then keeps off.
    if (params.depth_write || params.depth_test != DepthComparison::Always) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(gl_enums::depth_comparison(params.depth_test));
        if (!cache_enabled_ || cache_.depth_mask != params.depth_write) {
            glDepthMask(params.depth_write ? GL_TRUE : GL_FALSE);
            cache_.depth_mask = params.depth_write;
        }
    } else {
        // With the depth test off GL writes no depth either, so the mask and its cached record can
        // stay as they are. clear() still consults that record, because clearing depth obeys the
        // mask even now.
        glDisable(GL_DEPTH_TEST);
    }
    glFrontFace(params.front_face_order == FrontFaceOrder::Clockwise ? GL_CW : GL_CCW);

    forget_bindings_when_cache_off();
    const bool cached = cache_enabled_;
    if (!cached || params.cull_face != cache_.cull_face) {
        if (params.cull_face == CullFace::Nothing) {
            glDisable(GL_CULL_FACE);
        } else {
            glEnable(GL_CULL_FACE);
            glCullFace(params.cull_face == CullFace::Front ? GL_FRONT : GL_BACK);
        }
        cache_.cull_face = params.cull_face;
    }

    if (params.alpha_blend && !params.color_blend) {
        support::stop("AlphaBlend without ColorBlend");
    }
    // Colour and alpha are compared together because one GL call sets the factors for both. A
    // change in either one reissues both.
    if (!cached || params.color_blend != cache_.color_blend || params.alpha_blend != cache_.alpha_blend) {
        if (!params.color_blend) {
            if (!cached || cache_.color_blend) {
                glDisable(GL_BLEND);
            }
        } else {
            // Going from one blend mode to another leaves GL_BLEND on, so the enable is needed
            // just when the last pipeline had none.
            if (!cached || !cache_.color_blend) {
                glEnable(GL_BLEND);
            }
            const PipelineBlend& color = *params.color_blend;
            // Without a separate alpha blend, the colour factors and equation serve the alpha
            // channel too.
            if (!params.alpha_blend) {
                glBlendFunc(gl_enums::blend_factor(color.source_factor),
                            gl_enums::blend_factor(color.destination_factor));
                glBlendEquationSeparate(gl_enums::blend_equation(color.equation),
                                        gl_enums::blend_equation(color.equation));
            } else {
                const PipelineBlend& alpha = *params.alpha_blend;
                glBlendFuncSeparate(gl_enums::blend_factor(color.source_factor),
                                    gl_enums::blend_factor(color.destination_factor),
                                    gl_enums::blend_factor(alpha.source_factor),
                                    gl_enums::blend_factor(alpha.destination_factor));
                glBlendEquationSeparate(gl_enums::blend_equation(color.equation),
                                        gl_enums::blend_equation(alpha.equation));
            }
        }
        cache_.color_blend = params.color_blend;
        cache_.alpha_blend = params.alpha_blend;
    }

    // Compares the whole optional, both faces included, so a change in one reference value or mask
    // reissues the state of both faces.
    if (!cached || params.stencil_test != cache_.stencil) {
        if (!params.stencil_test) {
            glDisable(GL_STENCIL_TEST);
        } else {
            if (!cached || !cache_.stencil) {
                glEnable(GL_STENCIL_TEST);
            }
            apply_stencil_face(GL_FRONT, params.stencil_test->front);
            apply_stencil_face(GL_BACK, params.stencil_test->back);
        }
        cache_.stencil = params.stencil_test;
    }

    if (!cached || params.color_write != cache_.color_write) {
        const ColorMask& mask = params.color_write;
        glColorMask(mask.r, mask.g, mask.b, mask.a);
        cache_.color_write = mask;
    }
}

void GlBackend::apply_bindings(const Bindings& bindings) {
    apply_bindings_from_slice(bindings.vertex_buffers, bindings.index_buffer, bindings.images);
}

// Needs apply_pipeline() first, since the current pipeline supplies both the shader's image list
// and the attribute slots. Textures, the index buffer and the vertex attributes are then bound in
// turn, through the binding cache.
void GlBackend::apply_bindings_from_slice(std::span<const BufferId> vertex_buffers, BufferId index_buffer,
                                          std::span<const TextureId> textures) {
    const PipelineId pipeline = support::expect_value(cache_.cur_pipeline, "no pipeline has been applied");
    const PipelineEntry& entry = pipeline_entry(pipeline);
    const ShaderEntry& shader = shader_entry(entry.shader);
    forget_bindings_when_cache_off();

    for (std::size_t i = 0; i < shader.images.size(); ++i) {
        // Reaching the end of the textures while the shader still has images means too few were
        // given: with two shader images and one texture, this stops at i = 1. The test comes
        // before the location check, so an image without a location still needs its entry.
        if (i == textures.size()) {
            support::stop("Image count in bindings and shader did not match!");
        }
        const std::optional<GLint>& location = shader.images[i];
        if (!location) {
            continue;
        }
        const TextureView view = texture_view(textures[i]);
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        if (i >= gl::cached_texture_unit_count) {
            support::stop(fmt::format("index out of bounds: the len is {} but the index is {}",
                                      gl::cached_texture_unit_count, i));
        }
        cache_.bindings.bind_texture_cached(i, view.target, view.gl_name);
        // A sampler uniform holds the number of the texture unit, not the texture's name, so image
        // i reads from unit i.
        glUniform1i(*location, static_cast<GLint>(i));
    }

    const BufferEntry& indices = buffer_entry(index_buffer);
    // The index width goes in with the buffer because draw() later reads it from the binding cache
    // to choose the GL type and scale its offset.
    cache_.bindings.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, indices.gl_buffer, indices.index_type);

    // Walks the whole cached range and not just this pipeline's slots, so that arrays left enabled
    // by an earlier pipeline are switched off. Otherwise GL would go on fetching from them during
    // draws that have no use for them.
    for (std::size_t i = 0; i < gl::cached_attribute_count; ++i) {
        const bool filled = i < entry.slots.size() && entry.slots[i].has_value();
        if (!filled) {
            if (cache_.bindings.attributes[i]) {
                glDisableVertexAttribArray(static_cast<GLuint>(i));
                cache_.bindings.attributes[i].reset();
            }
            continue;
        }
        const GlAttributeSlot& slot = *entry.slots[i];
        if (slot.buffer_index >= vertex_buffers.size()) {
            support::stop("Attribute index outside of vertex_buffers length");
        }
        // The pipeline's slot describes the layout, and the GL buffer is known only now. Filling
        // it in before the comparison means the same layout over another buffer counts as a change
        // and is specified again.
        gl::CachedAttribute wanted = slot;
        wanted.gl_vbuf = buffer_entry(vertex_buffers[slot.buffer_index]).gl_buffer;
        if (cache_.bindings.attributes[i] == wanted) {
            continue;
        }
        // The pointer calls below capture whichever buffer is bound to GL_ARRAY_BUFFER at that
        // moment, so this bind has to come first.
        cache_.bindings.bind_buffer_cached(GL_ARRAY_BUFFER, wanted.gl_vbuf, std::nullopt);
        // While a buffer is bound, GL reads the pointer argument as a byte offset into it, so the
        // cast creates no real address.
        const auto* offset = reinterpret_cast<const void*>(static_cast<std::uintptr_t>(slot.offset));
        if (is_integer_type(slot.gl_type) && !slot.pass_as_float) {
            glVertexAttribIPointer(static_cast<GLuint>(i), slot.size, slot.gl_type, slot.stride, offset);
        } else {
            glVertexAttribPointer(static_cast<GLuint>(i), slot.size, slot.gl_type, GL_FALSE, slot.stride,
                                  offset);
        }
        if (info_.features.instancing) {
            glVertexAttribDivisor(static_cast<GLuint>(i), slot.divisor);
        }
        glEnableVertexAttribArray(static_cast<GLuint>(i));
        cache_.bindings.attributes[i] = wanted;
    }
}

void GlBackend::apply_uniforms(const UniformsSource& uniforms) {
    apply_uniforms_from_bytes(uniforms.data, uniforms.size);
}

// Reads the block as tightly packed 4-byte words in the order of shader.uniforms, with no
// alignment padding. If the uniforms before it fill 3 words, the next one is read from byte 12.
// The values go to the program in use, so apply_pipeline() comes first.
void GlBackend::apply_uniforms_from_bytes(const void* start, std::size_t length) {
    const ShaderEntry& shader = current_shader();
    const auto* bytes = static_cast<const std::uint8_t*>(start);
    std::size_t offset = 0;  // in 4-byte words
    for (const UniformSlot& uniform : shader.uniforms) {
        const auto count = static_cast<std::size_t>(uniform.array_count);
        const std::size_t words = count * uniform_type_words(uniform.uniform_type);
        // Checks the end of this uniform before reading it. With offset 3 and 16 words for a
        // matrix, the block must hold at least (3 + 16) * 4 = 76 bytes.
        if ((offset + words) * 4 > length) {
            support::stop("Uniforms struct does not match shader uniforms layout");
        }
        // A uniform without a location is not uploaded, yet its words are still skipped below, so
        // those after it keep their place in the block.
        if (uniform.location) {
            const GLint location = *uniform.location;
            const auto n = static_cast<GLsizei>(count);
            const auto* floats = reinterpret_cast<const GLfloat*>(bytes + offset * 4);
            const auto* ints = reinterpret_cast<const GLint*>(bytes + offset * 4);
            switch (uniform.uniform_type) {
                case UniformType::Float1:
                    glUniform1fv(location, n, floats);
                    break;
                case UniformType::Float2:
                    glUniform2fv(location, n, floats);
                    break;
                case UniformType::Float3:
                    glUniform3fv(location, n, floats);
                    break;
                case UniformType::Float4:
                    glUniform4fv(location, n, floats);
                    break;
                case UniformType::Int1:
                    glUniform1iv(location, n, ints);
                    break;
                case UniformType::Int2:
                    glUniform2iv(location, n, ints);
                    break;
                case UniformType::Int3:
                    glUniform3iv(location, n, ints);
                    break;
                case UniformType::Int4:
                    glUniform4iv(location, n, ints);
                    break;
                case UniformType::Mat4:
                    glUniformMatrix4fv(location, n, GL_FALSE, floats);
                    break;
            }
        }
        offset += words;
    }
}

void GlBackend::apply_viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    glViewport(x, y, width, height);
}

void GlBackend::apply_scissor_rect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    glScissor(x, y, width, height);
}

void GlBackend::clear(std::optional<ClearColor> color, std::optional<float> depth,
                      std::optional<std::int32_t> stencil) {
    GLbitfield bits = 0;
    // Clears obey the write masks, which the last pipeline may have narrowed: open them for the
    // clear and put the pipeline's masks back afterwards.
    const bool color_masked = color && (!cache_enabled_ || cache_.color_write != ColorMask{});
    if (color_masked) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    // An empty depth_mask means the GL state is unknown, and it differs from true just as false
    // does, so the mask is opened in both cases.
    const bool depth_masked = depth && cache_.depth_mask != true;
    if (depth_masked) {
        glDepthMask(GL_TRUE);
    }
    if (color) {
        glClearColor(color->r, color->g, color->b, color->a);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        // A 2.1 context has only the double-precision form.
        if (gl_entry_points().glClearDepthf != nullptr) {
            glClearDepthf(*depth);
        } else {
            glClearDepth(static_cast<GLdouble>(*depth));
        }
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) {
        // A pipeline without stencil leaves the last stencil write mask in place, so it is not known here.
        glStencilMask(0xFFFFFFFFu);
        glClearStencil(*stencil);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    // With no value given there is nothing to clear, and the glClear call is left out.
    if (bits != 0) {
        glClear(bits);
    }
    if (color_masked) {
        const ColorMask& mask = cache_.color_write;
        glColorMask(mask.r, mask.g, mask.b, mask.a);
    }
    // A known false is put back. An unknown mask stays open, and the cache records that it is now
    // true.
    if (depth_masked) {
        if (cache_.depth_mask == false) {
            glDepthMask(GL_FALSE);
        } else {
            cache_.depth_mask = true;
        }
    }
    // apply_pipeline() skips stencil state equal to the cached one, so it would not repair the
    // mask opened above. Each face gets its own mask back.
    if (stencil && cache_.stencil) {
        glStencilMaskSeparate(GL_FRONT, cache_.stencil->front.write_mask);
        glStencilMaskSeparate(GL_BACK, cache_.stencil->back.write_mask);
    }
}

// Without a pass id, begin_pass() targets the default framebuffer and takes its size from the
// screen.
void GlBackend::begin_default_pass(const PassAction& action) {
    begin_pass(std::nullopt, std::nullopt, std::nullopt, action);
}

// Binds the target, sets viewport and scissor, and clears last, so that the clear lands in the new
// framebuffer. While the scissor test is on, the clear is also limited to the scissor rectangle
// set here. The pass is remembered in cur_pass for end_render_pass().
void GlBackend::begin_pass(std::optional<RenderPassId> pass, std::optional<PassRect> viewport,
                           std::optional<PassRect> scissor, const PassAction& action) {
    cache_.cur_pass = pass;
    GLuint framebuffer = default_framebuffer_;
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (pass) {
        const RenderPassEntry& entry = pass_entry(*pass);
        framebuffer = entry.framebuffer;
        // The first colour texture gives the size. A pass without colour textures must have a
        // depth texture, which is dereferenced unchecked.
        const TextureId sized =
            entry.color_textures.empty() ? *entry.depth_texture : entry.color_textures.front();
        const auto [w, h] = texture_size(sized);
        width = static_cast<std::int32_t>(w);
        height = static_cast<std::int32_t>(h);
    } else {
        const auto [w, h] = screen_size_();
        // Fractions are cut off towards zero, so a width of 799.6 becomes 799.
        width = saturating_i32(w);
        height = saturating_i32(h);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    const PassRect view = viewport.value_or(PassRect{0, 0, width, height});
    glViewport(view.x, view.y, view.w, view.h);
    if (scissor) {
        // GL measures the scissor from the bottom edge, while the given y counts from the top. In
        // a target 600 high, y = 10 and h = 100 give 600 - 100 - 10 = 490. The viewport above is
        // passed through unflipped.
        glScissor(scissor->x, height - scissor->h - scissor->y, scissor->w, scissor->h);
    } else {
        glScissor(0, 0, width, height);
    }
    if (action.kind == PassAction::Kind::Clear) {
        clear(action.color, action.depth, action.stencil);
    }
}

// If the pass has resolve targets, copies each colour attachment into its own before rebinding the
// default framebuffer. cur_pass is cleared first, with a copy kept for the lookup.
void GlBackend::end_render_pass() {
    const std::optional<RenderPassId> pass = cache_.cur_pass;
    cache_.cur_pass.reset();
    if (pass) {
        const RenderPassEntry& entry = pass_entry(*pass);
        if (entry.resolves) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, entry.framebuffer);
            for (std::size_t j = 0; j < entry.resolves->size(); ++j) {
                const auto& [resolve_framebuffer, texture] = (*entry.resolves)[j];
                const auto [w, h] = texture_size(texture);
                const auto width = static_cast<GLint>(w);
                const auto height = static_cast<GLint>(h);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolve_framebuffer);
                // Resolve target j takes colour attachment j. The read buffer is state of the
                // framebuffer bound for reading, so that one had to be bound before the loop.
                glReadBuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + j));
                // Source and destination rectangles are equal, so the samples are resolved with no
                // scaling.
                glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
        }
    }
    // GL_FRAMEBUFFER sets the read and draw bindings together, which also ends the split made for
    // the resolves.
    glBindFramebuffer(GL_FRAMEBUFFER, default_framebuffer_);
    // Both buffer bindings are dropped, so the next pass has to apply its bindings again before it
    // draws.
    cache_.bindings.bind_buffer_cached(GL_ARRAY_BUFFER, 0, std::nullopt);
    cache_.bindings.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, 0, std::nullopt);
}

// Releases buffer and texture bindings at the end of a frame. It makes no call of its own to
// present the image.
void GlBackend::commit_frame() {
    cache_.bindings.bind_buffer_cached(GL_ARRAY_BUFFER, 0, std::nullopt);
    cache_.bindings.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, 0, std::nullopt);
    cache_.bindings.unbind_texture_units();
}

// Hands queued commands to the driver without waiting for them to finish.
void GlBackend::flush_commands() {
    glFlush();
}

// Draws indexed geometry from the current pipeline and bindings, so apply_pipeline() and
// apply_bindings() come first. base_element and num_elements count indices, not bytes or
// primitives.
void GlBackend::draw(std::int32_t base_element, std::int32_t num_elements, std::int32_t num_instances) {
    if (!cache_.cur_pipeline) {
        support::stop("Drawing without any binded pipeline");
    }
    // Without instancing a count of 1 can still be drawn by the plain call below. Another count,
    // zero included, is reported and the draw is skipped.
    if (num_instances != 1 && !info_.features.instancing) {
        std::fputs("Instanced rendering is not supported by the GPU\nIgnoring this draw call\n", stderr);
        return;
    }
    const PipelineEntry& entry = pipeline_entry(*cache_.cur_pipeline);
    if (!cache_.bindings.index_type) {
        support::stop("Unset index buffer type");
    }
    const std::size_t index_size = *cache_.bindings.index_type;
    GLenum index_type = GL_UNSIGNED_INT;
    switch (index_size) {
        case 1:
            index_type = GL_UNSIGNED_BYTE;
            break;
        case 2:
            index_type = GL_UNSIGNED_SHORT;
            break;
        case 4:
            index_type = GL_UNSIGNED_INT;
            break;
        default:
            support::stop("Unsupported index buffer type!");
    }
    // GL wants the start as a byte offset into the index buffer: base element 6 with 2-byte
    // indices gives 12.
    const auto* offset =
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(index_size * base_element));
    const GLenum primitive = gl_enums::primitive(entry.params.primitive_type);
    if (info_.features.instancing) {
        glDrawElementsInstanced(primitive, num_elements, index_type, offset, num_instances);
    } else {
        // A context without instancing (the 2.1 fallback) may lack the instanced entry point.
        glDrawElements(primitive, num_elements, index_type, offset);
    }
}

// Clears the bindings and forgets the remembered state. With cur_pipeline empty, apply_bindings()
// and draw() stop until a pipeline is applied again.
void GlBackend::reset_gl_state() {
    cache_.bindings.bind_buffer_cached(GL_ARRAY_BUFFER, 0, std::nullopt);
    cache_.bindings.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, 0, std::nullopt);
    cache_.bindings.unbind_texture_units();
    cache_.bindings.disable_vertex_attributes();
    cache_.cur_pipeline.reset();
    cache_.cull_face = CullFace::Nothing;
    cache_.color_blend.reset();
    cache_.alpha_blend.reset();
    cache_.stencil.reset();
    cache_.color_write = ColorMask{};
    // Emptied rather than set to a default: no bool equals an empty optional, so the next pipeline
    // that tests depth will set the mask again.
    cache_.depth_mask.reset();
}

}  // namespace zindle
