// The OpenGL entry points the window layer and its rendering back end call.
//
// Nothing links against OpenGL: the run loop's start-up looks every entry point up by name once the
// context is current and installs the result as the process-wide table. Each entry point is then
// called through a thin function of the same GL name in this namespace, which takes the slot and
// calls it with its arguments unchanged. A slot left empty stops the program the first time its
// function is called, never at load time, so a driver may lack functions that nothing uses.
//
// The table is a plain struct of function pointers so that tests can install recording fakes, or
// copy the loaded table and wrap single entries to count calls.
#pragma once

#include <GL/glcorearb.h>

#include <functional>

namespace zindle::gl {

struct GlEntryPoints {
    // State queries and capabilities
    const GLubyte*(APIENTRYP glGetString)(GLenum name) = nullptr;
    const GLubyte*(APIENTRYP glGetStringi)(GLenum name, GLuint index) = nullptr;
    void(APIENTRYP glGetIntegerv)(GLenum pname, GLint* data) = nullptr;
    GLenum(APIENTRYP glGetError)(void) = nullptr;
    void(APIENTRYP glEnable)(GLenum cap) = nullptr;
    void(APIENTRYP glDisable)(GLenum cap) = nullptr;
    void(APIENTRYP glFlush)(void) = nullptr;
    void(APIENTRYP glFinish)(void) = nullptr;
    // Framebuffers and read-back
    void(APIENTRYP glGenFramebuffers)(GLsizei n, GLuint* framebuffers) = nullptr;
    void(APIENTRYP glBindFramebuffer)(GLenum target, GLuint framebuffer) = nullptr;
    void(APIENTRYP glDeleteFramebuffers)(GLsizei n, const GLuint* framebuffers) = nullptr;
    void(APIENTRYP glFramebufferTexture2D)(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                           GLint level) = nullptr;
    void(APIENTRYP glFramebufferTextureLayer)(GLenum target, GLenum attachment, GLuint texture, GLint level,
                                              GLint layer) = nullptr;
    void(APIENTRYP glFramebufferRenderbuffer)(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                              GLuint renderbuffer) = nullptr;
    GLenum(APIENTRYP glCheckFramebufferStatus)(GLenum target) = nullptr;
    void(APIENTRYP glBlitFramebuffer)(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0,
                                      GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask,
                                      GLenum filter) = nullptr;
    void(APIENTRYP glDrawBuffers)(GLsizei n, const GLenum* bufs) = nullptr;
    void(APIENTRYP glReadBuffer)(GLenum src) = nullptr;
    void(APIENTRYP glReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                                 void* pixels) = nullptr;
    // Renderbuffers
    void(APIENTRYP glGenRenderbuffers)(GLsizei n, GLuint* renderbuffers) = nullptr;
    void(APIENTRYP glBindRenderbuffer)(GLenum target, GLuint renderbuffer) = nullptr;
    void(APIENTRYP glDeleteRenderbuffers)(GLsizei n, const GLuint* renderbuffers) = nullptr;
    void(APIENTRYP glRenderbufferStorage)(GLenum target, GLenum internalformat, GLsizei width,
                                          GLsizei height) = nullptr;
    void(APIENTRYP glRenderbufferStorageMultisample)(GLenum target, GLsizei samples, GLenum internalformat,
                                                     GLsizei width, GLsizei height) = nullptr;
    // Clearing
    void(APIENTRYP glClear)(GLbitfield mask) = nullptr;
    void(APIENTRYP glClearColor)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) = nullptr;
    void(APIENTRYP glClearDepth)(GLdouble depth) = nullptr;
    void(APIENTRYP glClearDepthf)(GLfloat d) = nullptr;
    void(APIENTRYP glClearStencil)(GLint s) = nullptr;
    void(APIENTRYP glClearBufferfi)(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) = nullptr;
    void(APIENTRYP glClearBufferfv)(GLenum buffer, GLint drawbuffer, const GLfloat* value) = nullptr;
    void(APIENTRYP glClearBufferuiv)(GLenum buffer, GLint drawbuffer, const GLuint* value) = nullptr;
    // Shaders and programs
    GLuint(APIENTRYP glCreateShader)(GLenum type) = nullptr;
    void(APIENTRYP glShaderSource)(GLuint shader, GLsizei count, const GLchar* const* string,
                                   const GLint* length) = nullptr;
    void(APIENTRYP glCompileShader)(GLuint shader) = nullptr;
    void(APIENTRYP glGetShaderiv)(GLuint shader, GLenum pname, GLint* params) = nullptr;
    void(APIENTRYP glGetShaderInfoLog)(GLuint shader, GLsizei bufSize, GLsizei* length,
                                       GLchar* infoLog) = nullptr;
    void(APIENTRYP glDeleteShader)(GLuint shader) = nullptr;
    GLuint(APIENTRYP glCreateProgram)(void) = nullptr;
    void(APIENTRYP glAttachShader)(GLuint program, GLuint shader) = nullptr;
    void(APIENTRYP glDetachShader)(GLuint program, GLuint shader) = nullptr;
    void(APIENTRYP glLinkProgram)(GLuint program) = nullptr;
    void(APIENTRYP glGetProgramiv)(GLuint program, GLenum pname, GLint* params) = nullptr;
    void(APIENTRYP glGetProgramInfoLog)(GLuint program, GLsizei bufSize, GLsizei* length,
                                        GLchar* infoLog) = nullptr;
    void(APIENTRYP glUseProgram)(GLuint program) = nullptr;
    void(APIENTRYP glDeleteProgram)(GLuint program) = nullptr;
    GLint(APIENTRYP glGetUniformLocation)(GLuint program, const GLchar* name) = nullptr;
    GLint(APIENTRYP glGetAttribLocation)(GLuint program, const GLchar* name) = nullptr;
    // Uniforms
    void(APIENTRYP glUniform1f)(GLint location, GLfloat v0) = nullptr;
    void(APIENTRYP glUniform2f)(GLint location, GLfloat v0, GLfloat v1) = nullptr;
    void(APIENTRYP glUniform3f)(GLint location, GLfloat v0, GLfloat v1, GLfloat v2) = nullptr;
    void(APIENTRYP glUniform4f)(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) = nullptr;
    void(APIENTRYP glUniform1i)(GLint location, GLint v0) = nullptr;
    void(APIENTRYP glUniform2i)(GLint location, GLint v0, GLint v1) = nullptr;
    void(APIENTRYP glUniform3i)(GLint location, GLint v0, GLint v1, GLint v2) = nullptr;
    void(APIENTRYP glUniform4i)(GLint location, GLint v0, GLint v1, GLint v2, GLint v3) = nullptr;
    void(APIENTRYP glUniform1fv)(GLint location, GLsizei count, const GLfloat* value) = nullptr;
    void(APIENTRYP glUniform2fv)(GLint location, GLsizei count, const GLfloat* value) = nullptr;
    void(APIENTRYP glUniform3fv)(GLint location, GLsizei count, const GLfloat* value) = nullptr;
    void(APIENTRYP glUniform4fv)(GLint location, GLsizei count, const GLfloat* value) = nullptr;
    void(APIENTRYP glUniform1iv)(GLint location, GLsizei count, const GLint* value) = nullptr;
    void(APIENTRYP glUniform2iv)(GLint location, GLsizei count, const GLint* value) = nullptr;
    void(APIENTRYP glUniform3iv)(GLint location, GLsizei count, const GLint* value) = nullptr;
    void(APIENTRYP glUniform4iv)(GLint location, GLsizei count, const GLint* value) = nullptr;
    void(APIENTRYP glUniformMatrix2fv)(GLint location, GLsizei count, GLboolean transpose,
                                       const GLfloat* value) = nullptr;
    void(APIENTRYP glUniformMatrix3fv)(GLint location, GLsizei count, GLboolean transpose,
                                       const GLfloat* value) = nullptr;
    void(APIENTRYP glUniformMatrix4fv)(GLint location, GLsizei count, GLboolean transpose,
                                       const GLfloat* value) = nullptr;
    // Buffers
    void(APIENTRYP glGenBuffers)(GLsizei n, GLuint* buffers) = nullptr;
    void(APIENTRYP glBindBuffer)(GLenum target, GLuint buffer) = nullptr;
    void(APIENTRYP glBufferData)(GLenum target, GLsizeiptr size, const void* data, GLenum usage) = nullptr;
    void(APIENTRYP glBufferSubData)(GLenum target, GLintptr offset, GLsizeiptr size,
                                    const void* data) = nullptr;
    void(APIENTRYP glDeleteBuffers)(GLsizei n, const GLuint* buffers) = nullptr;
    // Vertex arrays and attributes
    void(APIENTRYP glGenVertexArrays)(GLsizei n, GLuint* arrays) = nullptr;
    void(APIENTRYP glBindVertexArray)(GLuint array) = nullptr;
    void(APIENTRYP glDeleteVertexArrays)(GLsizei n, const GLuint* arrays) = nullptr;
    void(APIENTRYP glVertexAttribPointer)(GLuint index, GLint size, GLenum type, GLboolean normalized,
                                          GLsizei stride, const void* pointer) = nullptr;
    void(APIENTRYP glVertexAttribIPointer)(GLuint index, GLint size, GLenum type, GLsizei stride,
                                           const void* pointer) = nullptr;
    void(APIENTRYP glVertexAttribDivisor)(GLuint index, GLuint divisor) = nullptr;
    void(APIENTRYP glEnableVertexAttribArray)(GLuint index) = nullptr;
    void(APIENTRYP glDisableVertexAttribArray)(GLuint index) = nullptr;
    // Textures
    void(APIENTRYP glGenTextures)(GLsizei n, GLuint* textures) = nullptr;
    void(APIENTRYP glBindTexture)(GLenum target, GLuint texture) = nullptr;
    void(APIENTRYP glActiveTexture)(GLenum texture) = nullptr;
    void(APIENTRYP glDeleteTextures)(GLsizei n, const GLuint* textures) = nullptr;
    void(APIENTRYP glTexImage2D)(GLenum target, GLint level, GLint internalformat, GLsizei width,
                                 GLsizei height, GLint border, GLenum format, GLenum type,
                                 const void* pixels) = nullptr;
    void(APIENTRYP glTexImage3D)(GLenum target, GLint level, GLint internalformat, GLsizei width,
                                 GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type,
                                 const void* pixels) = nullptr;
    void(APIENTRYP glTexSubImage2D)(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                    GLsizei height, GLenum format, GLenum type, const void* pixels) = nullptr;
    void(APIENTRYP glTexSubImage3D)(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                    GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                                    const void* pixels) = nullptr;
    void(APIENTRYP glCompressedTexImage2D)(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                           GLsizei height, GLint border, GLsizei imageSize,
                                           const void* data) = nullptr;
    void(APIENTRYP glCompressedTexImage3D)(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                           GLsizei height, GLsizei depth, GLint border, GLsizei imageSize,
                                           const void* data) = nullptr;
    void(APIENTRYP glCopyTexImage2D)(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                                     GLsizei width, GLsizei height, GLint border) = nullptr;
    void(APIENTRYP glTexParameteri)(GLenum target, GLenum pname, GLint param) = nullptr;
    void(APIENTRYP glTexParameterf)(GLenum target, GLenum pname, GLfloat param) = nullptr;
    void(APIENTRYP glTexParameterfv)(GLenum target, GLenum pname, const GLfloat* params) = nullptr;
    void(APIENTRYP glGenerateMipmap)(GLenum target) = nullptr;
    void(APIENTRYP glPixelStorei)(GLenum pname, GLint param) = nullptr;
    // Fixed-function state
    void(APIENTRYP glViewport)(GLint x, GLint y, GLsizei width, GLsizei height) = nullptr;
    void(APIENTRYP glScissor)(GLint x, GLint y, GLsizei width, GLsizei height) = nullptr;
    void(APIENTRYP glBlendFunc)(GLenum sfactor, GLenum dfactor) = nullptr;
    void(APIENTRYP glBlendFuncSeparate)(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha,
                                        GLenum dfactorAlpha) = nullptr;
    void(APIENTRYP glBlendEquationSeparate)(GLenum modeRGB, GLenum modeAlpha) = nullptr;
    void(APIENTRYP glBlendColor)(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) = nullptr;
    void(APIENTRYP glColorMask)(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) = nullptr;
    void(APIENTRYP glDepthFunc)(GLenum func) = nullptr;
    void(APIENTRYP glDepthMask)(GLboolean flag) = nullptr;
    void(APIENTRYP glCullFace)(GLenum mode) = nullptr;
    void(APIENTRYP glFrontFace)(GLenum mode) = nullptr;
    void(APIENTRYP glPolygonOffset)(GLfloat factor, GLfloat units) = nullptr;
    void(APIENTRYP glPolygonMode)(GLenum face, GLenum mode) = nullptr;
    void(APIENTRYP glStencilFunc)(GLenum func, GLint ref, GLuint mask) = nullptr;
    void(APIENTRYP glStencilFuncSeparate)(GLenum face, GLenum func, GLint ref, GLuint mask) = nullptr;
    void(APIENTRYP glStencilOp)(GLenum fail, GLenum zfail, GLenum zpass) = nullptr;
    void(APIENTRYP glStencilOpSeparate)(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) = nullptr;
    void(APIENTRYP glStencilMask)(GLuint mask) = nullptr;
    void(APIENTRYP glStencilMaskSeparate)(GLenum face, GLuint mask) = nullptr;
    // Drawing
    void(APIENTRYP glDrawArrays)(GLenum mode, GLint first, GLsizei count) = nullptr;
    void(APIENTRYP glDrawArraysInstanced)(GLenum mode, GLint first, GLsizei count,
                                          GLsizei instancecount) = nullptr;
    void(APIENTRYP glDrawElements)(GLenum mode, GLsizei count, GLenum type, const void* indices) = nullptr;
    void(APIENTRYP glDrawElementsInstanced)(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                            GLsizei instancecount) = nullptr;
    // Queries
    void(APIENTRYP glGenQueries)(GLsizei n, GLuint* ids) = nullptr;
    void(APIENTRYP glDeleteQueries)(GLsizei n, const GLuint* ids) = nullptr;
    void(APIENTRYP glBeginQuery)(GLenum target, GLuint id) = nullptr;
    void(APIENTRYP glEndQuery)(GLenum target) = nullptr;
    void(APIENTRYP glGetQueryObjectiv)(GLuint id, GLenum pname, GLint* params) = nullptr;
    void(APIENTRYP glGetQueryObjectui64v)(GLuint id, GLenum pname, GLuint64* params) = nullptr;
};

