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

}  // namespace
}  // namespace rich_text::detail
