// Helpers shared by the style tests: fixture files and compact value checks.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "css_engine/color.hpp"
#include "css_engine/computed_style.hpp"

namespace css_engine::testing {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string read_fixture(const std::string& name) {
    return read_file(std::string(CSS_ENGINE_TEST_DATA) + "/" + name);
}

// The launcher's own sheet, the one the executable embeds.
inline std::string read_launcher_sheet() {
    return read_file(LAUNCHER_STYLESHEET);
}

inline std::string rgb(const Color& c) {
    return c.is_current_color ? "currentcolor" : serialize_color(c.rgba);
}

}  // namespace css_engine::testing
