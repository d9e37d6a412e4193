/*
 * Compares the HTML entity decoder and the text and attribute escapers with exact expected
 * strings, in which characters outside ASCII are spelled out as UTF-8 bytes. One round trip ties
 * escaping and decoding together.
 */
#include <gtest/gtest.h>

#include "decoders/html_entities.hpp"

namespace decoders {
namespace {

TEST(HtmlEntities, DecodesLikeTheTokenizer) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a &amp; b", "a & b"},
        {"&lt;&gt;&quot;", "<>\""},
        {"&copy 2026", "\xc2\xa9 2026"},  // legacy name without ";"
        {"&notin;", "\xe2\x88\x89"},      // longest match wins over "&not"
        {"&notit;",
         "\xc2\xac"
         "it;"},  // "&not" legacy prefix, rest kept
        {"&NotNestedGreaterGreater;", "\xe2\xaa\xa2\xcc\xb8"},
        {"&unknown;", "&unknown;"},
        {"&", "&"},
        {"&#65;&#x42;&#X43", "ABC"},
        {"&#;", "&#;"},
        {"&#x;", "&#x;"},
        {"&#0;", "\xef\xbf\xbd"},
        {"&#x110000;", "\xef\xbf\xbd"},
        {"&#xD800;", "\xef\xbf\xbd"},
        {"&#128;", "\xe2\x82\xac"},  // C1 range maps through windows-1252
        {"&#99999999999999999999;", "\xef\xbf\xbd"},
        {"&amp;amp;", "&amp;"},
    };
    for (const auto& c : cases) {
        // Decoding is a single pass: "&amp;amp;" must give "&amp;", not "&". The input is printed
        // on failure to tell the cases apart.
        EXPECT_EQ(decode_html_entities(c.in), c.out) << c.in;
    }
}

TEST(HtmlEntities, EscapesTextAndAttributes) {
    EXPECT_EQ(escape_html_text("a<b>&c\xc2\xa0\"'"), "a&lt;b&gt;&amp;c&nbsp;\"'");
    // Attribute escaping keeps < and > but turns the double quote into an entity, the reverse of
    // the text form above.
    EXPECT_EQ(escape_html_attribute("a<b>&\"\xc2\xa0"), "a<b>&amp;&quot;&nbsp;");
    EXPECT_EQ(decode_html_entities(escape_html_text("x < y & z")), "x < y & z");
}

}  // namespace
}  // namespace decoders
