// rsvg-convert is a Linux program, which a Windows program cannot start (not even under Wine): the
// references are its renderings captured on Linux, which the Linux tests keep equal to what it
// draws there.
#include "../svg_corpus.hpp"

namespace svg_pixels {

std::string references_missing() {
    return {};
}

tl::expected<decoders::RgbaImage, std::string> svg_reference(const Corpus& file) {
    return read_png(captured_reference_path(file));
}

}  // namespace svg_pixels
