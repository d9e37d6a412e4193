// Buffers and pipelines.
#include <fmt/format.h>

#include "graphics/gl/gl_backend.hpp"
#include "graphics/gl/gl_backend_enums.hpp"
#include "support/stop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace zindle {

using namespace zindle::gl;

// Allocates the storage first and fills it only if the source carries data. The GL name is kept in
// buffers_ under a new key, and callers hold that key.
BufferId GlBackend::new_buffer(BufferType type, BufferUsage usage, const BufferSource& source) {
    const std::size_t size = source.size;
    std::optional<std::uint32_t> index_type;
    if (type == BufferType::IndexBuffer) {
        // These are the index widths draw() can turn into a GL type, so a bad one is caught here
        // and not at the first draw.
        if (source.element_size != 1 && source.element_size != 2 && source.element_size != 4) {
            support::stop("unsupported index buffer dimension");
        }
        index_type = static_cast<std::uint32_t>(source.element_size);
    }
    const GLenum target = gl_enums::buffer_target(type);
    GLuint name = 0;
    glGenBuffers(1, &name);
    // The buffer has to be bound to be filled. Saving and restoring around that keeps the bindings
    // already set up for drawing intact.
    cache_.bindings.save_buffer_binding(target);
    cache_.bindings.bind_buffer_cached(target, name, index_type);
    // A null pointer reserves the bytes without defining their contents. A buffer made from a size
    // alone needs buffer_update() before its data means anything.
    glBufferData(target, static_cast<GLsizeiptr>(size), nullptr, gl_enums::buffer_usage(usage));
    if (source.is_slice()) {
        glBufferSubData(target, 0, static_cast<GLsizeiptr>(size), source.data);
    }
    cache_.bindings.restore_buffer_binding(target);
    const BufferId id{next_buffer_++};
    buffers_.emplace(id.key, BufferEntry{index_type, size, name, type});
    return id;
}

// Overwrites from the start of the buffer and does not resize it. A shorter source leaves the
// remaining bytes as they were.
void GlBackend::buffer_update(BufferId buffer, const BufferSource& source) {
    if (!source.is_slice()) {
        support::stop("buffer_update expects BufferSource::slice");
    }
    const BufferEntry& entry = buffer_entry(buffer);
    if (entry.buffer_type == BufferType::IndexBuffer) {
        if (!entry.index_type) {
            support::stop("assertion failed: buffer.index_type.is_some()");
        }
        // The width was fixed at creation and draw() reads the indices by it, so data of another
        // width would be misread.
        if (*entry.index_type != source.element_size) {
            support::stop(
                fmt::format("assertion `left == right` failed: the element size must equal the index size\n"
                            "  left: {}\n right: {}",
                            source.element_size, *entry.index_type));
        }
    }
    if (source.size > entry.size) {
        support::stop("assertion failed: size <= buffer.size");
    }
    const GLenum target = gl_enums::buffer_target(entry.buffer_type);
    cache_.bindings.save_buffer_binding(target);
    cache_.bindings.bind_buffer_cached(target, entry.gl_buffer, entry.index_type);
    glBufferSubData(target, 0, static_cast<GLsizeiptr>(source.size), source.data);
    cache_.bindings.restore_buffer_binding(target);
}

std::size_t GlBackend::buffer_size(BufferId buffer) {
    return buffer_entry(buffer).size;
}

// The GL name is read from the entry first, and the entry is erased last. In between, the cached
// bindings and attributes are dropped: GL may hand the same name to a new buffer, and a stale
// record would then look like a match and skip a needed bind.
void GlBackend::delete_buffer(BufferId buffer) {
    glDeleteBuffers(1, &buffer_entry(buffer).gl_buffer);
    cache_.bindings.bind_buffer_cached(GL_ARRAY_BUFFER, 0, std::nullopt);
    cache_.bindings.bind_buffer_cached(GL_ELEMENT_ARRAY_BUFFER, 0, std::nullopt);
    cache_.bindings.disable_vertex_attributes();
    buffers_.erase(buffer.key);
}