// Every slot of `GlEntryPoints`, for code that walks the table (the loader, recording fakes).
#define ZINDLE_GL_ENTRY_POINTS(X)       \
    X(glGetString)                      \
    X(glGetStringi)                     \
    X(glGetIntegerv)                    \
    X(glGetError)                       \
    X(glEnable)                         \
    X(glDisable)                        \
    X(glFlush)                          \
    X(glFinish)                         \
    X(glGenFramebuffers)                \
    X(glBindFramebuffer)                \
    X(glDeleteFramebuffers)             \
    X(glFramebufferTexture2D)           \
    X(glFramebufferTextureLayer)        \
    X(glFramebufferRenderbuffer)        \
    X(glCheckFramebufferStatus)         \
    X(glBlitFramebuffer)                \
    X(glDrawBuffers)                    \
    X(glReadBuffer)                     \
    X(glReadPixels)                     \
    X(glGenRenderbuffers)               \
    X(glBindRenderbuffer)               \
    X(glDeleteRenderbuffers)            \
    X(glRenderbufferStorage)            \
    X(glRenderbufferStorageMultisample) \
    X(glClear)                          \
    X(glClearColor)                     \
    X(glClearDepth)                     \
    X(glClearDepthf)                    \
    X(glClearStencil)                   \
    X(glClearBufferfi)                  \
    X(glClearBufferfv)                  \
    X(glClearBufferuiv)                 \
    X(glCreateShader)                   \
    X(glShaderSource)                   \
    X(glCompileShader)                  \
    X(glGetShaderiv)                    \
    X(glGetShaderInfoLog)               \
    X(glDeleteShader)                   \
    X(glCreateProgram)                  \
    X(glAttachShader)                   \
    X(glDetachShader)                   \
    X(glLinkProgram)                    \
    X(glGetProgramiv)                   \
    X(glGetProgramInfoLog)              \
    X(glUseProgram)                     \
    X(glDeleteProgram)                  \
    X(glGetUniformLocation)             \
    X(glGetAttribLocation)              \
    X(glUniform1f)                      \
    X(glUniform2f)                      \
    X(glUniform3f)                      \
    X(glUniform4f)                      \
    X(glUniform1i)                      \
    X(glUniform2i)                      \
    X(glUniform3i)                      \
    X(glUniform4i)                      \
    X(glUniform1fv)                     \
    X(glUniform2fv)                     \
    X(glUniform3fv)                     \
    X(glUniform4fv)                     \
    X(glUniform1iv)                     \
    X(glUniform2iv)                     \
    X(glUniform3iv)                     \
    X(glUniform4iv)                     \
    X(glUniformMatrix2fv)               \
    X(glUniformMatrix3fv)               \
    X(glUniformMatrix4fv)               \
    X(glGenBuffers)                     \
    X(glBindBuffer)                     \
    X(glBufferData)                     \
    X(glBufferSubData)                  \
    X(glDeleteBuffers)                  \
    X(glGenVertexArrays)                \
    X(glBindVertexArray)                \
    X(glDeleteVertexArrays)             \
    X(glVertexAttribPointer)            \
    X(glVertexAttribIPointer)           \
    X(glVertexAttribDivisor)            \
    X(glEnableVertexAttribArray)        \
    X(glDisableVertexAttribArray)       \
    X(glGenTextures)                    \
    X(glBindTexture)                    \
    X(glActiveTexture)                  \
    X(glDeleteTextures)                 \
    X(glTexImage2D)                     \
    X(glTexImage3D)                     \
    X(glTexSubImage2D)                  \
    X(glTexSubImage3D)                  \
    X(glCompressedTexImage2D)           \
    X(glCompressedTexImage3D)           \
    X(glCopyTexImage2D)                 \
    X(glTexParameteri)                  \
    X(glTexParameterf)                  \
    X(glTexParameterfv)                 \
    X(glGenerateMipmap)                 \
    X(glPixelStorei)                    \
    X(glViewport)                       \
    X(glScissor)                        \
    X(glBlendFunc)                      \
    X(glBlendFuncSeparate)              \
    X(glBlendEquationSeparate)          \
    X(glBlendColor)                     \
    X(glColorMask)                      \
    X(glDepthFunc)                      \
    X(glDepthMask)                      \
    X(glCullFace)                       \
    X(glFrontFace)                      \
    X(glPolygonOffset)                  \
    X(glPolygonMode)                    \
    X(glStencilFunc)                    \
    X(glStencilFuncSeparate)            \
    X(glStencilOp)                      \
    X(glStencilOpSeparate)              \
    X(glStencilMask)                    \
    X(glStencilMaskSeparate)            \
    X(glDrawArrays)                     \
    X(glDrawArraysInstanced)            \
    X(glDrawElements)                   \
    X(glDrawElementsInstanced)          \
    X(glGenQueries)                     \
    X(glDeleteQueries)                  \
    X(glBeginQuery)                     \
    X(glEndQuery)                       \
    X(glGetQueryObjectiv)               \
    X(glGetQueryObjectui64v)

