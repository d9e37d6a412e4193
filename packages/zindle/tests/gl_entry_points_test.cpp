/*
 * Checks the GL function table through loading by name, calls by the thin functions, and a call on
 * an empty table, then the elapsed-query helpers on top of it. GlRecorder takes the driver's
 * place. Its log and name counter are static, so the tests that read them call install() first to
 * start from empty.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gl_recorder.hpp"
#include "zindle/graphics/gl/gl_entry_points.hpp"

namespace {

namespace gl = zindle::gl;

TEST(GlEntryPoints, LoaderAsksForEveryNameOnceAndKeepsAbsentOnes) {
    // A multiset keeps repeats, so a name asked for twice would make it larger than the set built
    // from it below.
    std::multiset<std::string> asked;
    const auto table = gl::load_gl_entry_points([&](const char* name) -> void* {
        asked.insert(name);
        // Pretend the driver has glClear only.
        return std::string(name) == "glClear" ? reinterpret_cast<void*>(+[](GLbitfield) {}) : nullptr;
    });
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(gl::gl_entry_point_count));
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size());
    EXPECT_TRUE(asked.count("glGetQueryObjectui64v"));
    EXPECT_NE(table.glClear, nullptr);
    EXPECT_EQ(table.glGetStringi, nullptr);
}

TEST(GlEntryPoints, ThinFunctionsCallThroughTheInstalledTable) {
    gl::testing::GlRecorder recorder;
    recorder.install();
    gl::glViewport(1, 2, 3, 4);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].name, "glViewport");
    EXPECT_EQ(recorder.calls()[0].integer(3), 4);
    // Both start at 0, so they differ only if the recorder wrote its fresh names, 1 and 2.
    GLuint names[2] = {};
    gl::glGenBuffers(2, names);
    EXPECT_NE(names[0], names[1]);
}

TEST(GlEntryPointsDeathTest, AMissingEntryPointStopsOnlyWhenCalled) {
    // The statement runs in a child process, so the emptied table does not reach later tests.
    EXPECT_DEATH(
        {
            gl::set_gl_entry_points(gl::GlEntryPoints{});
            gl::glFlush();
        },
        "glFlush");
}

}  // namespace

#include "zindle/graphics/gl/gl_elapsed_query.hpp"

namespace {

TEST(GlElapsedQuery, GeneratesTheQueryOnceThenReusesIt) {
    zindle::gl::testing::GlRecorder recorder;
    recorder.install();
    GLuint query = 0;
    zindle::gl::begin_elapsed_query(query);
    zindle::gl::end_elapsed_query();
    zindle::gl::begin_elapsed_query(query);
    EXPECT_NE(query, 0u);
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string>{"glGenQueries", "glBeginQuery", "glEndQuery", "glBeginQuery"}));
    // Index 3 is the second glBeginQuery, which must carry the name made by the single
    // glGenQueries.
    EXPECT_EQ(recorder.calls()[3].integer(0), GL_TIME_ELAPSED);
    EXPECT_EQ(recorder.calls()[3].integer(1), query);
}

}  // namespace
