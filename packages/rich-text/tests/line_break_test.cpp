// Text of ASCII letters, digits and spaces is broken without the full line-break rules: the breaks
// must be the ones the rules give, and any other text must still go to the rules.
#include <gtest/gtest.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <random>
#include <string>
#include <vector>

#include "shaper.hpp"

namespace rich_text::detail {
namespace {

std::vector<std::size_t> rule_breaks(const std::string& text) {
    UErrorCode err = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), std::int64_t(text.size()), &err);
    UBreakIterator* bi = ubrk_open(UBRK_LINE, "", nullptr, 0, &err);
    ubrk_setUText(bi, ut, &err);
    EXPECT_TRUE(U_SUCCESS(err));
    std::vector<std::size_t> out;
    for (std::int32_t b = ubrk_following(bi, 0); b != UBRK_DONE && std::size_t(b) < text.size();
         b = ubrk_next(bi)) {
        out.push_back(std::size_t(b));
    }
    ubrk_close(bi);
    utext_close(ut);
    return out;
}

std::vector<std::size_t> after_spaces(const std::string& text) {
    std::vector<std::size_t> out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i - 1] == ' ' && text[i] != ' ') {
            out.push_back(i);
        }
    }
    return out;
}

TEST(LineBreaks, LettersDigitsAndSpacesBreakOnlyAfterSpaces) {
    std::vector<std::string> texts = {"",         " ",          "word",      "  leading", "trailing  ",
                                      "a  b   c", "Section 12", "v2 3rd x9", "0 1 22 333"};
    std::mt19937 random(16);
    const std::string alphabet = "aZ09 ";
    for (int n = 0; n < 300; ++n) {
        std::string text;
        for (std::size_t len = random() % 24; len > 0; --len) {
            text += alphabet[random() % alphabet.size()];
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        ASSERT_TRUE(breaks_only_after_spaces(text)) << '"' << text << '"';
        EXPECT_EQ(rule_breaks(text), after_spaces(text)) << '"' << text << '"';
    }
}

TEST(LineBreaks, OtherCharactersGoToTheRules) {
    // Each of these breaks where no space stands before, or keeps no break after a space.
    for (const std::string text :
         {"well-known", "a/b", "x!y", "a\nb", "tab\there", "caf\xC3\xA9 bar", "a ( b"}) {
        EXPECT_FALSE(breaks_only_after_spaces(text)) << text;
    }
    EXPECT_NE(rule_breaks("well-known"), after_spaces("well-known"));
    EXPECT_NE(rule_breaks("a ( b"), after_spaces("a ( b"));
}

TEST(LineBreaks, TextWithoutSpacesBreaksBetweenItsWords) {
    // Thai, Lao, Khmer and Burmese put no space between words; only the break data's dictionaries
    // find where a line may break inside such a run.
    struct Case {
        const char* text;
        std::vector<std::size_t> breaks;
    };
    for (const Case& c : std::vector<Case>{
             {"\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35\u0E04\u0E23\u0E31\u0E1A", {18}},
             {"\u0E9E\u0EB2\u0EAA\u0EB2\u0EA5\u0EB2\u0EA7", {12}},
             {"\u179F\u17BD\u179F\u17D2\u178F\u17B8\u1796\u17B7\u1797\u1796\u179B\u17C4\u1780", {18}},
             {"\u1019\u103C\u1014\u103A\u1019\u102C\u1005\u102C", {18}},
         }) {
        EXPECT_FALSE(breaks_only_after_spaces(c.text)) << c.text;
        EXPECT_EQ(rule_breaks(c.text), c.breaks) << c.text;
    }
}

}  // namespace
}  // namespace rich_text::detail
