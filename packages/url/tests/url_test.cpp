// The parser against expectations captured from an independent implementation (tools/url/), plus
// the cases whose answers follow from the record's own invariants.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <support/utf8.hpp>

#include "url/form_urlencoded.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

// Private parts with answers of their own to check.
#include "idna.hpp"
#include "punycode.hpp"
#include "support/path_text.hpp"

namespace {

// Reads a captured JSON file from the test data directory. ADD_FAILURE marks the test as failed
// but does not leave the function, which an ASSERT could not do here because a value is returned;
// callers therefore check the document's shape themselves where they need it.
rapidjson::Document load(const std::string& name) {
    std::ifstream file(support::utf8_path(std::string(URL_TEST_DATA_DIR) + "/" + name), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    rapidjson::Document doc;
    doc.Parse(text.str().c_str(), text.str().size());
    if (doc.HasParseError()) {
        ADD_FAILURE() << "cannot read " << name;
    }
    return doc;
}

// Passes the length along, so a string with a NUL inside survives whole. The value must be a JSON
// string.
std::string str(const rapidjson::Value& v) {
    return std::string(v.GetString(), v.GetStringLength());
}

TEST(UrlParse, MatchesCapturedExpectations) {
    const auto doc = load("url_parse.json");
    ASSERT_TRUE(doc.IsArray());
    // Keeps a truncated or nearly empty capture from passing because the loop had little to check.
    ASSERT_GT(doc.Size(), 100u);
    for (const auto& c : doc.GetArray()) {
        const std::string input = str(c["input"]);
        std::optional<url::Url> parsed;
        std::string label = "input " + input;
        if (c["base"].IsNull()) {
            parsed = url::Url::parse(input);
        } else {
            // The temporary string lives until the end of this statement, so the view stays valid
            // for the whole parse.
            parsed = url::Url::parse(input, std::string_view(str(c["base"])));
            label += " base " + str(c["base"]);
        }
        SCOPED_TRACE(label);
        const auto& want = c["result"];
        if (want.IsNull()) {
            // The message is evaluated only when the expectation fails, that is, when parsed holds
            // a value, so href() is not reached on an empty optional.
            EXPECT_FALSE(parsed.has_value()) << "parsed as " << parsed->href();
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->href(), str(want["href"]));
        EXPECT_EQ(parsed->origin(), str(want["origin"]));
        EXPECT_EQ(parsed->protocol(), str(want["protocol"]));
        EXPECT_EQ(parsed->username(), str(want["username"]));
        EXPECT_EQ(parsed->password(), str(want["password"]));
        EXPECT_EQ(parsed->host_text(), str(want["host"]));
        EXPECT_EQ(parsed->hostname(), str(want["hostname"]));
        EXPECT_EQ(parsed->port_text(), str(want["port"]));
        EXPECT_EQ(parsed->pathname(), str(want["pathname"]));
        // Absent and empty queries both read as "" here; the href comparison above is what tells
        // them apart. The same goes for hash.
        EXPECT_EQ(parsed->search(), str(want["search"]));
        EXPECT_EQ(parsed->hash(), str(want["hash"]));

        // A serialisation parses back to the same record.
        const auto again = url::Url::parse(parsed->href());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->href(), parsed->href());
    }
}

// Each case parses a URL, applies one setter and compares the whole href, so a change to some
// other component shows up too, as does a refused value that altered the record.
TEST(UrlSetters, MatchCapturedExpectations) {
    const auto doc = load("url_setters.json");
    ASSERT_TRUE(doc.IsArray());
    for (const auto& c : doc.GetArray()) {
        const std::string setter = str(c["setter"]);
        const std::string value = str(c["value"]);
        SCOPED_TRACE(str(c["href"]) + " ." + setter + " = " + value);
        auto parsed = url::Url::parse(str(c["href"]));
        ASSERT_TRUE(parsed.has_value());
        if (setter == "protocol") {
            parsed->set_protocol(value);
        } else if (setter == "search") {
            parsed->set_search(value);
        } else if (setter == "hash") {
            parsed->set_hash(value);
        } else {
            // Leaves the test at once, so a capture with a setter this chain lacks cannot pass
            // unnoticed.
            FAIL() << "unknown setter";
        }
        EXPECT_EQ(parsed->href(), str(c["result"]));
    }
}

TEST(FormUrlencoded, MatchesCapturedExpectations) {
    const auto doc = load("form_urlencoded.json");
    for (const auto& c : doc["parse"].GetArray()) {
        SCOPED_TRACE(str(c["input"]));
        const auto pairs = url::parse_form_urlencoded(str(c["input"]));
        // Must be fatal: the loop below indexes both lists with the same i.
        ASSERT_EQ(pairs.size(), c["pairs"].Size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            EXPECT_EQ(pairs[i].first, str(c["pairs"][static_cast<rapidjson::SizeType>(i)][0]));
            EXPECT_EQ(pairs[i].second, str(c["pairs"][static_cast<rapidjson::SizeType>(i)][1]));
        }
    }
    for (const auto& c : doc["serialize"].GetArray()) {
        std::vector<url::FormPair> pairs;
        for (const auto& p : c["pairs"].GetArray()) {
            pairs.emplace_back(str(p[0]), str(p[1]));
        }
        const std::string encoded = url::serialize_form_urlencoded(pairs);
        EXPECT_EQ(encoded, str(c["result"]));
        // Compares vectors, so the order of the pairs and repeated names must survive the round
        // trip as well.
        EXPECT_EQ(url::parse_form_urlencoded(encoded), pairs) << "round trip of " << encoded;
    }
}

// Each broken sequence becomes one U+FFFD, escaped as %EF%BF%BD. The lone C3 does not swallow the
// '#' after it, which still starts the fragment, and the cut-off E2 82 gives one replacement, not
// two. The literal is split because "\xFFb" would read as a single longer hex escape.
TEST(UrlParse, InvalidUtf8InInputReadsAsReplacement) {
    const auto parsed = url::Url::parse(
        "http://h/a\xFF"
        "b?\xC3#\xE2\x82");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->href(), "http://h/a%EF%BF%BDb?%EF%BF%BD#%EF%BF%BD");
}

