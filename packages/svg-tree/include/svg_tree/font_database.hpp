// The fonts SVG text is shaped with: faces with their family, weight and style, the generic
// family names, and each face's data loaded when first asked for. Shared by the trees read with
// it; safe to use from any thread once built.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/font_data.hpp"

namespace svg_tree {

using FaceId = std::uint32_t;

struct FaceDescription {
    std::string family;
    int weight = 400;
    bool italic = false;
    float stretch = 1;  // width factor: 1 is normal, below 1 condensed
};

class FontDatabase {
  public:
    using Loader = std::function<std::optional<support::FontData>()>;

    FontDatabase() = default;
    FontDatabase(const FontDatabase& other);
    FontDatabase& operator=(const FontDatabase&) = delete;

    // Adds every face of the font file (collections hold several); the family and style come
    // from the file's own tables. Returns how many faces were added.
    std::size_t add_font_data(const support::SharedBytes& bytes);
    // Adds one face whose data is read only when text first needs it.
    FaceId add_face(FaceDescription description, Loader loader);

    // serif, sans-serif, cursive, fantasy, monospace.
    void set_generic_family(std::string_view generic, std::string family);
    // The family a generic name stands for; a non-generic name unchanged.
    std::string resolve_family(std::string_view name) const;

    std::size_t face_count() const { return faces_.size(); }
    const FaceDescription& face(FaceId id) const { return faces_[id].description; }
    bool has_family(std::string_view family) const;
    // The closest face of the family (CSS font matching on style, then weight); nothing for an
    // unknown family.
    std::optional<FaceId> match(std::string_view family, int weight, bool italic) const;
    // The bytes and face index of a face; nothing when they cannot be loaded.
    std::optional<support::FontData> load(FaceId id) const;

  private:
    struct Face {
        FaceDescription description;
        Loader loader;
        // Loaded on first use; shared by copies of the database.
        std::shared_ptr<struct FaceCache> cache;
    };
    std::vector<Face> faces_;
    std::vector<std::pair<std::string, std::string>> generics_;
};

}  // namespace svg_tree
