// The font context the resolve benchmarks share between their documents: both DejaVu Sans faces
// and nothing from the system, as the side-by-side pages give Chromium the same faces.
#pragma once

#include <fstream>
#include <iterator>
#include <vector>

#include "vantor_dom/document_fonts.hpp"

namespace vantor_dom::bench {

inline support::SharedBytes read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return support::SharedBytes(std::move(bytes));
}

// Shared by every document, as a launcher's documents share theirs: shaped words stay cached, as
// they do across layouts in the browser.
inline const rich_text::SharedFontContext& dejavu_fonts() {
    static const rich_text::SharedFontContext context = [] {
        rich_text::SharedFontContext made = make_document_font_context({.system_fonts = false});
        auto guard = made.lock();
        guard->collection.register_fonts(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        guard->collection.register_fonts(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        return made;
    }();
    return context;
}

}  // namespace vantor_dom::bench
