// The rendering back end's mirror of GL binding state, so that consecutive draws that bind the
// same buffers, textures and attribute layouts cost a comparison instead of a GL call.
//
// The initial values are OpenGL's own initial state, so a fresh cache needs no GL call to be true.
// The cache is only right while nothing but its owner changes the state it mirrors.
//
// This record covers the bindings. The pipeline-level records that apply_pipeline compares (the
// current pipeline and pass, culling, blending, stencil and colour mask) are the back end's, since
// their types are its descriptors; it keeps them beside this record and resets them with it.
#pragma once

#include <GL/glcorearb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zindle::gl {

inline constexpr std::size_t cached_texture_unit_count = 12;
inline constexpr std::size_t cached_attribute_count = 16;

// One texture unit: its target (0 = unknown) and texture name (0 = none).
struct CachedTexture {
    GLenum target = 0;
    GLuint texture = 0;

    bool operator==(const CachedTexture&) const = default;
};

// The attribute layout last given to GL for one slot, and the buffer it reads.
struct CachedAttribute {
    std::uint64_t offset = 0;
    std::size_t buffer_index = 0;
    GLuint location = 0;
    GLint size = 0;
    GLenum gl_type = 0;
    GLsizei stride = 0;
    GLuint divisor = 0;
    bool pass_as_float = false;
    GLuint gl_vbuf = 0;

    bool operator==(const CachedAttribute&) const = default;
};

struct GlStateCache {
    GLuint vertex_buffer = 0;
    GLuint index_buffer = 0;
    std::optional<std::uint32_t> index_type;  // element size in bytes (1, 2 or 4)
    GLuint stored_vertex_buffer = 0;
    GLuint stored_index_buffer = 0;
    std::optional<std::uint32_t> stored_index_type;
    std::array<CachedTexture, cached_texture_unit_count> textures{};
    CachedTexture stored_texture;  // unit 0, remembered by save_texture_binding
    std::array<std::optional<CachedAttribute>, cached_attribute_count> attributes{};

    // Binds through the cache. For GL_ELEMENT_ARRAY_BUFFER the index type is recorded even when
    // the name is already bound and no GL call is made.
    void bind_buffer_cached(GLenum target, GLuint buffer, std::optional<std::uint32_t> index_type);

    // Remembers the current binding of `target` so that a temporary bind can be undone.
    void save_buffer_binding(GLenum target);

    // Binds the remembered buffer back and forgets it. A remembered 0 restores nothing.
    void restore_buffer_binding(GLenum target);

    // Binds on `unit`, which the caller has already made active, unless the pair is recorded.
    void bind_texture_cached(std::size_t unit, GLenum target, GLuint texture);

    // Unit 0 only: remember its pair, and later make unit 0 active and bind the pair back.
    void save_texture_binding();
    void restore_texture_binding();

    // Unbinds every unit that has a texture recorded; the active unit is left at the last one
    // unbound (unchanged when none was bound).
    void unbind_texture_units();

    // Disables every attribute slot that has a layout recorded.
    void disable_vertex_attributes();
};

}  // namespace zindle::gl
