// Textures and render passes. All texture work happens on unit 0 and gives that unit back its texture.
#include <utility>

#include <fmt/format.h>

#include "graphics/gl/gl_backend.hpp"
#include "graphics/gl/gl_backend_enums.hpp"
#include "support/stop.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace zindle {

using namespace zindle::gl;

namespace {

// A raw GL name is not ours to describe; it reports these fixed parameters.
TextureParams raw_texture_params() {
    TextureParams params;
    params.width = 400;
    params.height = 400;
    return params;
}

// GL gets a bare pointer and works out for itself how much to read or write, so a wrong length has
// to stop here, before the pointer is handed over.
void expect_byte_count(std::size_t given, std::size_t expected) {
    if (given != expected) {
        support::stop(
            fmt::format("assertion `left == right` failed\n  left: {}\n right: {}", given, expected));
    }
}

// The sizes are 64-bit so that the product of two 32-bit sides does not wrap: 65536 by 65536 is
// 4294967296 texels, which 32 bits would turn into 0.
std::size_t image_bytes(std::uint64_t width, std::uint64_t height, TextureFormat format) {
    return static_cast<std::size_t>(width * height * texture_format_bytes(format));
}

[[noreturn]] void missing_value() {
    support::stop("called expect_value on an empty value");
}

}  // namespace

// A managed id is an index into textures_, in the order the records were pushed. The reference
// points into that vector, so it must not be kept across a call that creates a texture, as
// push_back may move the records.
const GlBackend::TextureRecord& GlBackend::managed_record(TextureId texture) const {
    if (texture.index() >= textures_.size()) {
        support::stop(fmt::format("index out of bounds: the len is {} but the index is {}", textures_.size(),
                                  texture.index()));
    }
    return textures_[texture.index()];
}

// Shares the bounds check of the const overload. Casting const away is allowed because this
// overload runs on a non-const object.
GlBackend::TextureRecord& GlBackend::managed_record(TextureId texture) {
    return const_cast<TextureRecord&>(std::as_const(*this).managed_record(texture));
}

// Gives raw and managed ids one common form, so the other methods need not tell them apart. The
// view is a copy: a later change to the record, as in texture_resize, does not show in it.
GlBackend::TextureView GlBackend::texture_view(TextureId texture) const {
    if (texture.is_raw()) {
        return {TextureRecord::Storage::Texture, texture.raw_name(), raw_texture_params(), GL_TEXTURE_2D};
    }
    const TextureRecord& record = managed_record(texture);
    return {record.storage, record.gl_name, record.params, gl_enums::texture_target(record.params.kind)};
}

// Runs the work with the texture bound on unit 0, then puts back the binding that was there. Unit
// 0 stays the active unit afterwards. The cache has one slot for the saved binding, so the work
// must not call this again or save a texture binding itself.
template <class Work>
void GlBackend::with_texture_on_unit0(const TextureView& view, Work&& work) {
    cache_.bindings.save_texture_binding();
    glActiveTexture(GL_TEXTURE0);
    // This has to be read before the bind below changes the cache entry. Both target and name must
    // match, and when they do there is nothing to bind or to restore.
    const bool already_bound = cache_.bindings.textures[0] == gl::CachedTexture{view.target, view.gl_name};
    if (!already_bound) {
        cache_.bindings.bind_texture_cached(0, view.target, view.gl_name);
    }
    work();
    if (!already_bound) {
        cache_.bindings.restore_texture_binding();
    }
}

