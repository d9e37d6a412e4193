// GPU elapsed-time queries for the profiler. The query name is created on first use.
#pragma once

#include <GL/glcorearb.h>

namespace zindle::gl {

// Generates the query when `query` is 0 (and stores it there), then starts timing with it.
void begin_elapsed_query(GLuint& query);
void end_elapsed_query();

}  // namespace zindle::gl
