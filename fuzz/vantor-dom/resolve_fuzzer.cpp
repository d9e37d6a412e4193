// Random pages and changes, each batch followed by a resolve: the incremental result must equal
// a resolve of the same tree from scratch, and no box may hold a value that is not a number.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "resolve_sequence.hpp"
#include "vantor_dom/document_fonts.hpp"

namespace {

support::SharedBytes read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    return support::SharedBytes(std::move(bytes));
}

// One font context for every run: registering the faces is the slow part of making a document.
const rich_text::SharedFontContext& fonts() {
    static const rich_text::SharedFontContext context = [] {
        rich_text::SharedFontContext made = vantor_dom::make_document_font_context({.system_fonts = false});
        auto guard = made.lock();
        guard->collection.register_fonts(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
        guard->collection.register_fonts(read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
        return made;
    }();
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto outcome = vantor_dom::resolve_sequence::run(std::span<const std::uint8_t>(data, size), [] {
        vantor_dom::DocumentConfig config;
        config.font_context = fonts();
        return config;
    });
    if (!outcome.fault.empty()) {
        std::fprintf(stderr, "after resolve %zu: %s\n", outcome.resolves, outcome.fault.c_str());
        std::abort();
    }
    return 0;
}