// Uploads one face or image with its mipmap levels, level 0 first. The texture must already be
// bound on the active unit, and each level must hold exactly the bytes its own size calls for.
void GlBackend::upload_levels(GLenum target, const TextureParams& params,
                              std::span<const std::span<const std::uint8_t>> levels) {
    const auto format = gl_enums::texture_format(params.format);
    // GL expects a full chain down to one texel unless told otherwise, so the range is narrowed to
    // the levels given: three levels set the maximum to 2.
    if (levels.size() > 1) {
        // Parameters belong to the whole texture, so a cube map needs its own target here and not
        // the face target passed in.
        const GLenum texture_target = gl_enums::texture_target(params.kind);
        glTexParameteri(texture_target, GL_TEXTURE_BASE_LEVEL, 0);
        glTexParameteri(texture_target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels.size() - 1));
    }
    for (std::size_t level = 0; level < levels.size(); ++level) {
        // Each mipmap level halves the one before it, down to one texel.
        const std::uint32_t width = std::max<std::uint32_t>(1, params.width >> level);
        // An image of 8 by 2 has the levels 8 by 2, 4 by 1, 2 by 1 and 1 by 1; without the lower
        // bound the height would shift to 0 at the third.
        const std::uint32_t height = std::max<std::uint32_t>(1, params.height >> level);
        expect_byte_count(levels[level].size(), image_bytes(width, height, params.format));
        glTexImage2D(target, static_cast<GLint>(level), format.internal_format, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, format.format, format.type, levels[level].data());
    }
}

// Makes the GL object, fills or merely allocates it, and pushes a record whose index becomes the
// id. The checks on sample count, byte count and cube faces come before any GL name is generated.
TextureId GlBackend::new_texture(TextureAccess access, const TextureSource& source,
                                 const TextureParams& params) {
    if (const auto* bytes = std::get_if<TextureBytes>(&source)) {
        expect_byte_count(bytes->bytes.size(), image_bytes(params.width, params.height, params.format));
    }
    if (params.sample_count >= 2 && access != TextureAccess::RenderTarget) {
        support::stop("Multisampling is only supported for render textures");
    }
    const auto format = gl_enums::texture_format(params.format);
    // A multisampled render target lives in a renderbuffer, not a texture. Its record says so, and
    // the methods that need a real texture test that storage and stop.
    if (access == TextureAccess::RenderTarget && params.sample_count >= 2) {
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, params.sample_count, format.multisample_storage,
                                         static_cast<GLsizei>(params.width),
                                         static_cast<GLsizei>(params.height));
        textures_.push_back({TextureRecord::Storage::RenderBuffer, renderbuffer, params});
        return TextureId::managed(textures_.size() - 1);
    }
    // Plain bytes describe one image and cannot fill six faces. An empty source passes both
    // checks, and the loop further down allocates each face without data.
    if (params.kind == TextureKind::CubeMap) {
        if (std::holds_alternative<TextureBytes>(source)) {
            support::stop(
                "incompatible TextureKind and TextureSource. Cubemaps require TextureSource::Array of 6 "
                "textures.");
        }
        if (const auto* array = std::get_if<TextureArray>(&source);
            array != nullptr && array->faces.size() != 6) {
            support::stop("Cubemaps require TextureSource::Array of 6 textures.");
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    const GLenum target = gl_enums::texture_target(params.kind);
    // The first bind of a newly generated name fixes what kind of texture it is, so the target has
    // to be right at this point.
    with_texture_on_unit0({TextureRecord::Storage::Texture, name, params, target}, [&] {
        // By default GL expects each row to start on a multiple of 4 bytes. Rows here are packed,
        // so an image 3 texels wide with 1 byte per texel has rows of 3 bytes, which the default
        // would read 4 apart.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, format.swizzle_a);
        if (const auto* array = std::get_if<TextureArray>(&source)) {
            for (std::size_t face = 0; face < array->faces.size(); ++face) {
                // GL numbers the six faces consecutively from positive X: +X, -X, +Y, -Y, +Z, -Z.
                // Face 3 of the array is therefore negative Y.
                const GLenum face_target = params.kind == TextureKind::CubeMap
                                               ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                               : GL_TEXTURE_2D;
                upload_levels(face_target, params, array->faces[face]);
            }
        } else {
            const auto* bytes = std::get_if<TextureBytes>(&source);
            // With a null pointer GL allocates the storage and leaves its contents undefined, so
            // an empty texture has to be drawn to or updated before its texels mean anything.
            const void* data = bytes != nullptr ? bytes->bytes.data() : nullptr;
            const int faces = params.kind == TextureKind::CubeMap ? 6 : 1;
            for (int face = 0; face < faces; ++face) {
                const GLenum face_target = params.kind == TextureKind::CubeMap
                                               ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face)
                                               : GL_TEXTURE_2D;
                glTexImage2D(face_target, 0, format.internal_format, static_cast<GLsizei>(params.width),
                             static_cast<GLsizei>(params.height), 0, format.format, format.type, data);
            }
        }
        glTexParameteri(target, GL_TEXTURE_WRAP_S, gl_enums::wrap(params.wrap));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, gl_enums::wrap(params.wrap));
        // GL has a single setting for the filter within a level and the filter between levels, so
        // the two are combined into one value.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                        gl_enums::min_filter(params.min_filter, params.mipmap_filter));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, gl_enums::mag_filter(params.mag_filter));
    });
    textures_.push_back({TextureRecord::Storage::Texture, name, params});
    return TextureId::managed(textures_.size() - 1);
}

