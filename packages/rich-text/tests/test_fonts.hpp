// Fonts for tests: the generated square fonts and the installed real ones.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include <rich_text/font_collection.hpp>

namespace rich_text::testing {

inline support::SharedBytes read_font(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing font " << path;
    return support::SharedBytes(
        std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

inline std::string square_font_path() {
    return std::string(RICH_TEXT_TEST_FONT_DIR) + "/square.ttf";
}
inline std::string square_bold_font_path() {
    return std::string(RICH_TEXT_TEST_FONT_DIR) + "/square_bold.ttf";
}
inline std::string dejavu(const std::string& file) {
    return "/usr/share/fonts/truetype/dejavu/" + file;
}

// A context that knows only the square family, so every width is a multiple of the font size.
inline FontContext square_context() {
    FontContext context(FontCollection(FontCollection::Options{false}));
    context.collection.register_fonts(read_font(square_font_path()));
    context.collection.register_fonts(read_font(square_bold_font_path()));
    return context;
}

inline TextStyle square_style(float size = 10) {
    TextStyle style;
    style.font_family = {std::string("Square Test")};
    style.font_size = size;
    return style;
}

}  // namespace rich_text::testing