inline constexpr int gl_entry_point_count = 125;

// Answers the address of a GL function by name, or null when it is not available.
using GlFunctionLookup = std::function<void*(const char* name)>;

// Asks `lookup` for every name once and keeps each answer, present or absent. Never fails.
GlEntryPoints load_gl_entry_points(const GlFunctionLookup& lookup);

// The table the thin functions call through; all slots are empty until one is installed.
const GlEntryPoints& gl_entry_points();

// Replaces the process-wide table. The run loop installs the loaded table before the application
// starts; tests install fakes. Main thread only, and never while a GL call is in flight.
void set_gl_entry_points(const GlEntryPoints& table);

namespace detail {

extern GlEntryPoints current_entry_points;

[[noreturn]] void missing_entry_point(const char* name) noexcept;

template <class Fn>
inline Fn entry(Fn fn, const char* name) {
    if (fn == nullptr) {
        missing_entry_point(name);
    }
    return fn;
}

}  // namespace detail

// State queries and capabilities
inline const GLubyte* glGetString(GLenum name) {
    return detail::entry(detail::current_entry_points.glGetString, "glGetString")(name);
}
inline const GLubyte* glGetStringi(GLenum name, GLuint index) {
    return detail::entry(detail::current_entry_points.glGetStringi, "glGetStringi")(name, index);
}
inline void glGetIntegerv(GLenum pname, GLint* data) {
    return detail::entry(detail::current_entry_points.glGetIntegerv, "glGetIntegerv")(pname, data);
}
inline GLenum glGetError() {
    return detail::entry(detail::current_entry_points.glGetError, "glGetError")();
}
inline void glEnable(GLenum cap) {
    return detail::entry(detail::current_entry_points.glEnable, "glEnable")(cap);
}
inline void glDisable(GLenum cap) {
    return detail::entry(detail::current_entry_points.glDisable, "glDisable")(cap);
}
inline void glFlush() {
    return detail::entry(detail::current_entry_points.glFlush, "glFlush")();
}
inline void glFinish() {
    return detail::entry(detail::current_entry_points.glFinish, "glFinish")();
}
// Framebuffers and read-back
inline void glGenFramebuffers(GLsizei n, GLuint* framebuffers) {
    return detail::entry(detail::current_entry_points.glGenFramebuffers, "glGenFramebuffers")(n,
                                                                                              framebuffers);
}
inline void glBindFramebuffer(GLenum target, GLuint framebuffer) {
    return detail::entry(detail::current_entry_points.glBindFramebuffer, "glBindFramebuffer")(target,
                                                                                              framebuffer);
}
inline void glDeleteFramebuffers(GLsizei n, const GLuint* framebuffers) {
    return detail::entry(detail::current_entry_points.glDeleteFramebuffers, "glDeleteFramebuffers")(
        n, framebuffers);
}
inline void glFramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                   GLint level) {
    return detail::entry(detail::current_entry_points.glFramebufferTexture2D, "glFramebufferTexture2D")(
        target, attachment, textarget, texture, level);
}
inline void glFramebufferTextureLayer(GLenum target, GLenum attachment, GLuint texture, GLint level,
                                      GLint layer) {
    return detail::entry(detail::current_entry_points.glFramebufferTextureLayer, "glFramebufferTextureLayer")(
        target, attachment, texture, level, layer);
}
inline void glFramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                      GLuint renderbuffer) {
    return detail::entry(detail::current_entry_points.glFramebufferRenderbuffer, "glFramebufferRenderbuffer")(
        target, attachment, renderbuffertarget, renderbuffer);
}
inline GLenum glCheckFramebufferStatus(GLenum target) {
    return detail::entry(detail::current_entry_points.glCheckFramebufferStatus,
                         "glCheckFramebufferStatus")(target);
}
inline void glBlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                              GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter) {
    return detail::entry(detail::current_entry_points.glBlitFramebuffer, "glBlitFramebuffer")(
        srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter);
}
inline void glDrawBuffers(GLsizei n, const GLenum* bufs) {
    return detail::entry(detail::current_entry_points.glDrawBuffers, "glDrawBuffers")(n, bufs);
}
inline void glReadBuffer(GLenum src) {
    return detail::entry(detail::current_entry_points.glReadBuffer, "glReadBuffer")(src);
}
inline void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         void* pixels) {
    return detail::entry(detail::current_entry_points.glReadPixels, "glReadPixels")(x, y, width, height,
                                                                                    format, type, pixels);
}
// Renderbuffers
inline void glGenRenderbuffers(GLsizei n, GLuint* renderbuffers) {
    return detail::entry(detail::current_entry_points.glGenRenderbuffers, "glGenRenderbuffers")(
        n, renderbuffers);
}
inline void glBindRenderbuffer(GLenum target, GLuint renderbuffer) {
    return detail::entry(detail::current_entry_points.glBindRenderbuffer, "glBindRenderbuffer")(target,
                                                                                                renderbuffer);
}
inline void glDeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers) {
    return detail::entry(detail::current_entry_points.glDeleteRenderbuffers, "glDeleteRenderbuffers")(
        n, renderbuffers);
}
inline void glRenderbufferStorage(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    return detail::entry(detail::current_entry_points.glRenderbufferStorage, "glRenderbufferStorage")(
        target, internalformat, width, height);
}
inline void glRenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalformat,
                                             GLsizei width, GLsizei height) {
    return detail::entry(detail::current_entry_points.glRenderbufferStorageMultisample,
                         "glRenderbufferStorageMultisample")(target, samples, internalformat, width, height);
}
// Clearing
inline void glClear(GLbitfield mask) {
    return detail::entry(detail::current_entry_points.glClear, "glClear")(mask);
}
inline void glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    return detail::entry(detail::current_entry_points.glClearColor, "glClearColor")(red, green, blue, alpha);
}
inline void glClearDepth(GLdouble depth) {
    return detail::entry(detail::current_entry_points.glClearDepth, "glClearDepth")(depth);
}
inline void glClearDepthf(GLfloat d) {
    return detail::entry(detail::current_entry_points.glClearDepthf, "glClearDepthf")(d);
}
inline void glClearStencil(GLint s) {
    return detail::entry(detail::current_entry_points.glClearStencil, "glClearStencil")(s);
}
inline void glClearBufferfi(GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil) {
    return detail::entry(detail::current_entry_points.glClearBufferfi, "glClearBufferfi")(buffer, drawbuffer,
                                                                                          depth, stencil);
}
inline void glClearBufferfv(GLenum buffer, GLint drawbuffer, const GLfloat* value) {
    return detail::entry(detail::current_entry_points.glClearBufferfv, "glClearBufferfv")(buffer, drawbuffer,
                                                                                          value);
}
inline void glClearBufferuiv(GLenum buffer, GLint drawbuffer, const GLuint* value) {
    return detail::entry(detail::current_entry_points.glClearBufferuiv, "glClearBufferuiv")(
        buffer, drawbuffer, value);
}
// Shaders and programs
inline GLuint glCreateShader(GLenum type) {
    return detail::entry(detail::current_entry_points.glCreateShader, "glCreateShader")(type);
}
inline void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) {
    return detail::entry(detail::current_entry_points.glShaderSource, "glShaderSource")(shader, count, string,
                                                                                        length);
}
inline void glCompileShader(GLuint shader) {
    return detail::entry(detail::current_entry_points.glCompileShader, "glCompileShader")(shader);
}
inline void glGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
    return detail::entry(detail::current_entry_points.glGetShaderiv, "glGetShaderiv")(shader, pname, params);
}
inline void glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    return detail::entry(detail::current_entry_points.glGetShaderInfoLog, "glGetShaderInfoLog")(
        shader, bufSize, length, infoLog);
}
inline void glDeleteShader(GLuint shader) {
    return detail::entry(detail::current_entry_points.glDeleteShader, "glDeleteShader")(shader);
}
inline GLuint glCreateProgram() {
    return detail::entry(detail::current_entry_points.glCreateProgram, "glCreateProgram")();
}
inline void glAttachShader(GLuint program, GLuint shader) {
    return detail::entry(detail::current_entry_points.glAttachShader, "glAttachShader")(program, shader);
}
inline void glDetachShader(GLuint program, GLuint shader) {
    return detail::entry(detail::current_entry_points.glDetachShader, "glDetachShader")(program, shader);
}
inline void glLinkProgram(GLuint program) {
    return detail::entry(detail::current_entry_points.glLinkProgram, "glLinkProgram")(program);
}
inline void glGetProgramiv(GLuint program, GLenum pname, GLint* params) {
    return detail::entry(detail::current_entry_points.glGetProgramiv, "glGetProgramiv")(program, pname,
                                                                                        params);
}
inline void glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog) {
    return detail::entry(detail::current_entry_points.glGetProgramInfoLog, "glGetProgramInfoLog")(
        program, bufSize, length, infoLog);
}
inline void glUseProgram(GLuint program) {
    return detail::entry(detail::current_entry_points.glUseProgram, "glUseProgram")(program);
}
inline void glDeleteProgram(GLuint program) {
    return detail::entry(detail::current_entry_points.glDeleteProgram, "glDeleteProgram")(program);
}
inline GLint glGetUniformLocation(GLuint program, const GLchar* name) {
    return detail::entry(detail::current_entry_points.glGetUniformLocation, "glGetUniformLocation")(program,
                                                                                                    name);
}
inline GLint glGetAttribLocation(GLuint program, const GLchar* name) {
    return detail::entry(detail::current_entry_points.glGetAttribLocation, "glGetAttribLocation")(program,
                                                                                                  name);
}
// Uniforms
inline void glUniform1f(GLint location, GLfloat v0) {
    return detail::entry(detail::current_entry_points.glUniform1f, "glUniform1f")(location, v0);
}
inline void glUniform2f(GLint location, GLfloat v0, GLfloat v1) {
    return detail::entry(detail::current_entry_points.glUniform2f, "glUniform2f")(location, v0, v1);
}
inline void glUniform3f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2) {
    return detail::entry(detail::current_entry_points.glUniform3f, "glUniform3f")(location, v0, v1, v2);
}
inline void glUniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3) {
    return detail::entry(detail::current_entry_points.glUniform4f, "glUniform4f")(location, v0, v1, v2, v3);
}
inline void glUniform1i(GLint location, GLint v0) {
    return detail::entry(detail::current_entry_points.glUniform1i, "glUniform1i")(location, v0);
}
inline void glUniform2i(GLint location, GLint v0, GLint v1) {
    return detail::entry(detail::current_entry_points.glUniform2i, "glUniform2i")(location, v0, v1);
}
inline void glUniform3i(GLint location, GLint v0, GLint v1, GLint v2) {
    return detail::entry(detail::current_entry_points.glUniform3i, "glUniform3i")(location, v0, v1, v2);
}
inline void glUniform4i(GLint location, GLint v0, GLint v1, GLint v2, GLint v3) {
    return detail::entry(detail::current_entry_points.glUniform4i, "glUniform4i")(location, v0, v1, v2, v3);
}
inline void glUniform1fv(GLint location, GLsizei count, const GLfloat* value) {
    return detail::entry(detail::current_entry_points.glUniform1fv, "glUniform1fv")(location, count, value);
}
inline void glUniform2fv(GLint location, GLsizei count, const GLfloat* value) {
    return detail::entry(detail::current_entry_points.glUniform2fv, "glUniform2fv")(location, count, value);
}
inline void glUniform3fv(GLint location, GLsizei count, const GLfloat* value) {
    return detail::entry(detail::current_entry_points.glUniform3fv, "glUniform3fv")(location, count, value);
}
inline void glUniform4fv(GLint location, GLsizei count, const GLfloat* value) {
    return detail::entry(detail::current_entry_points.glUniform4fv, "glUniform4fv")(location, count, value);
}
inline void glUniform1iv(GLint location, GLsizei count, const GLint* value) {
    return detail::entry(detail::current_entry_points.glUniform1iv, "glUniform1iv")(location, count, value);
}
inline void glUniform2iv(GLint location, GLsizei count, const GLint* value) {
    return detail::entry(detail::current_entry_points.glUniform2iv, "glUniform2iv")(location, count, value);
}
inline void glUniform3iv(GLint location, GLsizei count, const GLint* value) {
    return detail::entry(detail::current_entry_points.glUniform3iv, "glUniform3iv")(location, count, value);
}
inline void glUniform4iv(GLint location, GLsizei count, const GLint* value) {
    return detail::entry(detail::current_entry_points.glUniform4iv, "glUniform4iv")(location, count, value);
}
inline void glUniformMatrix2fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    return detail::entry(detail::current_entry_points.glUniformMatrix2fv, "glUniformMatrix2fv")(
        location, count, transpose, value);
}
inline void glUniformMatrix3fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    return detail::entry(detail::current_entry_points.glUniformMatrix3fv, "glUniformMatrix3fv")(
        location, count, transpose, value);
}
inline void glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {
    return detail::entry(detail::current_entry_points.glUniformMatrix4fv, "glUniformMatrix4fv")(
        location, count, transpose, value);
}
// Buffers
inline void glGenBuffers(GLsizei n, GLuint* buffers) {
    return detail::entry(detail::current_entry_points.glGenBuffers, "glGenBuffers")(n, buffers);
}
inline void glBindBuffer(GLenum target, GLuint buffer) {
    return detail::entry(detail::current_entry_points.glBindBuffer, "glBindBuffer")(target, buffer);
}
inline void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    return detail::entry(detail::current_entry_points.glBufferData, "glBufferData")(target, size, data,
                                                                                    usage);
}
inline void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    return detail::entry(detail::current_entry_points.glBufferSubData, "glBufferSubData")(target, offset,
                                                                                          size, data);
}
inline void glDeleteBuffers(GLsizei n, const GLuint* buffers) {
    return detail::entry(detail::current_entry_points.glDeleteBuffers, "glDeleteBuffers")(n, buffers);
}
// Vertex arrays and attributes
inline void glGenVertexArrays(GLsizei n, GLuint* arrays) {
    return detail::entry(detail::current_entry_points.glGenVertexArrays, "glGenVertexArrays")(n, arrays);
}
inline void glBindVertexArray(GLuint array) {
    return detail::entry(detail::current_entry_points.glBindVertexArray, "glBindVertexArray")(array);
}
inline void glDeleteVertexArrays(GLsizei n, const GLuint* arrays) {
    return detail::entry(detail::current_entry_points.glDeleteVertexArrays, "glDeleteVertexArrays")(n,
                                                                                                    arrays);
}
inline void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                  const void* pointer) {
    return detail::entry(detail::current_entry_points.glVertexAttribPointer, "glVertexAttribPointer")(
        index, size, type, normalized, stride, pointer);
}
inline void glVertexAttribIPointer(GLuint index, GLint size, GLenum type, GLsizei stride,
                                   const void* pointer) {
    return detail::entry(detail::current_entry_points.glVertexAttribIPointer, "glVertexAttribIPointer")(
        index, size, type, stride, pointer);
}
inline void glVertexAttribDivisor(GLuint index, GLuint divisor) {
    return detail::entry(detail::current_entry_points.glVertexAttribDivisor, "glVertexAttribDivisor")(
        index, divisor);
}
inline void glEnableVertexAttribArray(GLuint index) {
    return detail::entry(detail::current_entry_points.glEnableVertexAttribArray,
                         "glEnableVertexAttribArray")(index);
}
inline void glDisableVertexAttribArray(GLuint index) {
    return detail::entry(detail::current_entry_points.glDisableVertexAttribArray,
                         "glDisableVertexAttribArray")(index);
}
// Textures
inline void glGenTextures(GLsizei n, GLuint* textures) {
    return detail::entry(detail::current_entry_points.glGenTextures, "glGenTextures")(n, textures);
}
inline void glBindTexture(GLenum target, GLuint texture) {
    return detail::entry(detail::current_entry_points.glBindTexture, "glBindTexture")(target, texture);
}
inline void glActiveTexture(GLenum texture) {
    return detail::entry(detail::current_entry_points.glActiveTexture, "glActiveTexture")(texture);
}
inline void glDeleteTextures(GLsizei n, const GLuint* textures) {
    return detail::entry(detail::current_entry_points.glDeleteTextures, "glDeleteTextures")(n, textures);
}
inline void glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLint border, GLenum format, GLenum type, const void* pixels) {
    return detail::entry(detail::current_entry_points.glTexImage2D, "glTexImage2D")(
        target, level, internalformat, width, height, border, format, type, pixels);
}
inline void glTexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
                         GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels) {
    return detail::entry(detail::current_entry_points.glTexImage3D, "glTexImage3D")(
        target, level, internalformat, width, height, depth, border, format, type, pixels);
}
inline void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const void* pixels) {
    return detail::entry(detail::current_entry_points.glTexSubImage2D, "glTexSubImage2D")(
        target, level, xoffset, yoffset, width, height, format, type, pixels);
}
inline void glTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                            GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type,
                            const void* pixels) {
    return detail::entry(detail::current_entry_points.glTexSubImage3D, "glTexSubImage3D")(
        target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels);
}
inline void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLint border, GLsizei imageSize, const void* data) {
    return detail::entry(detail::current_entry_points.glCompressedTexImage2D, "glCompressedTexImage2D")(
        target, level, internalformat, width, height, border, imageSize, data);
}
inline void glCompressedTexImage3D(GLenum target, GLint level, GLenum internalformat, GLsizei width,
                                   GLsizei height, GLsizei depth, GLint border, GLsizei imageSize,
                                   const void* data) {
    return detail::entry(detail::current_entry_points.glCompressedTexImage3D, "glCompressedTexImage3D")(
        target, level, internalformat, width, height, depth, border, imageSize, data);
}
inline void glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y,
                             GLsizei width, GLsizei height, GLint border) {
    return detail::entry(detail::current_entry_points.glCopyTexImage2D, "glCopyTexImage2D")(
        target, level, internalformat, x, y, width, height, border);
}
inline void glTexParameteri(GLenum target, GLenum pname, GLint param) {
    return detail::entry(detail::current_entry_points.glTexParameteri, "glTexParameteri")(target, pname,
                                                                                          param);
}
inline void glTexParameterf(GLenum target, GLenum pname, GLfloat param) {
    return detail::entry(detail::current_entry_points.glTexParameterf, "glTexParameterf")(target, pname,
                                                                                          param);
}
inline void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params) {
    return detail::entry(detail::current_entry_points.glTexParameterfv, "glTexParameterfv")(target, pname,
                                                                                            params);
}
inline void glGenerateMipmap(GLenum target) {
    return detail::entry(detail::current_entry_points.glGenerateMipmap, "glGenerateMipmap")(target);
}
inline void glPixelStorei(GLenum pname, GLint param) {
    return detail::entry(detail::current_entry_points.glPixelStorei, "glPixelStorei")(pname, param);
}
// Fixed-function state
inline void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    return detail::entry(detail::current_entry_points.glViewport, "glViewport")(x, y, width, height);
}
inline void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
    return detail::entry(detail::current_entry_points.glScissor, "glScissor")(x, y, width, height);
}
inline void glBlendFunc(GLenum sfactor, GLenum dfactor) {
    return detail::entry(detail::current_entry_points.glBlendFunc, "glBlendFunc")(sfactor, dfactor);
}
inline void glBlendFuncSeparate(GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha,
                                GLenum dfactorAlpha) {
    return detail::entry(detail::current_entry_points.glBlendFuncSeparate, "glBlendFuncSeparate")(
        sfactorRGB, dfactorRGB, sfactorAlpha, dfactorAlpha);
}
inline void glBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) {
    return detail::entry(detail::current_entry_points.glBlendEquationSeparate, "glBlendEquationSeparate")(
        modeRGB, modeAlpha);
}
inline void glBlendColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
    return detail::entry(detail::current_entry_points.glBlendColor, "glBlendColor")(red, green, blue, alpha);
}
inline void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
    return detail::entry(detail::current_entry_points.glColorMask, "glColorMask")(red, green, blue, alpha);
}
inline void glDepthFunc(GLenum func) {
    return detail::entry(detail::current_entry_points.glDepthFunc, "glDepthFunc")(func);
}
inline void glDepthMask(GLboolean flag) {
    return detail::entry(detail::current_entry_points.glDepthMask, "glDepthMask")(flag);
}
inline void glCullFace(GLenum mode) {
    return detail::entry(detail::current_entry_points.glCullFace, "glCullFace")(mode);
}
inline void glFrontFace(GLenum mode) {
    return detail::entry(detail::current_entry_points.glFrontFace, "glFrontFace")(mode);
}
inline void glPolygonOffset(GLfloat factor, GLfloat units) {
    return detail::entry(detail::current_entry_points.glPolygonOffset, "glPolygonOffset")(factor, units);
}
inline void glPolygonMode(GLenum face, GLenum mode) {
    return detail::entry(detail::current_entry_points.glPolygonMode, "glPolygonMode")(face, mode);
}
inline void glStencilFunc(GLenum func, GLint ref, GLuint mask) {
    return detail::entry(detail::current_entry_points.glStencilFunc, "glStencilFunc")(func, ref, mask);
}
inline void glStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) {
    return detail::entry(detail::current_entry_points.glStencilFuncSeparate, "glStencilFuncSeparate")(
        face, func, ref, mask);
}
inline void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) {
    return detail::entry(detail::current_entry_points.glStencilOp, "glStencilOp")(fail, zfail, zpass);
}
inline void glStencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) {
    return detail::entry(detail::current_entry_points.glStencilOpSeparate, "glStencilOpSeparate")(
        face, sfail, dpfail, dppass);
}
inline void glStencilMask(GLuint mask) {
    return detail::entry(detail::current_entry_points.glStencilMask, "glStencilMask")(mask);
}
inline void glStencilMaskSeparate(GLenum face, GLuint mask) {
    return detail::entry(detail::current_entry_points.glStencilMaskSeparate, "glStencilMaskSeparate")(face,
                                                                                                      mask);
}
// Drawing
inline void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    return detail::entry(detail::current_entry_points.glDrawArrays, "glDrawArrays")(mode, first, count);
}
inline void glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instancecount) {
    return detail::entry(detail::current_entry_points.glDrawArraysInstanced, "glDrawArraysInstanced")(
        mode, first, count, instancecount);
}
inline void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
    return detail::entry(detail::current_entry_points.glDrawElements, "glDrawElements")(mode, count, type,
                                                                                        indices);
}
inline void glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                    GLsizei instancecount) {
    return detail::entry(detail::current_entry_points.glDrawElementsInstanced, "glDrawElementsInstanced")(
        mode, count, type, indices, instancecount);
}
// Queries
inline void glGenQueries(GLsizei n, GLuint* ids) {
    return detail::entry(detail::current_entry_points.glGenQueries, "glGenQueries")(n, ids);
}
inline void glDeleteQueries(GLsizei n, const GLuint* ids) {
    return detail::entry(detail::current_entry_points.glDeleteQueries, "glDeleteQueries")(n, ids);
}
inline void glBeginQuery(GLenum target, GLuint id) {
    return detail::entry(detail::current_entry_points.glBeginQuery, "glBeginQuery")(target, id);
}
inline void glEndQuery(GLenum target) {
    return detail::entry(detail::current_entry_points.glEndQuery, "glEndQuery")(target);
}
inline void glGetQueryObjectiv(GLuint id, GLenum pname, GLint* params) {
    return detail::entry(detail::current_entry_points.glGetQueryObjectiv, "glGetQueryObjectiv")(id, pname,
                                                                                                params);
}
inline void glGetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* params) {
    return detail::entry(detail::current_entry_points.glGetQueryObjectui64v, "glGetQueryObjectui64v")(
        id, pname, params);
}
}  // namespace zindle::gl