TextureId GlBackend::new_render_texture(const TextureParams& params) {
    return new_texture(TextureAccess::RenderTarget, TextureEmpty{}, params);
}

TextureId GlBackend::new_texture_from_data(std::span<const std::uint8_t> bytes, const TextureParams& params) {
    return new_texture(TextureAccess::Static, TextureBytes{bytes}, params);
}

// Registers an existing GL texture without making a GL call. Later size checks go by the params
// given here, which are not compared with the object itself. The id is a managed one, so
// delete_texture deletes the GL texture as well.
TextureId GlBackend::new_texture_from_raw_id(std::uint32_t gl_name, const TextureParams& params) {
    textures_.push_back({TextureRecord::Storage::Texture, gl_name, params});
    return TextureId::managed(textures_.size() - 1);
}

TextureId GlBackend::new_texture_from_rgba8(std::uint16_t width, std::uint16_t height,
                                            std::span<const std::uint8_t> bytes) {
    TextureParams params;
    params.width = width;
    params.height = height;
    // Widening the first factor keeps the product out of int, where two 16-bit sides of 65535
    // would overflow.
    expect_byte_count(bytes.size(), std::size_t{width} * height * 4);
    return new_texture_from_data(bytes, params);
}

TextureParams GlBackend::texture_params(TextureId texture) {
    return texture_view(texture).params;
}

std::pair<std::uint32_t, std::uint32_t> GlBackend::texture_size(TextureId texture) {
    const TextureParams params = texture_view(texture).params;
    return {params.width, params.height};
}

// Renderbuffers and textures are numbered separately in GL, so a renderbuffer's name used as a
// texture name could mean some unrelated texture.
std::uint32_t GlBackend::texture_raw_id(TextureId texture) {
    const TextureView view = texture_view(texture);
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        support::stop("For multisampled texture raw_id is not supported");
    }
    return view.gl_name;
}

// Replaces the whole of level 0 by updating a rectangle of the recorded size, so the bytes must
// hold one full image.
void GlBackend::texture_update(TextureId texture, std::span<const std::uint8_t> bytes) {
    const TextureParams params = texture_view(texture).params;
    update_texture_part(texture, 0, 0, static_cast<std::int32_t>(params.width),
                        static_cast<std::int32_t>(params.height), bytes);
}

