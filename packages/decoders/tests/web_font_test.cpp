/*
 * Decodes WOFF and WOFF2 copies of a font and compares the results with the TrueType file. The
 * files are read into memory and decoded, then HarfBuzz opens the result to list its tables or
 * count its glyphs. WOFF must match byte for byte, WOFF2 only in its glyph count and selected
 * tables. Damaged, cut or over-limit input must give an error.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <hb.h>

#include "decoders/web_font.hpp"
#include "support/path_text.hpp"

namespace decoders {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector rather than an error.
Bytes read_file(const std::string& name) {
    std::ifstream in(support::utf8_path(std::string(DECODERS_TEST_FONT_DIR) + "/" + name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Table tag to table bytes, read through the font reader the text engine also uses.
std::map<std::string, Bytes> tables_of(const Bytes& font) {
    // Read-only mode makes no copy: the blob points into font, which must outlive it and the face.
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(font.data()), static_cast<unsigned>(font.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    std::map<std::string, Bytes> tables;
    hb_tag_t tags[64];
    // Holds the room in tags on entry and the number of tags written on return, so tables past the
    // 64th would be left out.
    unsigned count = 64;
    hb_face_get_table_tags(face, 0, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
        hb_blob_t* table = hb_face_reference_table(face, tags[i]);
        unsigned length = 0;
        const char* data = hb_blob_get_data(table, &length);
        // hb_tag_to_string writes four characters and no terminator; the zeroed fifth byte
        // supplies it.
        char name[5] = {};
        hb_tag_to_string(tags[i], name);
        tables[name] = Bytes(data, data + length);
        hb_blob_destroy(table);
    }
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return tables;
}

unsigned glyph_count(const Bytes& font) {
    hb_blob_t* blob =
        hb_blob_create(reinterpret_cast<const char*>(font.data()), static_cast<unsigned>(font.size()),
                       HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    const unsigned n = hb_face_get_glyph_count(face);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return n;
}

TEST(WebFonts, WoffGivesBackTheSameTables) {
    const Bytes ttf = read_file("dejavu.ttf");
    auto decoded = decode_woff(read_file("dejavu.woff"));
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_GT(ttf.size(), 1000u);
    EXPECT_EQ(tables_of(*decoded), tables_of(ttf));
    // Same offset table and directory too: the files match byte for byte.
    EXPECT_EQ(*decoded, ttf);
}

TEST(WebFonts, Woff2GivesBackAUsableFont) {
    const Bytes ttf = read_file("dejavu.ttf");
    auto decoded = decode_woff2(read_file("dejavu.woff2"));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(glyph_count(*decoded), glyph_count(ttf));
    auto got = tables_of(*decoded);
    auto want = tables_of(ttf);
    // glyf and loca are rebuilt from their transformed form (their padding may differ); every
    // other table is stored as is, head only differs in its checksum adjustment.
    for (const char* tag : {"cmap", "hmtx", "hhea", "maxp", "name", "post", "GSUB", "OS/2"}) {
        if (want.count(tag)) {
            // A table lost in decoding becomes an empty entry through got[tag], so it fails the
            // comparison; tags the source font lacks are skipped above.
            EXPECT_EQ(got[tag], want[tag]) << tag;
        }
    }
    ASSERT_TRUE(got.count("glyf"));
}

TEST(WebFonts, DamagedTruncatedAndOversizedFilesAreErrors) {
    const Bytes woff = read_file("dejavu.woff");
    const Bytes woff2 = read_file("dejavu.woff2");
    auto cut = [](const Bytes& b, std::size_t n) {
        return Bytes(b.begin(), b.begin() + static_cast<long>(n));
    };
    Bytes bad_table = woff;
    bad_table[woff.size() - 40] ^= 0x5a;  // inside the last table's zlib stream
    Bytes bad_length = woff;
    // This is the lowest byte of the header's big-endian total length, held in bytes 8 to 11, so
    // the length is now off by one.
    bad_length[11] ^= 1;
    Bytes bad_offset = woff;
    // The header takes 44 bytes and a directory entry starts with a 4-byte tag, so this is the
    // high byte of the offset.
    bad_offset[44 + 4] = 0x7f;  // first table's offset far beyond the file
    Bytes bad_woff2 = woff2;
    // Starts past the 48-byte WOFF2 header, so the signature survives and the damage is met
    // further in.
    for (std::size_t i = 60; i < 120 && i < bad_woff2.size(); ++i) {
        bad_woff2[i] ^= 0xa5;
    }
    struct Case {
        const char* name;
        bool woff2;
        Bytes bytes;
        std::size_t limit;
    } cases[] = {
        {"empty", false, {}, kDefaultFontSizeLimit},
        {"a TrueType file", false, read_file("dejavu.ttf"), kDefaultFontSizeLimit},
        {"woff truncated", false, cut(woff, woff.size() / 2), kDefaultFontSizeLimit},
        {"woff table stream damaged", false, bad_table, kDefaultFontSizeLimit},
        {"woff length field wrong", false, bad_length, kDefaultFontSizeLimit},
        {"woff table offset outside", false, bad_offset, kDefaultFontSizeLimit},
        {"woff over a small limit", false, woff, 1000},
        {"woff2 empty", true, {}, kDefaultFontSizeLimit},
        {"woff2 truncated", true, cut(woff2, woff2.size() / 2), kDefaultFontSizeLimit},
        {"woff2 damaged", true, bad_woff2, kDefaultFontSizeLimit},
        {"woff2 over a small limit", true, woff2, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases with a limit of 1000 use undamaged files; the WOFF test asserts that the
        // TrueType form is larger than that.
        auto decoded = c.woff2 ? decode_woff2(c.bytes, c.limit) : decode_woff(c.bytes, c.limit);
        EXPECT_FALSE(decoded);
    }
}

}  // namespace
}  // namespace decoders
