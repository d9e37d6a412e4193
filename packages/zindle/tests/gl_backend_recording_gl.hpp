// A recording stand-in for the GL entry-point table: every call is kept as text, object names are
// handed out in sequence, and the answers the back end asks for (version, statuses, locations) are set
// by the test.
#pragma once

#include <GL/glcorearb.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace recording_gl {

// One instance holds both the recording and the answers. Set the answers after install(), which
// resets them all.
struct State {
    std::vector<std::string> calls;
    // Starts at 1 because 0 means no object in GL. All kinds of object share the counter: a
    // texture generated after buffer 1 is named 2.
    GLuint next_name = 1;
    std::string version = "3.2.0 Mesa";
    // A fixed answer: recorded glBindFramebuffer calls do not change it.
    GLint framebuffer_binding = 0;
    GLint max_texture_size = 0;
    GLint compile_status = 1;
    GLint link_status = 1;
    std::string info_log;
    std::map<std::string, GLint> attrib_locations;   // absent: -1
    std::map<std::string, GLint> uniform_locations;  // absent: -1
};

// The entry points are plain function pointers and cannot carry a recording with them, so they all
// reach it through this one static.
inline State& state() {
    static State s;
    return s;
}

// Stands for an address in expected calls.
struct AnyPointer {};
// Passed to call() in place of a real address, it yields the same text, ptr, that arg_text gives
// for one.
inline constexpr AnyPointer ptr;

template <class T>
std::string arg_text(T value) {
    if constexpr (std::is_same_v<T, AnyPointer>) {
        // The order of the branches matters: character pointers have to be caught before the
        // general pointer case, or names would be recorded as addresses.
        return "ptr";
    } else if constexpr (std::is_same_v<T, const GLchar*> || std::is_same_v<T, const char*>) {
        return fmt::format("\"{}\"", value);
    } else if constexpr (std::is_pointer_v<T>) {
        // Small values are byte offsets into a bound buffer; real addresses are not reproducible.
        const auto address = reinterpret_cast<std::uintptr_t>(value);
        // An offset of 8 is recorded as 8 and a null pointer as 0; from 65536 upwards the text is
        // ptr.
        return address < 0x10000 ? fmt::format("{}", address) : std::string("ptr");
    } else if constexpr (std::is_same_v<T, GLboolean>) {
        // Any nonzero value is recorded as 1.
        return value ? "1" : "0";
    } else {
        return fmt::format("{}", value);
    }
}

template <class... A>
std::string call(const char* name, A... args) {
    // Arguments are joined from left to right: the name glDeleteBuffers with 1 and 5 gives
    // glDeleteBuffers(1, 5), and a call without arguments ends in empty parentheses.
    std::string text = std::string(name) + "(";
    bool first = true;
    ((text += (first ? "" : ", ") + arg_text(args), first = false), ...);
    return text + ")";
}

template <const char* Name, class Fn>
struct Recorder;

// With the name as a template argument, each entry point gets a static function of its own with
// the exact signature, whose address fits the table slot.
template <const char* Name, class R, class... A>
struct Recorder<Name, R (*)(A...)> {
    static R record(A... args) {
        state().calls.push_back(call(Name, args...));
        if constexpr (!std::is_void_v<R>) {
            // Zero or null for whatever type is returned. An entry point whose answer matters
            // needs its own function in table().
            return R{};
        }
    }
};

// A string literal cannot be a template argument, so each name gets a constant array that Recorder
// can refer to.
#define RECORDING_GL_NAME(name, ...) inline constexpr char name##_text[] = #name;
ZINDLE_GL_ENTRY_POINTS(RECORDING_GL_NAME)
#undef RECORDING_GL_NAME

inline void gen_names(GLsizei n, GLuint* names) {
    for (GLsizei i = 0; i < n; ++i) {
        // The names must be in place before the call is recorded, as the recorded text quotes
        // names[0]. With n of 3 only the first of the three names shows up in it.
        names[i] = state().next_name++;
    }
}