// Goes over the attributes twice. The first pass finds each buffer's stride, which must be
// complete before a slot can store it, and the second assigns offsets in the order given. For
// Float3 then Float2 in one buffer without a set stride, the stride is 12 + 8 = 20 and the offsets
// are 0 and 12.
PipelineId GlBackend::new_pipeline(std::span<const BufferLayout> layouts,
                                   std::span<const VertexAttribute> attributes, ShaderId shader,
                                   const PipelineParams& params) {
    struct Working {
        std::uint64_t offset = 0;
        std::uint64_t stride = 0;
    };
    std::vector<Working> working(layouts.size());
    const auto check_buffer_index = [&](const VertexAttribute& attribute) {
        if (attribute.buffer_index >= layouts.size()) {
            support::unreachable("vertex attribute names a buffer layout that does not exist");
        }
    };
    for (const VertexAttribute& attribute : attributes) {
        check_buffer_index(attribute);
        const BufferLayout& layout = layouts[attribute.buffer_index];
        Working& work = working[attribute.buffer_index];
        // A stride given in the layout replaces the sum, though offsets are still packed one after
        // another.
        work.stride = layout.stride != 0 ? static_cast<std::uint64_t>(layout.stride)
                                         : work.stride + gl_enums::vertex_format(attribute.format).bytes;
        // With summed strides, three Mat4 attributes in one buffer fit at 192 bytes, while a
        // fourth makes 256 and is stopped on.
        if (work.stride > 255) {
            support::stop("assertion failed: cache.stride <= 255");
        }
    }
    const GLuint program = shader_entry(shader).program;
    std::size_t slot_count = 0;
    for (const VertexAttribute& attribute : attributes) {
        // A matrix takes four consecutive attribute locations, one for each column.
        slot_count += attribute.format == VertexFormat::Mat4 ? 4 : 1;
    }
    std::vector<std::optional<GlAttributeSlot>> slots(slot_count);
    const auto fill_slot = [&](const VertexAttribute& attribute, GLint location, GlAttributeSlot slot) {
        // Slots are indexed by shader location, so locations must lie below the slot count. Three
        // plain attributes allow 0 to 2, and a shader that puts one at location 3 is stopped on.
        if (location < 0 || static_cast<std::size_t>(location) >= slot_count) {
            support::stop(fmt::format("attribute: {} outside of allocated attributes array len: {}",
                                      attribute.name, slot_count));
        }
        slots[static_cast<std::size_t>(location)] = slot;
    };
    for (const VertexAttribute& attribute : attributes) {
        check_buffer_index(attribute);
        const BufferLayout& layout = layouts[attribute.buffer_index];
        Working& work = working[attribute.buffer_index];
        // c_str() would end at the embedded nul, and GL would look up a shorter, different name.
        if (attribute.name.find('\0') != std::string::npos) {
            support::stop(
                fmt::format("nul byte found in provided data at position: {}", attribute.name.find('\0')));
        }
        const GLint location = glGetAttribLocation(program, attribute.name.c_str());
        // A divisor of 0 advances the attribute with every vertex, and n advances it once every n
        // instances.
        const GLuint divisor =
            layout.step_func == VertexStep::PerInstance ? static_cast<GLuint>(layout.step_rate) : 0;
        const auto stride = static_cast<GLsizei>(work.stride);
        if (attribute.format == VertexFormat::Mat4) {
            for (GLint column = 0; column < 4; ++column) {
                // GL returns -1 for an attribute the linked program does not use. It gets no slot,
                // but the offset still moves on, so the attributes after it keep their place in
                // the vertex data.
                if (location != -1) {
                    fill_slot(attribute, location + column,
                              {work.offset, attribute.buffer_index, static_cast<GLuint>(location + column), 4,
                               GL_FLOAT, stride, divisor, attribute.pass_as_float, 0});
                }
                work.offset += 16;
            }
            continue;
        }
        const auto format = gl_enums::vertex_format(attribute.format);
        if (location != -1) {
            fill_slot(attribute, location,
                      {work.offset, attribute.buffer_index, static_cast<GLuint>(location), format.components,
                       format.type, stride, divisor, attribute.pass_as_float, 0});
        }
        work.offset += format.bytes;
    }
    const PipelineId id{next_pipeline_++};
    pipelines_.emplace(id.key, PipelineEntry{std::move(slots), params, shader});
    return id;
}

// Removes the record only. The program belongs to the shader entry and stays. Deleting the same id
// twice is stopped on.
void GlBackend::delete_pipeline(PipelineId pipeline) {
    if (pipelines_.erase(pipeline.key) == 0) {
        support::stop("called expect_value on an empty value");
    }
}

}  // namespace zindle
