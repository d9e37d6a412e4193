// The OpenGL entry points the window layer and its rendering back end call.
//
// Nothing links against OpenGL: the run loop's start-up looks every entry point up by name once the
// context is current and installs the result as the process-wide table. Each entry point is then
// called through a thin function object of the same GL name in this namespace, which takes the slot
// and calls it with its arguments unchanged. A slot left empty stops the program the first time its
// function is called, never at load time, so a driver may lack functions that nothing uses.
//
// The table is a plain struct of function pointers so that tests can install recording fakes, or
// copy the loaded table and wrap single entries to count calls. The list below is the one place an
// entry point is written down: the table's slots, the loader and the thin functions all come from it.
#pragma once

#include <GL/glcorearb.h>

#include <functional>

// Every entry point: X(name, return type, (parameters)), for code that walks the table (the
// loader, recording fakes).
// clang-format off
#define ZINDLE_GL_ENTRY_POINTS(X) \
    /* State queries and capabilities */ \
    X(glGetString, const GLubyte*, (GLenum name)) \
    X(glGetStringi, const GLubyte*, (GLenum name, GLuint index)) \
    X(glGetIntegerv, void, (GLenum pname, GLint* data)) \
    X(glGetError, GLenum, ()) \
    X(glEnable, void, (GLenum cap)) \
    X(glDisable, void, (GLenum cap)) \
    X(glFlush, void, ()) \
    X(glFinish, void, ()) \
    /* Framebuffers and read-back */ \
    X(glGenFramebuffers, void, (GLsizei n, GLuint* framebuffers)) \
    X(glBindFramebuffer, void, (GLenum target, GLuint framebuffer)) \
    X(glDeleteFramebuffers, void, (GLsizei n, const GLuint* framebuffers)) \
    X(glFramebufferTexture2D, void, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)) \
    X(glFramebufferTextureLayer, void, (GLenum target, GLenum attachment, GLuint texture, GLint level, GLint layer)) \
    X(glFramebufferRenderbuffer, void, (GLenum target, GLenum attachment, GLenum renderbuffertarget, GLuint renderbuffer)) \
    X(glCheckFramebufferStatus, GLenum, (GLenum target)) \
    X(glBlitFramebuffer, void, (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0, GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter)) \
    X(glDrawBuffers, void, (GLsizei n, const GLenum* bufs)) \
    X(glReadBuffer, void, (GLenum src)) \
    X(glReadPixels, void, (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels)) \
    /* Renderbuffers */ \
    X(glGenRenderbuffers, void, (GLsizei n, GLuint* renderbuffers)) \
    X(glBindRenderbuffer, void, (GLenum target, GLuint renderbuffer)) \
    X(glDeleteRenderbuffers, void, (GLsizei n, const GLuint* renderbuffers)) \
    X(glRenderbufferStorage, void, (GLenum target, GLenum internalformat, GLsizei width, GLsizei height)) \
    X(glRenderbufferStorageMultisample, void, (GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height)) \
    /* Clearing */ \
    X(glClear, void, (GLbitfield mask)) \
    X(glClearColor, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
    X(glClearDepth, void, (GLdouble depth)) \
    X(glClearDepthf, void, (GLfloat d)) \
    X(glClearStencil, void, (GLint s)) \
    X(glClearBufferfi, void, (GLenum buffer, GLint drawbuffer, GLfloat depth, GLint stencil)) \
    X(glClearBufferfv, void, (GLenum buffer, GLint drawbuffer, const GLfloat* value)) \
    X(glClearBufferuiv, void, (GLenum buffer, GLint drawbuffer, const GLuint* value)) \
    /* Shaders and programs */ \
    X(glCreateShader, GLuint, (GLenum type)) \
    X(glShaderSource, void, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length)) \
    X(glCompileShader, void, (GLuint shader)) \
    X(glGetShaderiv, void, (GLuint shader, GLenum pname, GLint* params)) \
    X(glGetShaderInfoLog, void, (GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* infoLog)) \
    X(glDeleteShader, void, (GLuint shader)) \
    X(glCreateProgram, GLuint, ()) \
    X(glAttachShader, void, (GLuint program, GLuint shader)) \
    X(glDetachShader, void, (GLuint program, GLuint shader)) \
    X(glLinkProgram, void, (GLuint program)) \
    X(glGetProgramiv, void, (GLuint program, GLenum pname, GLint* params)) \
    X(glGetProgramInfoLog, void, (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog)) \
    X(glUseProgram, void, (GLuint program)) \
    X(glDeleteProgram, void, (GLuint program)) \
    X(glGetUniformLocation, GLint, (GLuint program, const GLchar* name)) \
    X(glGetAttribLocation, GLint, (GLuint program, const GLchar* name)) \
    /* Uniforms */ \
    X(glUniform1f, void, (GLint location, GLfloat v0)) \
    X(glUniform2f, void, (GLint location, GLfloat v0, GLfloat v1)) \
    X(glUniform3f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2)) \
    X(glUniform4f, void, (GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3)) \
    X(glUniform1i, void, (GLint location, GLint v0)) \
    X(glUniform2i, void, (GLint location, GLint v0, GLint v1)) \
    X(glUniform3i, void, (GLint location, GLint v0, GLint v1, GLint v2)) \
    X(glUniform4i, void, (GLint location, GLint v0, GLint v1, GLint v2, GLint v3)) \
    X(glUniform1fv, void, (GLint location, GLsizei count, const GLfloat* value)) \
    X(glUniform2fv, void, (GLint location, GLsizei count, const GLfloat* value)) \
    X(glUniform3fv, void, (GLint location, GLsizei count, const GLfloat* value)) \
    X(glUniform4fv, void, (GLint location, GLsizei count, const GLfloat* value)) \
    X(glUniform1iv, void, (GLint location, GLsizei count, const GLint* value)) \
    X(glUniform2iv, void, (GLint location, GLsizei count, const GLint* value)) \
    X(glUniform3iv, void, (GLint location, GLsizei count, const GLint* value)) \
    X(glUniform4iv, void, (GLint location, GLsizei count, const GLint* value)) \
    X(glUniformMatrix2fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(glUniformMatrix3fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    X(glUniformMatrix4fv, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* value)) \
    /* Buffers */ \
    X(glGenBuffers, void, (GLsizei n, GLuint* buffers)) \
    X(glBindBuffer, void, (GLenum target, GLuint buffer)) \
    X(glBufferData, void, (GLenum target, GLsizeiptr size, const void* data, GLenum usage)) \
    X(glBufferSubData, void, (GLenum target, GLintptr offset, GLsizeiptr size, const void* data)) \
    X(glDeleteBuffers, void, (GLsizei n, const GLuint* buffers)) \
    /* Vertex arrays and attributes */ \
    X(glGenVertexArrays, void, (GLsizei n, GLuint* arrays)) \
    X(glBindVertexArray, void, (GLuint array)) \
    X(glDeleteVertexArrays, void, (GLsizei n, const GLuint* arrays)) \
    X(glVertexAttribPointer, void, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer)) \
    X(glVertexAttribIPointer, void, (GLuint index, GLint size, GLenum type, GLsizei stride, const void* pointer)) \
    X(glVertexAttribDivisor, void, (GLuint index, GLuint divisor)) \
    X(glEnableVertexAttribArray, void, (GLuint index)) \
    X(glDisableVertexAttribArray, void, (GLuint index)) \
    /* Textures */ \
    X(glGenTextures, void, (GLsizei n, GLuint* textures)) \
    X(glBindTexture, void, (GLenum target, GLuint texture)) \
    X(glActiveTexture, void, (GLenum texture)) \
    X(glDeleteTextures, void, (GLsizei n, const GLuint* textures)) \
    X(glTexImage2D, void, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels)) \
    X(glTexImage3D, void, (GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels)) \
    X(glTexSubImage2D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels)) \
    X(glTexSubImage3D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels)) \
    X(glCompressedTexImage2D, void, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLint border, GLsizei imageSize, const void* data)) \
    X(glCompressedTexImage3D, void, (GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLsizei imageSize, const void* data)) \
    X(glCopyTexImage2D, void, (GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width, GLsizei height, GLint border)) \
    X(glTexParameteri, void, (GLenum target, GLenum pname, GLint param)) \
    X(glTexParameterf, void, (GLenum target, GLenum pname, GLfloat param)) \
    X(glTexParameterfv, void, (GLenum target, GLenum pname, const GLfloat* params)) \
    X(glGenerateMipmap, void, (GLenum target)) \
    X(glPixelStorei, void, (GLenum pname, GLint param)) \
    /* Fixed-function state */ \
    X(glViewport, void, (GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(glScissor, void, (GLint x, GLint y, GLsizei width, GLsizei height)) \
    X(glBlendFunc, void, (GLenum sfactor, GLenum dfactor)) \
    X(glBlendFuncSeparate, void, (GLenum sfactorRGB, GLenum dfactorRGB, GLenum sfactorAlpha, GLenum dfactorAlpha)) \
    X(glBlendEquationSeparate, void, (GLenum modeRGB, GLenum modeAlpha)) \
    X(glBlendColor, void, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha)) \
    X(glColorMask, void, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)) \
    X(glDepthFunc, void, (GLenum func)) \
    X(glDepthMask, void, (GLboolean flag)) \
    X(glCullFace, void, (GLenum mode)) \
    X(glFrontFace, void, (GLenum mode)) \
    X(glPolygonOffset, void, (GLfloat factor, GLfloat units)) \
    X(glPolygonMode, void, (GLenum face, GLenum mode)) \
    X(glStencilFunc, void, (GLenum func, GLint ref, GLuint mask)) \
    X(glStencilFuncSeparate, void, (GLenum face, GLenum func, GLint ref, GLuint mask)) \
    X(glStencilOp, void, (GLenum fail, GLenum zfail, GLenum zpass)) \
    X(glStencilOpSeparate, void, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass)) \
    X(glStencilMask, void, (GLuint mask)) \
    X(glStencilMaskSeparate, void, (GLenum face, GLuint mask)) \
    /* Drawing */ \
    X(glDrawArrays, void, (GLenum mode, GLint first, GLsizei count)) \
    X(glDrawArraysInstanced, void, (GLenum mode, GLint first, GLsizei count, GLsizei instancecount)) \
    X(glDrawElements, void, (GLenum mode, GLsizei count, GLenum type, const void* indices)) \
    X(glDrawElementsInstanced, void, (GLenum mode, GLsizei count, GLenum type, const void* indices, GLsizei instancecount)) \
    /* Queries */ \
    X(glGenQueries, void, (GLsizei n, GLuint* ids)) \
    X(glDeleteQueries, void, (GLsizei n, const GLuint* ids)) \
    X(glBeginQuery, void, (GLenum target, GLuint id)) \
    X(glEndQuery, void, (GLenum target)) \
    X(glGetQueryObjectiv, void, (GLuint id, GLenum pname, GLint* params)) \
    X(glGetQueryObjectui64v, void, (GLuint id, GLenum pname, GLuint64* params))
