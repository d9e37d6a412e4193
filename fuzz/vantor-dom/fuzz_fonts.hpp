// The fonts the document fuzzers lay text out with.
#pragma once

#include <fstream>
#include <iterator>
#include <vector>

#include "vantor_dom/document_fonts.hpp"

namespace vantor_dom::fuzzing {

inline support::SharedBytes read_font_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return support::SharedBytes(std::move(bytes));
}

// One font context for every run: registering the faces is the slow part of making a document.
inline const rich_text::SharedFontContext& fonts() {
    static const rich_text::SharedFontContext context = [] {
        rich_text::SharedFontContext made = make_document_font_context({.system_fonts = false});
        auto guard = made.lock();
        guard->collection.register_fonts(read_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        guard->collection.register_fonts(
            read_font_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        return made;
    }();
    return context;
}

}  // namespace vantor_dom::fuzzing
