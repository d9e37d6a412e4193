/*
 * Looks up and stores shaped words, starting a new generation whenever an entry must be added to a
 * full one.
 */
#include "shape_cache.hpp"

#include <utility>

namespace rich_text::detail {

const std::vector<ShapedGlyph>* ShapeCache::find(std::string_view key) {
    if (auto it = current_.find(key); it != current_.end()) {
        return &it->second;
    }
    auto old = previous_.find(key);
    if (old == previous_.end()) {
        return nullptr;
    }
    // Taken out before the generations turn over, as the assignment below destroys whatever
    // previous_ still holds. Moving the node copies neither key nor glyphs.
    auto node = previous_.extract(old);
    if (current_.size() >= kGenerationSize) {
        previous_ = std::move(current_);
        current_.clear();
    }
    return &current_.insert(std::move(node)).position->second;
}

const std::vector<ShapedGlyph>& ShapeCache::insert(std::string_view key, std::vector<ShapedGlyph> glyphs) {
    if (current_.size() >= kGenerationSize) {
        previous_ = std::move(current_);
        current_.clear();
    }
    return current_.insert_or_assign(std::string(key), std::move(glyphs)).first->second;
}

}  // namespace rich_text::detail
