/*
 * Finds character, grapheme, word and hard-line boundaries in UTF-8 text, as byte offsets. The
 * grapheme and word searches go through with_breaks, which opens an ICU iterator over the text for
 * one call and closes it afterwards. When ICU reports an error the callback does not run, so the
 * default its caller set beforehand stands. The word moves scan the list that word_segments
 * builds, while the hard-line functions look for line feeds alone.
 */
#include "text_boundaries.hpp"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace rich_text::detail {

namespace {

struct UBrkDeleter {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
struct UTextDeleter {
    void operator()(UText* t) const { utext_close(t); }
};

// Runs f(iterator) over a break iterator of the given kind on the text.
template <class F>
void with_breaks(UBreakIteratorType type, std::string_view text, F f) {
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UText, UTextDeleter> ut(
        utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &err));
    std::unique_ptr<UBreakIterator, UBrkDeleter> bi(ubrk_open(type, "", nullptr, 0, &err));
    // ICU calls do nothing when handed an error already set, so this one check covers both opens.
    if (U_FAILURE(err)) {
        return;
    }
    ubrk_setUText(bi.get(), ut.get(), &err);
    if (U_SUCCESS(err)) {
        f(bi.get());
    }
}

}  // namespace

std::string sanitize_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t n = std::int32_t(text.size());
    for (std::int32_t i = 0; i < n;) {
        std::int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past the sequence it read and makes c negative when that is ill-formed,
        // so start to i spans exactly one character.
        U8_NEXT(bytes, i, n, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(std::size_t(start), std::size_t(i - start)));
        }
    }
    return out;
}

std::size_t floor_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return text.size();
    }
    // Continuation bytes look like 10xxxxxx: in C3 A9, offset 1 steps back to 0.
    while (offset > 0 && (std::uint8_t(text[offset]) & 0xC0) == 0x80) {
        --offset;
    }
    return offset;
}

std::size_t next_grapheme(std::string_view text, std::size_t offset) {
    std::size_t out = text.size();
    if (offset >= text.size()) {
        return out;
    }
    with_breaks(UBRK_CHARACTER, text, [&](UBreakIterator* bi) {
        std::int32_t b = ubrk_following(bi, std::int32_t(offset));
        out = b == UBRK_DONE ? text.size() : std::size_t(b);
    });
    return out;
}

std::size_t previous_grapheme(std::string_view text, std::size_t offset) {
    std::size_t out = 0;
    if (offset == 0) {
        return 0;
    }
    with_breaks(UBRK_CHARACTER, text, [&](UBreakIterator* bi) {
        std::int32_t b = ubrk_preceding(bi, std::int32_t(std::min(offset, text.size())));
        out = b == UBRK_DONE ? 0 : std::size_t(b);
    });
    return out;
}

std::vector<WordSegment> word_segments(std::string_view text) {
    std::vector<WordSegment> out;
    with_breaks(UBRK_WORD, text, [&](UBreakIterator* bi) {
        std::int32_t prev = ubrk_first(bi);
        for (std::int32_t b = ubrk_next(bi); b != UBRK_DONE; b = ubrk_next(bi)) {
            // The rule status belongs to the boundary just reached and describes the segment that
            // ends there.
            out.push_back(
                {std::size_t(prev), std::size_t(b), ubrk_getRuleStatus(bi) >= UBRK_WORD_NONE_LIMIT});
            prev = b;
        }
    });
    return out;
}

std::size_t word_start_before(std::string_view text, std::size_t offset) {
    std::size_t out = 0;
    for (const auto& s : word_segments(text)) {
        if (s.start >= offset) {
            break;
        }
        if (s.is_word) {
            out = s.start;
        }
    }
    return out;
}

std::size_t word_end_after(std::string_view text, std::size_t offset) {
    for (const auto& s : word_segments(text)) {
        // A word that ends exactly at the offset is passed over: in "ab cd", offset 2 gives 5.
        if (s.end > offset && s.is_word) {
            return s.end;
        }
    }
    return text.size();
}

std::size_t hard_line_start(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    // A line feed at the offset itself ends this line, so the search starts one byte earlier: in
    // "a\nb", offset 1 gives 0 and offset 2 gives 2. Offset 0 is split off because the subtraction
    // would wrap.
    std::size_t nl = offset == 0 ? std::string_view::npos : text.rfind('\n', offset - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

std::size_t hard_line_end(std::string_view text, std::size_t offset) {
    std::size_t nl = text.find('\n', std::min(offset, text.size()));
    return nl == std::string_view::npos ? text.size() : nl;
}

}  // namespace rich_text::detail
