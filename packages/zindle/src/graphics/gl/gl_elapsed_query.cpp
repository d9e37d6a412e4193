/*
 * Brackets GL commands with an elapsed-time query, generating its name on first use and keeping it
 * in the caller's variable.
 */
#include "zindle/graphics/gl/gl_elapsed_query.hpp"

#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace zindle::gl {

void begin_elapsed_query(GLuint& query) {
    if (query == 0) {
        glGenQueries(1, &query);
    }
    glBeginQuery(GL_TIME_ELAPSED, query);
}

void end_elapsed_query() {
    glEndQuery(GL_TIME_ELAPSED);
}

}  // namespace zindle::gl