// Overwrites a rectangle of level 0 in place; the storage and the other mipmap levels are left as
// they were. The byte count and the right and upper edges are checked before GL is touched.
void GlBackend::update_texture_part(TextureId texture, std::int32_t x_offset, std::int32_t y_offset,
                                    std::int32_t width, std::int32_t height,
                                    std::span<const std::uint8_t> bytes) {
    const TextureView view = texture_view(texture);
    const auto format = gl_enums::texture_format(view.params.format);
    // A negative side counts as 0 here. Converted directly, -1 would become the largest 64-bit
    // number and spoil the product.
    expect_byte_count(bytes.size(),
                      image_bytes(static_cast<std::uint64_t>(std::max(width, 0)),
                                  static_cast<std::uint64_t>(std::max(height, 0)), view.params.format));
    // The sum is taken in 64 bits because an offset near 2147483647 plus the width would overflow
    // 32. In a texture 100 wide, offset 60 with width 40 fits exactly and 41 stops.
    if (static_cast<std::int64_t>(x_offset) + width > static_cast<std::int32_t>(view.params.width)) {
        support::stop("assertion failed: x_offset + width <= self.params.width as _");
    }
    if (static_cast<std::int64_t>(y_offset) + height > static_cast<std::int32_t>(view.params.height)) {
        support::stop("assertion failed: y_offset + height <= self.params.height as _");
    }
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        support::stop("update_texture_part not yet implemented for RenderBuffer(multisampled) textures");
    }
    with_texture_on_unit0(view, [&] {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, format.swizzle_a);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x_offset, y_offset, width, height, format.format, format.type,
                        bytes.data());
    });
}

// The mipmap filter goes to the minifying half alone, since GL does not use mipmaps when it
// magnifies.
void GlBackend::texture_set_filter(TextureId texture, FilterMode filter, MipmapFilterMode mipmap_filter) {
    texture_set_min_filter(texture, filter, mipmap_filter);
    texture_set_mag_filter(texture, filter);
}

void GlBackend::texture_set_min_filter(TextureId texture, FilterMode filter, MipmapFilterMode mipmap_filter) {
    const TextureView view = texture_view(texture);
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        support::stop("texture_set_min_filter not yet implemented for RenderBuffer(multisampled) textures");
    }
    // Filters are stored in the texture object, not in the unit, so they last after the old
    // binding is restored.
    with_texture_on_unit0(view, [&] {
        glTexParameteri(view.target, GL_TEXTURE_MIN_FILTER, gl_enums::min_filter(filter, mipmap_filter));
    });
}

void GlBackend::texture_set_mag_filter(TextureId texture, FilterMode filter) {
    const TextureView view = texture_view(texture);
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        support::stop("texture_set_mag_filter not yet implemented for RenderBuffer(multisampled) textures");
    }
    with_texture_on_unit0(
        view, [&] { glTexParameteri(view.target, GL_TEXTURE_MAG_FILTER, gl_enums::mag_filter(filter)); });
}

void GlBackend::texture_set_wrap(TextureId texture, TextureWrap wrap_x, TextureWrap wrap_y) {
    const TextureView view = texture_view(texture);
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        support::stop("texture_set_wrap not yet implemented for RenderBuffer(multisampled) textures");
    }
    with_texture_on_unit0(view, [&] {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_enums::wrap(wrap_x));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_enums::wrap(wrap_y));
    });
}

// Builds the smaller levels from level 0 as it stands now. Later updates write level 0 alone, so
// this has to be called again for the smaller levels to follow.
void GlBackend::texture_generate_mipmaps(TextureId texture) {
    const TextureView view = texture_view(texture);
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        support::stop("texture_generate_mipmaps not yet implemented for RenderBuffer(multisampled) textures");
    }
    with_texture_on_unit0(view, [&] { glGenerateMipmap(view.target); });
}

