// Character, word and hard-line boundaries of UTF-8 text, for caret movement and deletion.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rich_text::detail {

// Ill-formed sequences become U+FFFD, so everything downstream sees well-formed text.
std::string sanitize_utf8(std::string_view text);
// The largest character boundary at or before the offset.
std::size_t floor_boundary(std::string_view text, std::size_t offset);

std::size_t next_grapheme(std::string_view text, std::size_t offset);
std::size_t previous_grapheme(std::string_view text, std::size_t offset);

struct WordSegment {
    std::size_t start = 0;
    std::size_t end = 0;
    bool is_word = false;  // letters, numbers, ideographs; not spaces or punctuation
};
std::vector<WordSegment> word_segments(std::string_view text);
// Start of the word before the offset, skipping spaces and punctuation; 0 when none.
std::size_t word_start_before(std::string_view text, std::size_t offset);
// End of the word after the offset, skipping spaces and punctuation; the text end when none.
std::size_t word_end_after(std::string_view text, std::size_t offset);

std::size_t hard_line_start(std::string_view text, std::size_t offset);
std::size_t hard_line_end(std::string_view text, std::size_t offset);

}  // namespace rich_text::detail
