// The one way the references are drawn, live and when captured.
#pragma once

#include <cstdlib>
#include <string>

#include "../svg_corpus.hpp"

namespace svg_pixels {

inline bool rsvg_convert(const std::string& svg, const std::string& png) {
    const std::string command = "rsvg-convert -b white -w " + std::to_string(kWidth) + " -h " +
                                std::to_string(kHeight) + " -o " + png + " " + svg;
    return std::system(command.c_str()) == 0;
}

}  // namespace svg_pixels
