// Reading the release manifest and the installed-version record, and the exact record bytes.
#include <gtest/gtest.h>

#include <string>

#include "korvane_launcher_core/install_folder.hpp"
#include "korvane_launcher_core/manifest.hpp"

using namespace korvane_launcher_core;

namespace {

// Feeds JSON text to read_release_manifest and read_installed_release and checks the values or the
// refusal that come back. Two small builders splice artifact text into a one-target manifest, so a
// test states just the part it changes and can work out error columns from the length of the built
// text. The record tests also pin the bytes format_installed_release writes and read them back, so
// writer and reader must change together.
const std::string sha_a(64, 'a');
// Upper case, so that a reader folding the checksum to lower case would be noticed.
const std::string sha_b(64, 'B');

// The extra text lands directly before the closing brace, so it must bring its own leading comma,
// as in `,"size":12`.
std::string artifact_json(const std::string& extra = "") {
    return R"({"url":"p/game.zip","archive_sha256":")" + sha_a +
           R"(","executable":"game.exe","executable_sha256":")" + sha_b + "\"" + extra + "}";
}

// With an object as artifact the text ends in three closing braces: the artifact's, the artifacts
// map's and the manifest's. Column sums below subtract them.
std::string manifest_json(const std::string& artifact) {
    return R"({"schema_version":1,"version":"1.0.0","artifacts":{"x86_64-pc-windows-msvc":)" + artifact +
           "}}";
}

}  // namespace

// Unknown keys are skipped both in the manifest and inside an artifact, nested values included,
// and white space after the last brace is allowed.
TEST(ReleaseManifest, ReadsObjectFormSkippingUnknownKeys) {
    auto manifest = read_release_manifest(
        R"({"notes":{"a":[1,{"b":null}]},"schema_version":1,"version":"1.0.0","x":"y",)"
        R"("artifacts":{"t1":)" +
        artifact_json(R"(,"size":12,"other":[true])") + R"(,"t2":)" + artifact_json() + "}}\n\t ");
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_EQ(manifest->schema_version, 1u);
    EXPECT_EQ(manifest->version, "1.0.0");
    ASSERT_EQ(manifest->artifacts.size(), 2u);
    EXPECT_EQ(manifest->artifacts.at("t1").size, 12u);
    EXPECT_EQ(manifest->artifacts.at("t1").executable_sha256, sha_b);  // case kept
    EXPECT_EQ(manifest->artifacts.at("t2").size, std::nullopt);
    EXPECT_EQ(manifest->artifacts.at("t2").app_bundle, std::nullopt);
}

TEST(ReleaseManifest, ArrayFormsAndOptionalFields) {
    auto manifest = read_release_manifest(R"([1,"2.0",{}])");
    ASSERT_TRUE(manifest.has_value()) << manifest.error();
    EXPECT_TRUE(manifest->artifacts.empty());

    // An artifact in array form lists url, archive_sha256, executable, executable_sha256, size,
    // app_bundle. The sixth may be left off, but size must be present, if only as null: four
    // elements are refused in the case table below.
    auto five = read_release_manifest(R"([1,"2.0",{"t":["u","a","e","x",null]}])");
    ASSERT_TRUE(five.has_value()) << five.error();
    EXPECT_EQ(five->artifacts.at("t"), (Artifact{"u", "a", "e", "x", std::nullopt, std::nullopt}));

    // A size of 0 is readable here; validate_artifact is what refuses it.
    auto six = read_release_manifest(R"([1,"2.0",{"t":["u","a","e","x",0,"G.app"]}])");
    ASSERT_TRUE(six.has_value()) << six.error();
    EXPECT_EQ(six->artifacts.at("t"), (Artifact{"u", "a", "e", "x", 0, "G.app"}));

    auto nulls = read_release_manifest(manifest_json(artifact_json(R"(,"size":null,"app_bundle":null)")));
    ASSERT_TRUE(nulls.has_value()) << nulls.error();
    EXPECT_EQ(nulls->artifacts.begin()->second.size, std::nullopt);

    // Targets are map keys, so a repeated one replaces the earlier entry, whereas a repeated field
    // name such as `version` is an error.
    auto last_wins =
        read_release_manifest(R"([1,"v",{"t":["first","a","e","x",null],"t":["second","a","e","x",null]}])");
    ASSERT_TRUE(last_wins.has_value()) << last_wins.error();
    EXPECT_EQ(last_wins->artifacts.at("t").url, "second");

    // The largest 64-bit value, 2^64 - 1; one more is refused below as not a u64.
    auto big_size = read_release_manifest(manifest_json(artifact_json(R"(,"size":18446744073709551615)")));
    ASSERT_TRUE(big_size.has_value()) << big_size.error();
    EXPECT_EQ(big_size->artifacts.begin()->second.size, 18446744073709551615u);
}