// Allocates level 0 anew under the same GL name, so ids and framebuffers that refer to the texture
// need no change. The old texels are lost: without bytes the new contents are undefined.
void GlBackend::texture_resize(TextureId texture, std::uint32_t width, std::uint32_t height,
                               std::optional<std::span<const std::uint8_t>> bytes) {
    const TextureView view = texture_view(texture);
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        support::stop("Resize not yet implemented for RenderBuffer(multisampled) textures");
    }
    // A raw name is re-allocated as RGBA8; GL reads a whole image from the bytes, so they must hold one.
    const TextureFormat format_kind = texture.is_raw() ? TextureFormat::RGBA8 : view.params.format;
    if (bytes) {
        expect_byte_count(bytes->size(), image_bytes(width, height, format_kind));
    }
    const auto format = gl_enums::texture_format(format_kind);
    with_texture_on_unit0(view, [&] {
        glTexImage2D(GL_TEXTURE_2D, 0, format.internal_format, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, format.format, format.type,
                     bytes ? bytes->data() : nullptr);
    });
    // The record must follow the new size, because later byte counts and bounds are worked out
    // from it. A raw name has no record and goes on reporting its fixed size.
    if (!texture.is_raw()) {
        TextureRecord& record = managed_record(texture);
        record.params.width = width;
        record.params.height = height;
    }
}

// Reads the texture through a temporary framebuffer with the texture as its color attachment, as
// glReadPixels takes its pixels from a framebuffer. The rows come in the order they were uploaded,
// starting with the row at offset 0.
void GlBackend::read_pixels(TextureId texture, std::span<std::uint8_t> destination) {
    const TextureView view = texture_view(texture);
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        support::stop("read_pixels not yet implemented for RenderBuffer(multisampled) textures");
    }
    // Rows are read tightly packed, so the destination holds exactly one image and GL never writes past it.
    expect_byte_count(destination.size(),
                      image_bytes(view.params.width, view.params.height, view.params.format));
    const auto format = gl_enums::texture_format(view.params.format);
    // GL itself is asked for the current framebuffer, so a read in the middle of a render pass can
    // return to that pass's framebuffer afterwards.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view.gl_name, 0);
    // Without this, GL would pad each row to a multiple of 4 bytes, and the image could need more
    // room than the count checked above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(view.params.width), static_cast<GLsizei>(view.params.height),
                 format.format, format.type, destination.data());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    glDeleteFramebuffers(1, &framebuffer);
}

void GlBackend::delete_texture_object(const TextureView& view) {
    if (view.storage == TextureRecord::Storage::RenderBuffer) {
        glDeleteRenderbuffers(1, &view.gl_name);
    } else {
        glDeleteTextures(1, &view.gl_name);
        // GL may hand out a deleted name again. A cache entry still holding it would make the new
        // texture look bound already, and its bind would be skipped.
        forget_texture(view.gl_name);
    }
}

// The record keeps its place in textures_, so the ids of textures made later do not shift.
void GlBackend::delete_texture(TextureId texture) {
    delete_texture_object(texture_view(texture));
}

// ---- render passes -------------------------------------------------------------------------------------

void GlBackend::attach_to_framebuffer(GLenum attachment, TextureId texture) {
    // A raw name has no record to tell its storage, so it is attached as level 0 of a 2D texture.
    if (texture.is_raw()) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture.raw_name(), 0);
        return;
    }
    const TextureRecord& record = managed_record(texture);
    const bool multisampled = record.params.sample_count > 1;
    // Sample count and storage must agree. A record made by new_texture_from_raw_id with a sample
    // count of 4 has texture storage, for example, and stops here.
    if (multisampled != (record.storage == TextureRecord::Storage::RenderBuffer)) {
        missing_value();
    }
    if (multisampled) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, record.gl_name);
    } else {
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, record.gl_name, 0);
    }
}

RenderPassId GlBackend::new_render_pass(TextureId color, std::optional<TextureId> depth) {
    // The span points at this function's own parameter, which is enough because the callee copies
    // the ids into its entry before returning.
    return new_render_pass_mrt(std::span<const TextureId>(&color, 1), std::nullopt, depth);
}

