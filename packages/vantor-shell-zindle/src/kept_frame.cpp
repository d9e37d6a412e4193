#include "kept_frame.hpp"

#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace vantor_shell_zindle {

namespace gl = zindle::gl;

namespace {

// A copy between two frame buffers that leaves the GL state as it found it, the rendering back
// end's cached state included: the scissor test would clip the copy.
void copy_pixels(GLuint from, GLuint to, std::uint32_t width, std::uint32_t height) {
    GLint read = 0;
    GLint draw = 0;
    GLint scissor = 0;
    gl::glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    gl::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    gl::glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    if (scissor != 0) {
        gl::glDisable(GL_SCISSOR_TEST);
    }
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    const auto w = static_cast<GLint>(width);
    const auto h = static_cast<GLint>(height);
    gl::glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl::glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    if (scissor != 0) {
        gl::glEnable(GL_SCISSOR_TEST);
    }
}

GLuint bound_draw_framebuffer() {
    GLint draw = 0;
    gl::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    return static_cast<GLuint>(draw);
}

}  // namespace

KeptFrame::~KeptFrame() {
    release();
}

void KeptFrame::release() {
    if (framebuffer_ != 0) {
        gl::glDeleteFramebuffers(1, &framebuffer_);
        framebuffer_ = 0;
    }
    if (texture_) {
        backend_->delete_texture(*texture_);
        texture_.reset();
    }
    scene_.reset();
}

bool KeptFrame::shows(const SceneRecord& scene, std::uint32_t width, std::uint32_t height) const {
    return scene_ && width == width_ && height == height_ && scene_->same_picture(scene);
}

void KeptFrame::present() const {
    copy_pixels(framebuffer_, bound_draw_framebuffer(), width_, height_);
}

void KeptFrame::keep(zindle::RenderingBackend& backend, SceneRecord scene, std::uint32_t width,
                     std::uint32_t height) {
    scene_.reset();
    if (width == 0 || height == 0) {
        return;
    }
    const GLuint window = bound_draw_framebuffer();
    GLint samples = 0;
    gl::glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    // A multisampled frame buffer can be copied from but not into.
    if (samples != 0) {
        return;
    }
    if (!texture_ || &backend != backend_ || width != width_ || height != height_) {
        release();
        backend_ = &backend;
        zindle::TextureParams params;
        params.width = width;
        params.height = height;
        params.format = zindle::TextureFormat::RGBA8;
        params.min_filter = zindle::FilterMode::Nearest;
        params.mag_filter = zindle::FilterMode::Nearest;
        texture_ = backend.new_render_texture(params);
        gl::glGenFramebuffers(1, &framebuffer_);
        GLint draw = 0;
        gl::glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
        gl::glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   backend.texture_raw_id(*texture_), 0);
        const bool complete = gl::glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl::glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
        if (!complete) {
            release();
            return;
        }
        width_ = width;
        height_ = height;
    }
    copy_pixels(window, framebuffer_, width, height);
    scene_ = std::move(scene);
}

}  // namespace vantor_shell_zindle
