#pragma once

#include <rich_text/font_collection.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rich_text::detail {

// Which characters one system face has glyphs for, as the system's font service reports it.
class FaceCoverage {
  public:
    virtual ~FaceCoverage() = default;
    virtual bool covers(char32_t c) const = 0;
};

struct SystemFace {
    std::string file;  // UTF-8
    std::uint32_t index = 0;
    std::vector<std::string> families;  // the first is the face's own family name
    FontAttributes attributes;
    std::unique_ptr<FaceCoverage> coverage;
};

struct SystemFaceKey {
    std::string file;
    std::uint32_t index = 0;
};

// The system's installed fonts: fontconfig on Linux, DirectWrite on Windows.
class SystemFonts {
  public:
    virtual ~SystemFonts() = default;
    // Every face that can be shaped, once.
    virtual std::vector<SystemFace> faces() = 0;
    // Faces in the order the system prefers them for a generic family ("serif", "sans-serif", ...);
    // with `trim`, the system may leave out faces that add no characters to the ones before them.
    virtual std::vector<SystemFaceKey> preferred(const char* generic, bool trim) const = 0;
};

// Null when the system's font service cannot be reached.
std::unique_ptr<SystemFonts> open_system_fonts();

}  // namespace rich_text::detail
