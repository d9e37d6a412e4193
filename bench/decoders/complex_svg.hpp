// A busy SVG document for the reader and painter benchmark: many groups with transforms and
// opacity, paths with arcs and curves, gradients, reused symbols, a clip path and text.
#pragma once

#include <string>

namespace complex_svg {

// Builds the SVG text by appending to one string: a fixed head with styles and definitions, then
// cells x cells groups inside a clipped group, then a line of text. The output depends on the
// argument alone, so repeated runs read the same document. At the default of 40 the 1,600 cells of
// 20 units span the 800-unit view box exactly; a larger count puts cells outside it.
inline std::string document(int cells = 40) {
    std::string s =
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="800" height="800" viewBox="0 0 800 800">
<style>.a { fill: #3366aa } .b { stroke: #aa3344; stroke-width: 2; fill: none } g.cell > circle { opacity: 0.8 }</style>
<defs>
  <linearGradient id="lg" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ffcc00"/><stop offset="1" stop-color="#cc3300"/></linearGradient>
  <radialGradient id="rg"><stop offset="0" stop-color="white"/><stop offset="1" stop-color="#224488"/></radialGradient>
  <symbol id="star" viewBox="0 0 20 20"><path d="M10 0 L12.9 6.9 L20 7.6 L14.6 12.3 L16.2 19.5 L10 15.8 L3.8 19.5 L5.4 12.3 L0 7.6 L7.1 6.9 Z"/></symbol>
  <clipPath id="clip"><rect x="0" y="0" width="780" height="780"/></clipPath>
</defs>
<g clip-path="url(#clip)">
)svg";
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const std::string x = std::to_string(i * 20), y = std::to_string(j * 20);
            // The cell turns about its own centre, (10, 10) after the translation. For i = 1, j =
            // 4 it moves to (20, 80), turns by 7 + 12 = 19 degrees and, as 1 + 4 is divisible by
            // 5, also gets an opacity.
            s += "<g class=\"cell\" transform=\"translate(" + x + " " + y + ") rotate(" +
                 std::to_string((i * 7 + j * 3) % 90) + " 10 10)\"" +
                 ((i + j) % 5 == 0 ? " opacity=\"0.6\"" : "") + ">";
            s += "<path class=\"a\" d=\"M2 10 A 8 8 0 0 1 18 10 Q 10 20 2 10 Z\" fill=\"url(#" +
                 std::string((i + j) % 2 ? "lg" : "rg") + ")\"/>";
            s += "<path class=\"b\" d=\"M0 0 C 5 10 15 -10 20 0 S 30 10 20 20\"/>";
            s += "<circle cx=\"10\" cy=\"10\" r=\"3\" fill=\"#20a060\"/>";
            // Numbers the cells column by column and gives every seventh a star: with 40 cells a
            // side, j = 0, 7, ... 35 in the first column, then j = 2 in the second.
            if ((i * cells + j) % 7 == 0) {
                s += "<use href=\"#star\" x=\"2\" y=\"2\" width=\"16\" height=\"16\" fill=\"#ffee88\"/>";
            }
            s += "</g>";
        }
    }
    // Closes the clipped group first: the text's baseline at y = 790 lies below the clip
    // rectangle, which ends at 780.
    s += "</g><text x=\"400\" y=\"790\" font-size=\"18\" text-anchor=\"middle\" fill=\"#102030\">Korvane "
         "World "
         "Launcher: a complex drawing</text></svg>";
    return s;
}

}  // namespace complex_svg
