// Where rsvg-convert runs, it draws each reference now, the stronger check: a changed file needs no
// captured rendering to be judged.
#include <cstdio>
#include <cstdlib>

#include "../svg_corpus.hpp"
#include "rsvg_convert.hpp"

namespace svg_pixels {

std::string references_missing() {
    if (std::system("rsvg-convert --version > /dev/null 2>&1") != 0) {
        return "rsvg-convert is not installed (Debian's librsvg2-bin)";
    }
    return {};
}

tl::expected<decoders::RgbaImage, std::string> svg_reference(const Corpus& file) {
    const std::string out = std::string(file.name) + "-drawn-by-rsvg.png";
    if (!rsvg_convert(svg_path(file), out)) {
        return tl::unexpected("rsvg-convert failed on " + svg_path(file));
    }
    auto image = read_png(out);
    std::remove(out.c_str());
    return image;
}

}  // namespace svg_pixels