// Builds the main framebuffer first, then one more for each resolve texture, and stores them with
// the ids under a new key. The attachment calls act on whichever framebuffer is bound, so the
// order of the binds matters.
RenderPassId GlBackend::new_render_pass_mrt(std::span<const TextureId> colors,
                                            std::optional<std::span<const TextureId>> resolves,
                                            std::optional<TextureId> depth) {
    if (colors.empty() && !depth) {
        support::stop("Render pass should have at least one non-none target");
    }
    RenderPassEntry entry;
    glGenFramebuffers(1, &entry.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, entry.framebuffer);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        attach_to_framebuffer(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), colors[i]);
    }
    if (depth) {
        // A combined depth and stencil format needs the attachment point that covers both; the
        // plain depth point would leave the pass without a stencil buffer.
        const bool stencil = texture_view(*depth).params.format == TextureFormat::DepthStencil;
        attach_to_framebuffer(stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT, *depth);
    }
    // A new framebuffer draws to color attachment 0 alone, so further targets have to be listed.
    // The list belongs to the bound framebuffer and must be set before the resolve loop binds
    // others.
    if (colors.size() > 1) {
        std::vector<GLenum> buffers;
        for (std::size_t i = 0; i < colors.size(); ++i) {
            buffers.push_back(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i));
        }
        glDrawBuffers(static_cast<GLsizei>(buffers.size()), buffers.data());
    }
    if (resolves) {
        entry.resolves.emplace();
        for (const TextureId resolve : *resolves) {
            GLuint framebuffer = 0;
            glGenFramebuffers(1, &framebuffer);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            entry.resolves->emplace_back(framebuffer, resolve);
            // A resolve target has to be a single-sample texture, so one stored as a renderbuffer
            // stops here.
            const TextureView view = texture_view(resolve);
            if (view.storage == TextureRecord::Storage::RenderBuffer) {
                missing_value();
            }
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, view.gl_name, 0);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == 0) {
                support::stop("assertion failed: fb_status != 0");
            }
            const GLenum draw_buffer = GL_COLOR_ATTACHMENT0;
            glDrawBuffers(1, &draw_buffer);
        }
    }
    // Creation ends on the default framebuffer, whatever was bound before the call. Code that was
    // inside another pass has to bind that pass again.
    glBindFramebuffer(GL_FRAMEBUFFER, default_framebuffer_);
    entry.color_textures.assign(colors.begin(), colors.end());
    entry.depth_texture = depth;
    const RenderPassId id{next_pass_++};
    passes_.emplace(id.key, std::move(entry));
    return id;
}

// Gives the color texture of a pass that has exactly one; with none or several there is no single
// answer, so it stops.
TextureId GlBackend::render_pass_texture(RenderPassId pass) {
    const RenderPassEntry& entry = pass_entry(pass);
    if (entry.color_textures.empty()) {
        support::stop("depth-only render pass");
    }
    if (entry.color_textures.size() > 1) {
        support::stop("multiple render target render pass");
    }
    return entry.color_textures.front();
}

std::vector<TextureId> GlBackend::render_pass_color_attachments(RenderPassId pass) {
    return pass_entry(pass).color_textures;
}

// Deletes the pass together with its color and depth textures, so those ids must not be used
// afterwards or shared with a pass that is still needed. An unknown key, such as that of a pass
// already deleted, stops.
void GlBackend::delete_render_pass(RenderPassId pass) {
    auto it = passes_.find(pass.key);
    if (it == passes_.end()) {
        missing_value();
    }
    // The entry is moved out first because erasing it from the map destroys it, and its ids are
    // still needed below.
    RenderPassEntry entry = std::move(it->second);
    passes_.erase(it);
    glDeleteFramebuffers(1, &entry.framebuffer);
    for (const TextureId color : entry.color_textures) {
        delete_texture(color);
    }
    if (entry.depth_texture) {
        delete_texture(*entry.depth_texture);
    }
    // The resolve framebuffers were made for this pass alone; the resolve textures belong to the caller.
    if (entry.resolves) {
        for (const auto& [framebuffer, texture] : *entry.resolves) {
            glDeleteFramebuffers(1, &framebuffer);
        }
    }
}

}  // namespace zindle
