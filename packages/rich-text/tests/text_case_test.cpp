/*
 * Table-driven checks of to_upper_case and to_lower_case on UTF-8 text, followed by a Turkish case
 * and a malformed byte.
 */
#include <gtest/gtest.h>

#include <rich_text/text_case.hpp>

namespace rich_text {
namespace {

TEST(TextCase, FullMappingsAndLocales) {
    struct Case {
        std::string in, upper, lower;
    };
    // A literal is split after \x9F because a hex escape would otherwise swallow the following e.
    for (const auto& c : std::vector<Case>{
             {"Hello, World", "HELLO, WORLD", "hello, world"},
             {"stra\xC3\x9F"
              "e",
              "STRASSE",
              "stra\xC3\x9F"
              "e"},  // ß grows to SS
             {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCE\xA3\xCE\x91\xCE\xA3",
              "\xCF\x83\xCE\xB1\xCF\x82"},  // final sigma
             {"", "", ""},
         }) {
        EXPECT_EQ(to_upper_case(c.in), c.upper) << c.in;
        EXPECT_EQ(to_lower_case(c.in), c.lower) << c.in;
    }
    EXPECT_EQ(to_upper_case("i", "tr"), "\xC4\xB0");  // Turkish dotted capital I
    // The invalid byte FF becomes U+FFFD, three bytes in UTF-8.
    EXPECT_EQ(to_upper_case("a\xFF"), "A\xEF\xBF\xBD");
}

}  // namespace
}  // namespace rich_text
