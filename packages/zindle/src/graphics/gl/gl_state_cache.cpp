/*
 * Remembers which buffers, textures and vertex attributes GL has in use, so that repeated binds
 * can be skipped. Each bind updates the remembered value together with GL, and the save and
 * restore pairs keep one earlier binding aside. This holds only while binds go through the cache:
 * a direct GL call would leave it out of step, and a needed bind could be skipped.
 */
#include "zindle/graphics/gl/gl_state_cache.hpp"

#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace zindle::gl {

void GlStateCache::bind_buffer_cached(GLenum target, GLuint buffer, std::optional<std::uint32_t> type) {
    if (target == GL_ARRAY_BUFFER) {
        if (buffer != vertex_buffer) {
            glBindBuffer(target, buffer);
        }
        vertex_buffer = buffer;
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        if (buffer != index_buffer) {
            glBindBuffer(target, buffer);
        }
        index_buffer = buffer;
        // The index type is recorded even when the buffer was already bound, since the same buffer
        // may be used with another type.
        index_type = type;
    }
}

void GlStateCache::save_buffer_binding(GLenum target) {
    if (target == GL_ARRAY_BUFFER) {
        stored_vertex_buffer = vertex_buffer;
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        stored_index_buffer = index_buffer;
        stored_index_type = index_type;
    }
}

void GlStateCache::restore_buffer_binding(GLenum target) {
    if (target == GL_ARRAY_BUFFER) {
        // A saved name of 0 means nothing is waiting to be restored, and the present binding
        // stays. Clearing it afterwards makes a second restore do nothing.
        if (stored_vertex_buffer != 0) {
            bind_buffer_cached(target, stored_vertex_buffer, std::nullopt);
            stored_vertex_buffer = 0;
        }
    } else if (target == GL_ELEMENT_ARRAY_BUFFER) {
        if (stored_index_buffer != 0) {
            bind_buffer_cached(target, stored_index_buffer, stored_index_type);
            stored_index_buffer = 0;
        }
    }
}

void GlStateCache::bind_texture_cached(std::size_t unit, GLenum target, GLuint texture) {
    const CachedTexture wanted{target, texture};
    // glBindTexture acts on the active unit, so the caller must have made this unit active first.
    // A unit outside the array throws.
    if (textures.at(unit) != wanted) {
        glBindTexture(target, texture);
    }
    textures.at(unit) = wanted;
}

void GlStateCache::save_texture_binding() {
    stored_texture = textures[0];
}

void GlStateCache::restore_texture_binding() {
    glActiveTexture(GL_TEXTURE0);
    if (textures[0] != stored_texture) {
        // An entry without a target still needs a valid one for the GL call, so the 2D target
        // stands in.
        const GLenum target = stored_texture.target == 0 ? GL_TEXTURE_2D : stored_texture.target;
        glBindTexture(target, stored_texture.texture);
        textures[0] = stored_texture;
    }
}

void GlStateCache::unbind_texture_units() {
    for (std::size_t unit = 0; unit < textures.size(); ++unit) {
        if (textures[unit].texture == 0) {
            continue;
        }
        // The unit must be made active before its texture can be unbound; the last unit handled
        // stays active.
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(textures[unit].target == 0 ? GL_TEXTURE_2D : textures[unit].target, 0);
        textures[unit] = CachedTexture{};
    }
}

void GlStateCache::disable_vertex_attributes() {
    for (std::size_t slot = 0; slot < attributes.size(); ++slot) {
        if (attributes[slot]) {
            glDisableVertexAttribArray(static_cast<GLuint>(slot));
            attributes[slot].reset();
        }
    }
}

}  // namespace zindle::gl