// Fills every slot with a recorder, then gives the answering entry points their answers.
inline zindle::gl::GlEntryPoints table() {
    zindle::gl::GlEntryPoints t;
#define RECORDING_GL_FILL(name, ...) t.name = &Recorder<name##_text, decltype(t.name)>::record;
    // This has to run before the assignments below, which replace some of the slots; run later, it
    // would put the plain recorders back.
    ZINDLE_GL_ENTRY_POINTS(RECORDING_GL_FILL)
#undef RECORDING_GL_FILL
#define RECORDING_GL_GEN(name)                             \
    t.name = [](GLsizei n, GLuint* names) {                \
        gen_names(n, names);                               \
        state().calls.push_back(call(#name, n, names[0])); \
    };
    RECORDING_GL_GEN(glGenBuffers)
    RECORDING_GL_GEN(glGenTextures)
    RECORDING_GL_GEN(glGenFramebuffers)
    RECORDING_GL_GEN(glGenRenderbuffers)
    RECORDING_GL_GEN(glGenVertexArrays)
    RECORDING_GL_GEN(glGenQueries)
#undef RECORDING_GL_GEN
    t.glDeleteTextures = [](GLsizei n, const GLuint* names) {
        // Records the first name itself, where the general recorder would only write ptr for the
        // array. Expects n to be at least 1.
        state().calls.push_back(call("glDeleteTextures", n, names[0]));
    };
    t.glDeleteBuffers = [](GLsizei n, const GLuint* names) {
        state().calls.push_back(call("glDeleteBuffers", n, names[0]));
    };
    t.glDeleteFramebuffers = [](GLsizei n, const GLuint* names) {
        state().calls.push_back(call("glDeleteFramebuffers", n, names[0]));
    };
    t.glDeleteRenderbuffers = [](GLsizei n, const GLuint* names) {
        state().calls.push_back(call("glDeleteRenderbuffers", n, names[0]));
    };
    t.glCreateShader = [](GLenum stage) -> GLuint {
        state().calls.push_back(call("glCreateShader", stage));
        // The new name is not part of the recorded text; it shows up in the later calls that use
        // it.
        return state().next_name++;
    };
    t.glCreateProgram = []() -> GLuint {
        state().calls.push_back(call("glCreateProgram"));
        return state().next_name++;
    };
    t.glGetString = [](GLenum name) -> const GLubyte* {
        state().calls.push_back(call("glGetString", name));
        // The same string answers every query. The pointer goes into State, so it holds only until
        // version is changed or reset.
        return reinterpret_cast<const GLubyte*>(state().version.c_str());
    };
    t.glGetIntegerv = [](GLenum name, GLint* out) {
        // Queries other than the two named below are answered with 0.
        state().calls.push_back(call("glGetIntegerv", name));
        *out = name == GL_FRAMEBUFFER_BINDING ? state().framebuffer_binding
               : name == GL_MAX_TEXTURE_SIZE  ? state().max_texture_size
                                              : 0;
    };
    t.glGetShaderiv = [](GLuint shader, GLenum name, GLint* out) {
        // Any query but the compile status gets the log length including the NUL: 4 for a log of
        // three characters, 1 for an empty one.
        state().calls.push_back(call("glGetShaderiv", shader, name));
        *out = name == GL_COMPILE_STATUS ? state().compile_status
                                         : static_cast<GLint>(state().info_log.size() + 1);
    };
    t.glGetProgramiv = [](GLuint program, GLenum name, GLint* out) {
        state().calls.push_back(call("glGetProgramiv", program, name));
        *out = name == GL_LINK_STATUS ? state().link_status : static_cast<GLint>(state().info_log.size() + 1);
    };
    // Like a driver: the log with its terminating NUL, the written length without it.
    static constexpr auto write_log = [](GLsizei size, GLsizei* written, GLchar* out) {
        const std::string& log = state().info_log;
        // Leaves room for the NUL: a log of three characters is copied whole into a size of 4, and
        // cut to two characters by a size of 3.
        const auto n = std::min<std::size_t>(log.size(), size > 0 ? static_cast<std::size_t>(size - 1) : 0);
        log.copy(out, n);
        out[n] = '\0';
        *written = static_cast<GLsizei>(n);
    };
    t.glGetShaderInfoLog = [](GLuint shader, GLsizei size, GLsizei* written, GLchar* out) {
        state().calls.push_back(call("glGetShaderInfoLog", shader, size));
        write_log(size, written, out);
    };
    t.glGetProgramInfoLog = [](GLuint program, GLsizei size, GLsizei* written, GLchar* out) {
        state().calls.push_back(call("glGetProgramInfoLog", program, size));
        write_log(size, written, out);
    };
    t.glGetAttribLocation = [](GLuint program, const GLchar* name) -> GLint {
        state().calls.push_back(call("glGetAttribLocation", program, name));
        auto it = state().attrib_locations.find(name);
        return it == state().attrib_locations.end() ? -1 : it->second;
    };
    t.glGetUniformLocation = [](GLuint program, const GLchar* name) -> GLint {
        state().calls.push_back(call("glGetUniformLocation", program, name));
        auto it = state().uniform_locations.find(name);
        return it == state().uniform_locations.end() ? -1 : it->second;
    };
    t.glCheckFramebufferStatus = [](GLenum target) -> GLenum {
        state().calls.push_back(call("glCheckFramebufferStatus", target));
        // Framebuffers count as complete whatever was attached to them.
        return GL_FRAMEBUFFER_COMPLETE;
    };
    return t;
}

// Starts a fresh recording with the full table installed.
inline void install(const std::string& version = "3.2.0 Mesa") {
    // Resetting first also restarts object names at 1, so the names in expected calls do not
    // depend on earlier tests.
    state() = State{};
    state().version = version;
    zindle::gl::set_gl_entry_points(table());
}

inline std::vector<std::string> take_calls() {
    std::vector<std::string> calls;
    // The swap leaves the recording empty but keeps the names and answers, so setup calls can be
    // taken away before the step of interest.
    calls.swap(state().calls);
    return calls;
}

}  // namespace recording_gl
