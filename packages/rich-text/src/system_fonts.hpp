// The fonts installed on the system, as the font collection sees them: each face's family names
// and attributes, its character coverage, its file's bytes, and the system's own choice of faces
// for a generic family or a character no other face has. One implementation per target system
// (posix/system_fonts.cpp through fontconfig, windows/system_fonts.cpp through DirectWrite).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <rich_text/font_collection.hpp>

namespace rich_text::detail {

struct SystemFace {
    // The face's own family first, then the other names it answers to (other languages, older
    // naming schemes).
    std::vector<std::string> families;
    FontAttributes attributes;
};

class SystemFonts {
  public:
    // Enumerates the system's faces that can be shaped; none when the font service cannot be
    // reached.
    SystemFonts();
    SystemFonts(const SystemFonts&) = delete;
    SystemFonts& operator=(const SystemFonts&) = delete;
    ~SystemFonts();

    // Faces are numbered by their place in this list.
    const std::vector<SystemFace>& faces() const { return faces_; }
    bool covers(std::size_t face, char32_t c) const;
    // The bytes of the face's file and the face's index in it; nothing when it cannot be read.
    std::optional<FontData> load(std::size_t face) const;
    // The faces the system prefers for a generic family, best first; a face that adds no
    // coverage to those before it may be left out.
    std::vector<std::size_t> generic_faces(GenericFamily generic) const;
    // A face the system would draw the character with, for text of those attributes.
    std::optional<std::size_t> fallback_for(char32_t c, const FontAttributes& attributes) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<SystemFace> faces_;
};

}  // namespace rich_text::detail
