// Shaped words of one face, so that a word met again (in the same paragraph or in the next
// document) is not shaped again. Results are in font units, so one entry serves every size.
// The cache is bounded: entries live in two generations, the older dropped whole when the newer
// fills, and an entry found in the older moves to the newer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace rich_text::detail {

// One glyph as the shaper gave it: positions in font units, the cluster relative to the start of
// the shaped text.
struct ShapedGlyph {
    std::uint32_t id = 0;
    std::uint32_t cluster = 0;
    std::int32_t x_offset = 0;
    std::int32_t y_offset = 0;
    std::int32_t x_advance = 0;
    bool unsafe_to_break = false;  // the text cut before this glyph's cluster may shape otherwise
};

class ShapeCache {
  public:
    static constexpr std::size_t kGenerationSize = 2048;

    // The glyphs kept under the key, or null. The pointer holds until the next insert.
    const std::vector<ShapedGlyph>* find(std::string_view key);
    const std::vector<ShapedGlyph>& insert(std::string_view key, std::vector<ShapedGlyph> glyphs);
    std::size_t size() const { return current_.size() + previous_.size(); }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Map = std::unordered_map<std::string, std::vector<ShapedGlyph>, Hash, std::equal_to<>>;
    Map current_;
    Map previous_;
};

}  // namespace rich_text::detail
