// Which links each release channel accepts, and the exact text handed to the game.
#include <gtest/gtest.h>

#include <string>

#include "korvane_launcher_core/link.hpp"
#include "korvane_launcher_core/release_settings.hpp"

namespace korvane_launcher_core {
namespace {

// Checks link normalization with a table: each input runs once per release channel, and the text
// that comes back is compared with that channel's column, a refusal being folded into an empty
// string first. Hosts come from the release settings, so the https rows follow whatever those
// settings name. A second test covers the switch that turns links off, using links the table shows
// to be accepted.
const std::string web = std::string(release_settings::production_web_host);
const std::string domain = std::string(release_settings::product_domain);
const std::string stage = std::string(release_settings::staging_web_host);

// Rows fill these fields by position and all four are strings, so two swapped columns still
// compile; keep the order input, production, staging, custom.
struct Case {
    std::string input;
    // Expected results under Production, Staging and Custom; "" stands for a refusal.
    std::string production;
    std::string staging;
    // In the table this equals whichever of the other two columns is not empty, and is empty when
    // both are: Custom takes production and staging links alike.
    std::string custom;
};

// Lets refusals sit in the table as plain strings. An accepted but empty result would look the
// same as a refusal here.
std::string or_refused(const std::optional<std::string>& result) {
    return result.value_or("");
}

TEST(NormalizeLink, ChannelAdmissionAndCanonicalForms) {
    const std::string abc = "korvane://open/?stream=abc";
    // An id is percent-decoded, trimmed and then encoded again as a query value: "a%20b" becomes
    // "a b" and leaves as "a+b", the slash in "a/b" leaves as "%2F", and "~" as "%7E". Unicode
    // spaces are trimmed too, so "%E2%80%83x%C2%A0" leaves just "x". A staging app link has its
    // scheme rewritten to "korvane" even when it carries no id.
    const Case cases[] = {
        // stream ids in the path
        {"https://" + web + "/stream/abc", abc, "", abc},
        {"https://" + web + "/streams/abc/", abc, "", abc},
        {"https://" + domain + "/stream/abc", abc, "", abc},
        {"https://" + web + "/stream/a%20b", "korvane://open/?stream=a+b", "", "korvane://open/?stream=a+b"},
        {"https://" + web + "/stream/a/b", "korvane://open/?stream=a%2Fb", "",
         "korvane://open/?stream=a%2Fb"},
        {"https://" + web + "/stream/%E2%80%83x%C2%A0", "korvane://open/?stream=x", "",
         "korvane://open/?stream=x"},
        {"https://" + web + "/stream/%C3%A9*-._~", "korvane://open/?stream=%C3%A9*-._%7E", "",
         "korvane://open/?stream=%C3%A9*-._%7E"},
        // no id: returned exactly as it came
        {"https://" + web + "/stream/%20%20", "https://" + web + "/stream/%20%20", "",
         "https://" + web + "/stream/%20%20"},
        {"https://" + web + "/stream/%FF", "https://" + web + "/stream/%FF", "",
         "https://" + web + "/stream/%FF"},
        {"https://" + web + "/stream", "https://" + web + "/stream", "", "https://" + web + "/stream"},
        {"https://" + web + "/Stream/abc", "https://" + web + "/Stream/abc", "",
         "https://" + web + "/Stream/abc"},
        {"https://" + web + "/watch?stream=abc", "https://" + web + "/watch?stream=abc", "",
         "https://" + web + "/watch?stream=abc"},
        // stream ids in the query, read only when the path is empty
        {"https://" + web + "/?stream=abc", abc, "", abc},
        {"https://" + web + "?stream=abc&x=1", abc, "", abc},
        {"https://" + web + "/?stream=&stream=+&stream=x", "korvane://open/?stream=x", "",
         "korvane://open/?stream=x"},
        {"https://" + web + "//?stream=a+b", "korvane://open/?stream=a+b", "", "korvane://open/?stream=a+b"},
        // the parser lower-cases the scheme and web host; ports play no part
        {"HTTPS://" + web + "/stream/abc", abc, "", abc},
        {"https://" + web + ":8443/stream/abc#frag", abc, "", abc},
        {"http://" + web + "/stream/abc", "", "", ""},
        {"https://" + stage + "/stream/abc", "", abc, abc},
        {"https://evil.example/stream/abc", "", "", ""},
        {"https://" + web + ".evil.example/stream/abc", "", "", ""},
        // app links
        {"korvane://open/?stream=abc", abc, "", abc},
        {"korvane://open/somewhere", "korvane://open/somewhere", "", "korvane://open/somewhere"},
        {"korvane://open", "korvane://open", "", "korvane://open"},
        {"korvane://open/stream/x%2Fy", "korvane://open/?stream=x%2Fy", "", "korvane://open/?stream=x%2Fy"},
        {"korvane-staging://open/", "", "korvane://open/", "korvane://open/"},
        {"korvane-staging://open/x?y=1#f", "", "korvane://open/x?y=1#f", "korvane://open/x?y=1#f"},
        {"korvane-staging://open/?stream=abc", "", abc, abc},
        {"korvane://elsewhere/stream/abc", "", "", ""},
        {"korvane://OPEN/", "", "", ""},
        {"korvane:open", "", "", ""},
        {"other://open/", "", "", ""},
        // not links at all
        {"--verbose", "", "", ""},
        {"abc", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        // Every row fails at the same few lines, so the trace tells which input was at fault.
        SCOPED_TRACE(c.input);
        EXPECT_EQ(or_refused(normalize_link(c.input, true, ReleaseChannel::Production)), c.production);
        EXPECT_EQ(or_refused(normalize_link(c.input, true, ReleaseChannel::Staging)), c.staging);
        EXPECT_EQ(or_refused(normalize_link(c.input, true, ReleaseChannel::Custom)), c.custom);
    }
}

// Both links are accepted under these channels in the table above, so only the false flag can
// cause the refusal. Comparing with nullopt directly also keeps an empty string from passing as
// one.
TEST(NormalizeLink, DisabledRefusesEverything) {
    EXPECT_EQ(normalize_link("korvane://open/?stream=abc", false, ReleaseChannel::Custom), std::nullopt);
    EXPECT_EQ(normalize_link("https://" + web + "/stream/abc", false, ReleaseChannel::Production),
              std::nullopt);
}

}  // namespace
}  // namespace korvane_launcher_core