TEST(UrlParse, RecordPartsOfSpecialAndOpaqueUrls) {
    const auto web = url::Url::parse("https://[::1]:8443/a/b?q");
    ASSERT_TRUE(web.has_value());
    ASSERT_TRUE(web->host().has_value());
    EXPECT_EQ(web->host()->kind, url::Host::Kind::Ipv6);
    // The address is held as numbers, and "::1" is zero but for its last piece, at index 7.
    EXPECT_EQ(web->host()->ipv6[7], 1);
    EXPECT_EQ(web->port(), 8443);
    EXPECT_EQ(web->path_segments(), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(web->has_opaque_path());

    // No '/' follows the scheme, so the rest is one opaque string and there is no host, not even
    // an empty one.
    const auto opaque = url::Url::parse("mailto:x@y");
    ASSERT_TRUE(opaque.has_value());
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_FALSE(opaque->host().has_value());
    EXPECT_EQ(opaque->pathname(), "x@y");

    // The scheme is not in the special table, so its host is kept as opaque text instead of being
    // treated as a domain.
    const auto app = url::Url::parse("korvane://OPEN/");
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->host()->kind, url::Host::Kind::Opaque);
    EXPECT_EQ(app->hostname(), "OPEN");  // opaque hosts keep their case
}

TEST(UrlParse, StandardAnswersWhereTheCapturedReferenceDiffers) {
    // The reference in data/ departs from the standard on these; they stay out of the capture.
    struct Case {
        const char* input;
        const char* base;  // nullptr: parsed alone
        const char* href;  // nullptr: refused
    };
    const Case cases[] = {
        // ".." at the end leaves an empty last segment, with or without a segment before it.
        {"sc://h/..", nullptr, "sc://h/"},
        {"sc://h/a/..", nullptr, "sc://h/"},
        {"sc:/..", nullptr, "sc:/"},
        // Against a base with an opaque path only a lone fragment resolves.
        {"x#y", "sc:opaque", nullptr},
        {"#y", "sc:opaque", "sc:opaque#y"},
        // UTS #46 with CheckBidi: in a domain with a right-to-left label, a label that starts
        // left-to-right (or with a digit) may not hold a right-to-left letter.
        {"http://a\xD7\x90/", nullptr, nullptr},
        {"http://1.\xD7\x90/", nullptr, nullptr},
        {"http://\xD7\x90\xD7\x91.example/", nullptr, "http://xn--4dbc.example/"},
        // A punycode label that decodes to ASCII alone is not a valid label.
        {"http://xn--xn--/", nullptr, nullptr},
        {"http://xn--1-/", nullptr, nullptr},
    };
    // So is one too long for ICU to decode.
    EXPECT_FALSE(url::Url::parse("http://xn--" + std::string(2100, 'a') + "-/").has_value());
    for (const auto& c : cases) {
        // A null base must take the one-argument call, since building a string_view from a null
        // pointer is undefined.
        const auto parsed =
            c.base ? url::Url::parse(c.input, std::string_view(c.base)) : url::Url::parse(c.input);
        if (c.href == nullptr) {
            EXPECT_FALSE(parsed.has_value()) << c.input << " parsed as " << parsed->href();
        } else {
            ASSERT_TRUE(parsed.has_value()) << c.input;
            EXPECT_EQ(parsed->href(), c.href) << c.input;
        }
    }
}