// clang-format on

namespace zindle::gl {

struct GlEntryPoints {
#define ZINDLE_GL_SLOT(name, result, parameters) result(APIENTRYP name) parameters = nullptr;
    ZINDLE_GL_ENTRY_POINTS(ZINDLE_GL_SLOT)
#undef ZINDLE_GL_SLOT
};

#define ZINDLE_GL_COUNT(...) +1
inline constexpr int gl_entry_point_count = 0 ZINDLE_GL_ENTRY_POINTS(ZINDLE_GL_COUNT);
#undef ZINDLE_GL_COUNT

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

// Called exactly like the GL function whose slot it reads, with the same parameter types.
template <auto Slot, class Fn>
struct ThinFunction;
template <auto Slot, class Result, class... Parameters>
struct ThinFunction<Slot, Result(APIENTRYP)(Parameters...)> {
    const char* name;
    Result operator()(Parameters... arguments) const {
        return entry(current_entry_points.*Slot, name)(arguments...);
    }
};

}  // namespace detail

#define ZINDLE_GL_THIN_FUNCTION(name, ...) \
    inline constexpr detail::ThinFunction<&GlEntryPoints::name, decltype(GlEntryPoints::name)> name{#name};
ZINDLE_GL_ENTRY_POINTS(ZINDLE_GL_THIN_FUNCTION)
#undef ZINDLE_GL_THIN_FUNCTION

}  // namespace zindle::gl
