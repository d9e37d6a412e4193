// The system's fonts as DirectWrite lists them, checked against what the font files themselves say.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "system_fonts.hpp"

namespace rich_text::detail {
namespace {

// What the face at `index` in a font file says of itself: its family names (IDs 1, 16 and 21 of
// the Windows platform, reduced to ASCII, which is enough to compare with), its weight class and
// its italic bit.
struct InFile {
    std::vector<std::string> names;
    std::uint32_t weight = 0;
    bool italic = false;
};
InFile read_face(const support::SharedBytes& bytes, std::uint32_t index) {
    const std::uint8_t* b = bytes.data();
    const std::size_t size = bytes.size();
    auto u16 = [&](std::size_t at) -> std::uint32_t { return at + 2 <= size ? (b[at] << 8) | b[at + 1] : 0; };
    auto u32 = [&](std::size_t at) -> std::uint32_t { return (u16(at) << 16) | u16(at + 2); };
    std::size_t font = 0;
    if (size >= 4 && std::equal(b, b + 4, "ttcf")) {
        if (index >= u32(8)) {
            return {};
        }
        font = u32(12 + 4 * std::size_t(index));
    }
    std::size_t name = 0;
    InFile out;
    for (std::uint32_t t = 0; t < u16(font + 4); ++t) {
        const std::size_t record = font + 12 + 16 * std::size_t(t);
        if (record + 16 > size) {
            break;
        }
        if (std::equal(b + record, b + record + 4, "name")) {
            name = u32(record + 8);
        } else if (std::equal(b + record, b + record + 4, "OS/2")) {
            out.weight = u16(u32(record + 8) + 4);
            out.italic = (u16(u32(record + 8) + 62) & 1) != 0;
        }
    }
    if (name == 0) {
        return out;
    }
    const std::size_t strings = name + u16(name + 4);
    for (std::uint32_t r = 0; r < u16(name + 2); ++r) {
        const std::size_t record = name + 6 + 12 * std::size_t(r);
        const std::uint32_t id = u16(record + 6);
        if (u16(record) != 3 || (id != 1 && id != 16 && id != 21)) {
            continue;
        }
        std::string text;
        const std::size_t at = strings + u16(record + 10);
        for (std::size_t i = 0; i + 1 < u16(record + 8); i += 2) {
            text += char(u16(at + i) & 0x7F);
        }
        out.names.push_back(text);
    }
    return out;
}

TEST(DirectWriteFonts, FacesComeWithNamesAttributesCoverageAndTheirFilesBytes) {
    SystemFonts fonts;
    ASSERT_FALSE(fonts.faces().empty());
    for (const SystemFace& face : fonts.faces()) {
        ASSERT_FALSE(face.families.empty());
        EXPECT_FALSE(face.families.front().empty());
        EXPECT_GE(face.attributes.weight, 1.0f);
        EXPECT_LE(face.attributes.weight, 999.0f);
    }
    // Every face's bytes are its own file, with the index of the face in it and the face's own
    // weight and slope.
    for (std::size_t f = 0; f < fonts.faces().size(); ++f) {
        const SystemFace& face = fonts.faces()[f];
        auto data = fonts.load(f);
        ASSERT_TRUE(data) << face.families.front();
        InFile in_file = read_face(data->data, data->index);
        EXPECT_TRUE(std::any_of(in_file.names.begin(), in_file.names.end(),
                                [&](const std::string& name) {
                                    return std::find(face.families.begin(), face.families.end(), name) !=
                                           face.families.end();
                                }))
            << face.families.front() << " at " << data->index;
        if (in_file.weight >= 100) {
            EXPECT_EQ(face.attributes.weight, float(in_file.weight)) << face.families.front();
        }
        if (in_file.italic) {
            EXPECT_NE(face.attributes.style.kind, FontStyle::Kind::Normal) << face.families.front();
        }
    }
}

TEST(DirectWriteFonts, GenericFamiliesAndFallbackNameFacesThatHaveTheText) {
    SystemFonts fonts;
    auto sans = fonts.generic_faces(GenericFamily::SansSerif);
    ASSERT_FALSE(sans.empty());
    EXPECT_TRUE(fonts.covers(sans.front(), U'a'));
    // A monospace design of its own, not the sans-serif face again.
    auto mono = fonts.generic_faces(GenericFamily::Monospace);
    ASSERT_FALSE(mono.empty());
    EXPECT_NE(fonts.faces()[mono.front()].families.front(), fonts.faces()[sans.front()].families.front());

    for (char32_t c : {U'A', U'\u00E9', U'\u0416'}) {
        auto face = fonts.fallback_for(c, FontAttributes{});
        ASSERT_TRUE(face) << std::uint32_t(c);
        EXPECT_TRUE(fonts.covers(*face, c)) << std::uint32_t(c);
    }
    // A private-use character beyond every font.
    EXPECT_FALSE(fonts.fallback_for(U'\U0010FFFD', FontAttributes{}));
}

}  // namespace
}  // namespace rich_text::detail