// Checks for each refusal the error value, its exact wording and that the overload returning an
// optional refuses the same input.
TEST(UrlParse, SaysWhyATextIsNotAUrl) {
    using url::ParseError;
    struct Case {
        const char* input;
        const char* base;  // nullptr: parsed alone
        ParseError why;
        std::string_view words;
    };
    const Case cases[] = {
        {"native-releases/", nullptr, ParseError::RelativeWithoutBase, "relative URL without a base"},
        {"x", "sc:opaque", ParseError::RelativeToOpaqueBase,
         "relative URL against a base with an opaque path"},
        {"https://user@/x", nullptr, ParseError::CredentialsWithoutHost, "credentials without a host"},
        {"https://?x", nullptr, ParseError::HostMissing, "empty host"},
        {"https://:443/", nullptr, ParseError::HostMissing, "empty host"},
        {"https://h:44x/", nullptr, ParseError::InvalidPort, "invalid port"},
        {"https://h:65536/", nullptr, ParseError::PortOutOfRange, "port out of range"},
        {"sc://a<b/", nullptr, ParseError::ForbiddenHostCodePoint, "forbidden code point in host"},
        {"https://a%3Cb/", nullptr, ParseError::ForbiddenDomainCodePoint, "forbidden code point in domain"},
        {"https://xn--a/", nullptr, ParseError::InvalidDomain, "invalid domain"},
        {"https://1.2.3.256/", nullptr, ParseError::InvalidIpv4, "invalid IPv4 address"},
        {"https://[1::2::3]/", nullptr, ParseError::InvalidIpv6, "invalid IPv6 address"},
        {"https://[::1/", nullptr, ParseError::InvalidIpv6, "invalid IPv6 address"},
    };
    for (const auto& c : cases) {
        std::optional<url::Url> base;
        if (c.base) {
            base = url::Url::parse(c.base);
        }
        // Turns the optional into the pointer the parser takes. A base that failed to parse would
        // arrive as null, as if the row had none.
        const auto parsed = url::Url::parse_with_reason(c.input, base ? &*base : nullptr);
        ASSERT_FALSE(parsed.has_value()) << c.input << " parsed as " << parsed->href();
        EXPECT_EQ(parsed.error(), c.why) << c.input;
        EXPECT_EQ(url::describe(parsed.error()), c.words) << c.input;
        EXPECT_FALSE(url::Url::parse(c.input, base ? &*base : nullptr).has_value()) << c.input;
    }
    // The success side of the same call: the result holds a Url and no error.
    EXPECT_EQ(url::Url::parse_with_reason("https://h/x")->href(), "https://h/x");
}

