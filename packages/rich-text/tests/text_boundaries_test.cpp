// Word segments of text whose words no space separates: only the break data's dictionaries find
// them, so caret movement by words in such text depends on the data the program carries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_boundaries.hpp"

namespace rich_text::detail {
namespace {

std::vector<std::pair<std::size_t, std::size_t>> words_of(const std::string& text) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (const WordSegment& segment : word_segments(text)) {
        EXPECT_TRUE(segment.is_word) << text << " at " << segment.start;
        out.emplace_back(segment.start, segment.end);
    }
    return out;
}

TEST(WordSegments, TextWithoutSpacesSplitsIntoItsWords) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::size_t, std::size_t>> words;
    };
    for (const Case& c : std::vector<Case>{
             // Japanese: a noun, a particle and a word in katakana
             {"\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8", {{0, 9}, {9, 12}, {12, 24}}},
             // Chinese: three words of two characters
             {"\u6211\u4EEC\u5B66\u4E60\u4E2D\u6587", {{0, 6}, {6, 12}, {12, 18}}},
             // Thai, Khmer and Burmese: two words each
             {"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A", {{0, 18}, {18, 30}}},
             {"\u179F\u17BD\u179F\u17D2\u178F\u17B8\u1796\u17B7\u1797\u1796\u179B\u17C4\u1780",
              {{0, 18}, {18, 39}}},
             {"\u1019\u103C\u1014\u103A\u1019\u102C\u1005\u102C", {{0, 18}, {18, 24}}},
         }) {
        EXPECT_EQ(words_of(c.text), c.words) << c.text;
    }
}

}  // namespace
}  // namespace rich_text::detail
