// A recording fake of the GL entry-point table for tests without a GPU.
//
// Every entry point appends its name and arguments to the recorder's log. The generating calls
// (glGen*, glCreateShader, glCreateProgram) hand out fresh names from one counter; every other
// call returns a zero value. Tests that need other answers overwrite single slots of `table`
// before `install`. A recorder also wraps a real table: `forward_to` makes every entry call the
// given table after recording, so tests on a real context can count calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace zindle::gl::testing {

using GlArg = std::variant<std::int64_t, double, const void*>;

struct GlCall {
    std::string name;
    std::vector<GlArg> args;

    std::int64_t integer(std::size_t index) const { return std::get<std::int64_t>(args.at(index)); }
};

class GlRecorder {
  public:
    GlRecorder() {
#define ZINDLE_RECORD_ENTRY(name, ...)              \
    Slot<& GlEntryPoints::name>::slot_name = #name; \
    table.name = &Slot<&GlEntryPoints::name>::call;
        ZINDLE_GL_ENTRY_POINTS(ZINDLE_RECORD_ENTRY)
#undef ZINDLE_RECORD_ENTRY
    }

    // Makes this recorder's table the process-wide one and starts an empty log.
    void install() {
        state() = State{};
        set_gl_entry_points(table);
    }

    // After recording, every call goes on to `real` (a loaded table), results included.
    void forward_to(const GlEntryPoints& real) {
        state().forward = real;
        state().forwarding = true;
    }

    const std::vector<GlCall>& calls() const {
        return state().log;
    }
    void clear() {
        state().log.clear();
    }

    std::size_t count(std::string_view name) const {
        std::size_t n = 0;
        for (const auto& call : state().log) {
            n += call.name == name ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& call : state().log) {
            out.push_back(call.name);
        }
        return out;
    }

    // For replacement slots that still want their call in the log.
    static void record(std::string name, std::vector<GlArg> args) {
        state().log.push_back(GlCall{std::move(name), std::move(args)});
    }

    GlEntryPoints table;

  private:
    struct State {
        std::vector<GlCall> log;
        GLuint next_name = 0;
        bool forwarding = false;
        GlEntryPoints forward;
    };

    static State& state() {
        static State s;
        return s;
    }

    template <class T>
    static GlArg to_arg(T value) {
        if constexpr (std::is_pointer_v<T>) {
            return static_cast<const void*>(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<double>(value);
        } else {
            return static_cast<std::int64_t>(value);
        }
    }

    template <auto Member>
    struct Slot;

    template <class R, class... A, R (*GlEntryPoints::*Member)(A...)>
    struct Slot<Member> {
        inline static const char* slot_name = "";

        static R call(A... args) {
            record(slot_name, {to_arg(args)...});
            if (state().forwarding) {
                return (state().forward.*Member)(args...);
            }
            if constexpr (std::is_same_v<void(A...), void(GLsizei, GLuint*)>) {
                // glGen*: fresh names
                auto [n, out] = std::tuple<A...>(args...);
                for (GLsizei i = 0; i < n; ++i) {
                    out[i] = ++state().next_name;
                }
            } else if constexpr (std::is_same_v<R, GLuint>) {
                if (std::string_view(slot_name).starts_with("glCreate")) {
                    return ++state().next_name;
                }
                return 0;
            } else if constexpr (!std::is_void_v<R>) {
                return R{};
            }
        }
    };
};

}  // namespace zindle::gl::testing