TEST(ReleaseManifest, RefusalsNameTheProblemAndPosition) {
    struct Case {
        std::string body;
        std::string error;
    };
    // A missing field is reported at the closing brace of its object, a duplicate at the colon
    // after the second name, a number out of range at its last digit. The first body is 30
    // characters long and ends in that brace, hence column 30. Columns start again at 1 after a
    // line break, and names match by exact case, so `Version` leaves `version` missing.
    const Case cases[] = {
        {R"({"version":"1","artifacts":{}})", "missing field `schema_version` at line 1 column 30"},
        {"{\"schema_version\":1,\n\"artifacts\":{}}", "missing field `version` at line 2 column 15"},
        {R"({"schema_version":1,"version":"1","version":"1","artifacts":{}})",
         "duplicate field `version` at line 1 column 44"},
        {R"({"Version":"1","schema_version":1,"artifacts":{}})",
         "missing field `version` at line 1 column 49"},
        {R"({"schema_version":4294967296,"version":"1","artifacts":{}})",
         "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
        {R"({"schema_version":-1,"version":"1","artifacts":{}})",
         "invalid value: integer `-1`, expected u32 at line 1 column 20"},
        {R"({"schema_version":1.5,"version":"1","artifacts":{}})",
         "invalid type: floating point `1.5`, expected u32 at line 1 column 21"},
        {R"({"schema_version":"1","version":"1","artifacts":{}})",
         "invalid type: string \"1\", expected u32 at line 1 column 21"},
        {R"({"schema_version":1,"version":2,"artifacts":{}})",
         "invalid type: integer `2`, expected a string at line 1 column 31"},
        {R"({"schema_version":1,"version":"1","artifacts":[]})",
         "invalid type: sequence, expected a map at line 1 column 47"},
        {R"("manifest")",
         "invalid type: string \"manifest\", expected struct ReleaseManifest at line 1 column 10"},
        {R"([1,"v"])",
         "invalid length 2, expected struct ReleaseManifest with 3 elements at line 1 column 7"},
        {R"([1,"v",{"t":["u","a","e","x"]}])",
         "invalid length 4, expected struct Artifact with 6 elements at line 1 column 29"},
        // Columns counted back from the end: the artifact's "}" and the manifest's two closers follow.
        {manifest_json(R"({"url":"u","archive_sha256":"a","executable":"e"})"),
         "missing field `executable_sha256` at line 1 column " +
             std::to_string(manifest_json(R"({"url":"u","archive_sha256":"a","executable":"e"})").size() -
                            2)},
        {manifest_json(artifact_json(R"(,"size":1,"size":2)")),
         "duplicate field `size` at line 1 column " +
             std::to_string(manifest_json(artifact_json()).size() + 10 - 3 + 7)},
        {manifest_json(artifact_json(R"(,"app_bundle":null,"app_bundle":null)")),
         "duplicate field `app_bundle` at line 1 column " +
             std::to_string(manifest_json(artifact_json()).size() + 19 - 3 + 13)},
        {manifest_json(artifact_json(R"(,"size":18446744073709551616)")),
         "invalid value: integer `18446744073709551616`, expected u64 at line 1 column " +
             std::to_string(manifest_json(artifact_json()).size() + 28 - 3)},
        {R"({"schema_version":1,"version":"1","artifacts":{}} x)", "trailing characters at line 1 column 51"},
        {R"({"schema_version":1,"version":"1","artifacts":{},})", "trailing comma at line 1 column 50"},
        {"", "EOF while parsing a value at line 1 column 0"},
    };
    for (const Case& c : cases) {
        auto manifest = read_release_manifest(c.body);
        ASSERT_FALSE(manifest.has_value()) << c.body;
        EXPECT_EQ(manifest.error(), c.error) << c.body;
    }
}

TEST(ReleaseManifest, NestingLimitAppliesToSkippedValues) {
    // The manifest's own object is one level and depth - 1 arrays make up the rest: nested(127)
    // opens 126 brackets inside it and passes, nested(128) opens 127 and is refused, though `x` is
    // an unknown key.
    auto nested = [](int depth) {
        return R"({"schema_version":1,"version":"1","artifacts":{},"x":)" + std::string(depth - 1, '[') +
               std::string(depth - 1, ']') + "}";
    };
    EXPECT_TRUE(read_release_manifest(nested(127)).has_value());
    auto too_deep = read_release_manifest(nested(128));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_TRUE(too_deep.error().starts_with("recursion limit exceeded")) << too_deep.error();
}

TEST(InstalledRecord, FormatsExactBytesAndReadsThemBack) {
    InstalledRelease record{
        "1.0", "x86_64-pc-windows-msvc", "https://h/r", sha_a, "bin\\game \"x\".exe", sha_a, std::nullopt};
    record.executable += '\x01';
    const std::string expected =
        "{\n  \"version\": \"1.0\",\n  \"target\": \"x86_64-pc-windows-msvc\",\n"
        "  \"release_url\": \"https://h/r\",\n  \"archive_sha256\": \"" +
        sha_a +
        "\",\n  \"executable\": \"bin\\\\game \\\"x\\\".exe\\u0001\",\n"
        "  \"executable_sha256\": \"" +
        sha_a + "\",\n  \"app_bundle\": null\n}";
    // The comparison covers field order, two-space indent, the explicit null and the absence of a
    // final line break.
    EXPECT_EQ(format_installed_release(record), expected);
    EXPECT_EQ(read_installed_release(expected).value(), record);
    record.app_bundle = "G.app";
    EXPECT_EQ(read_installed_release(format_installed_release(record)).value(), record);
}

TEST(InstalledRecord, ReadingRules) {
    // release_url and app_bundle are absent. A missing release_url reads as empty text, while an
    // explicit null for it is refused below.
    const std::string base =
        R"("version":"1","target":"t","archive_sha256":"a","executable":"e","executable_sha256":"x")";
    auto without_url = read_installed_release("{" + base + "}");
    ASSERT_TRUE(without_url.has_value());
    EXPECT_EQ(without_url->release_url, "");
    EXPECT_TRUE(read_installed_release("{" + base + R"(,"extra":{"a":1}})").has_value());
    // In array form release_url keeps its fixed third place; six elements are enough and a seventh
    // is the app bundle, while five are refused.
    EXPECT_TRUE(read_installed_release(R"(["1","t","u","a","e","x"])").has_value());
    EXPECT_EQ(read_installed_release(R"(["1","t","u","a","e","x","B.app"])")->app_bundle, "B.app");
    const std::string invalid[] = {
        "{" + base + R"(,"version":"1"})",
        "{" + base + R"(,"release_url":null})",
        R"({"version":1,"target":"t","archive_sha256":"a","executable":"e","executable_sha256":"x"})",
        "{" + base + ",}",
        "{" + base + "}x",
        R"(["1","t","u","a","e"])",
    };
    for (const std::string& text : invalid) {
        EXPECT_FALSE(read_installed_release(text).has_value()) << text;
    }
}
