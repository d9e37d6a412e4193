/*
 * Fills a table of GL function pointers through a lookup by name and holds one current table,
 * which changes only when a table is passed to set_gl_entry_points.
 */
#include "zindle/graphics/gl/gl_entry_points.hpp"

#include <string>

#include "support/stop.hpp"

namespace zindle::gl {

namespace detail {

GlEntryPoints current_entry_points;

void missing_entry_point(const char* name) noexcept {
    support::stop(std::string("GL entry point ") + name + " is not available from the OpenGL library");
}

}  // namespace detail

GlEntryPoints load_gl_entry_points(const GlFunctionLookup& lookup) {
    GlEntryPoints table;
// The member's name, turned into a string, is what gets looked up, and the result is cast to that
// member's own pointer type.
#define ZINDLE_LOAD_ENTRY(name, ...) table.name = reinterpret_cast<decltype(table.name)>(lookup(#name));
    ZINDLE_GL_ENTRY_POINTS(ZINDLE_LOAD_ENTRY)
#undef ZINDLE_LOAD_ENTRY
    return table;
}

const GlEntryPoints& gl_entry_points() {
    return detail::current_entry_points;
}

void set_gl_entry_points(const GlEntryPoints& table) {
    detail::current_entry_points = table;
}

}  // namespace zindle::gl