TEST(Punycode, ConvertsLabelsAsIcuDoesWithinItsLimits) {
    // ICU encodes labels of up to 1,000 code points and decodes up to 2,000 characters itself;
    // beyond that our own coder takes over, so the two must agree on every label ICU still takes.
    EXPECT_EQ(url::punycode_encode("b\xC3\xBC"
                                   "cher"),
              "bcher-kva");
    // The digits k, v, a are 10, 21 and 0, which add up to 10 + 21 * 35 = 745. With six places,
    // 745 / 6 = 124 raises the code point from 128 to 252, U+00FC, and the remainder 1 puts it
    // right after the 'b'.
    EXPECT_EQ(url::punycode_decode("bcher-kva"),
              "b\xC3\xBC"
              "cher");
    // In order: '!' is no digit; a '-' at the very start is read as a digit and refused; the
    // eighth '9', worth 35 * 122,500,000, would overflow 32 bits; and the bytes after the complete
    // "kva" are not digits.
    for (const char* bad : {"bcher-kv!", "-abc", "99999999999", "bcher-kva\xC3\xA9"}) {
        EXPECT_EQ(url::punycode_decode(bad), std::nullopt) << bad;
    }
    // The code points must be ones that domain_to_ascii leaves unmapped, since the result is
    // compared with the label as built. They span UTF-8 lengths of one to four bytes, and with so
    // few of them long labels repeat the same ones, which tests the encoder's runs of equal code
    // points.
    const char32_t alphabet[] = {U'a',      U'z',          U'0',      U'-',      U'\u00E9',
                                 U'\u00DF', U'\u03C0',     U'\u0436', U'\u4E2D', U'\u6587',
                                 U'\u2615', U'\U0001F600', U'\u00FC', U'\u0101'};
    // The fixed seed, and '%' in place of a library distribution, give the same labels on every
    // run and platform.
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string label;
        // The first 250 rounds stay at 40 code points or fewer, the last 50 go up to 990. With the
        // two 'q's added below that is at most 992, still within the 1,000 that ICU encodes
        // itself.
        const std::size_t size = 1 + random() % (round < 250 ? 40 : 990);
        for (std::size_t i = 0; i < size; ++i) {
            support::append_utf8(label, alphabet[random() % std::size(alphabet)]);
        }
        // Hyphens at the ends or in the third and fourth places are legal in URLs but keep the
        // label from being a plain one; a leading digit is fine.
        label = "q" + label + "q";
        const auto expected = url::domain_to_ascii(label);
        ASSERT_TRUE(expected.has_value()) << label;
        // A label that drew only ASCII comes back without the prefix and has no punycode to
        // compare.
        if (expected->starts_with("xn--")) {
            // The coder works without the "xn--" prefix, so it is added here and cut off with
            // substr(4) below.
            EXPECT_EQ("xn--" + url::punycode_encode(label).value(), *expected) << label;
            EXPECT_EQ(url::punycode_decode(std::string_view(*expected).substr(4)), label);
        }
    }
}

TEST(PercentDecode, DecodesOnlyWellFormedEscapes) {
    // Hex digits of either case decode. "%zz" and "%4%" have characters that are not hex digits,
    // and the last '%' has nothing after it, so all of these stay as written.
    EXPECT_EQ(url::percent_decode("a%20b%2f%2F%zz%4%"), "a b//%zz%4%");
    // Decoding yields raw bytes, valid UTF-8 or not. The explicit length keeps the NUL, at which
    // the expected string would otherwise end.
    EXPECT_EQ(url::percent_decode("%FF%00"), std::string("\xFF\0", 2));
}

TEST(PercentEncode, SetsNestAsTheyShould) {
    // Every byte a smaller set encodes, the larger sets built on it encode too.
    using S = url::PercentEncodeSet;
    // Each pair is inner set, then outer set. Fragment appears only above C0Control because it
    // holds '`', which Query lacks, while Query holds '#', which Fragment lacks.
    const std::pair<S, S> nested[] = {{S::C0Control, S::Query},    {S::Query, S::SpecialQuery},
                                      {S::Query, S::Path},         {S::Path, S::Userinfo},
                                      {S::Userinfo, S::Component}, {S::Component, S::FormUrlencoded},
                                      {S::C0Control, S::Fragment}};
    for (const auto& [inner, outer] : nested) {
        // An int counter, because an unsigned char would wrap from 255 to 0 and never reach 256.
        for (int b = 0; b < 256; ++b) {
            if (url::in_percent_encode_set(static_cast<unsigned char>(b), inner)) {
                EXPECT_TRUE(url::in_percent_encode_set(static_cast<unsigned char>(b), outer)) << b;
            }
        }
    }
    // The space is in the Path set and '/' is not; the last character is the two bytes C3 A9, both
    // above 0x7E and so escaped in any set.
    EXPECT_EQ(url::percent_encode("a b/é", S::Path), "a%20b/%C3%A9");
    // Form encoding turns the space into '+' and escapes '/', while '*' stays bare.
    EXPECT_EQ(url::form_urlencode("a b/c*"), "a+b%2Fc*");
}

}  // namespace
