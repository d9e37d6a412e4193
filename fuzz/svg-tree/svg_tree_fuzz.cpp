// Arbitrary bytes as an SVG document: the reader must return a tree or an error, within its
// node and depth bounds, for anything. A font database with one face lets text take its path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>

#include "svg_tree/font_database.hpp"
#include "svg_tree/parse.hpp"

namespace {

std::size_t count_nodes(const svg_tree::Group& g) {
    std::size_t n = 0;
    for (const svg_tree::Node& child : g.children) {
        ++n;
        if (const auto* inner = std::get_if<svg_tree::Group>(&child.kind)) {
            n += count_nodes(*inner);
        }
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const svg_tree::Options options = [] {
        svg_tree::Options o;
        auto db = std::make_shared<svg_tree::FontDatabase>();
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        db->add_font_data(
            support::SharedBytes(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})));
        o.fonts = db;
        o.default_font_family = "DejaVu Sans";
        o.max_nodes = 20000;
        return o;
    }();
    auto tree = svg_tree::parse(std::span<const std::uint8_t>(data, size), options);
    if (tree && count_nodes((*tree)->root) > options.max_nodes + 1) {
        std::abort();
    }
    return 0;
}
