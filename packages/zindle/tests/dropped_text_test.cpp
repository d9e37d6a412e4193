// Text that other programs hand over: clipboard encodings and the file lists of drops.
#include <gtest/gtest.h>

#include "native/x11/uri_list.hpp"
#include "text_codec.hpp"

namespace {

using zindle::latin1_to_utf8;
using zindle::local_paths_from_uri_list;
using zindle::utf8_to_latin1;
using Paths = std::vector<std::filesystem::path>;

TEST(ClipboardEncodings, Latin1AndUtf8ConvertBothWaysAndMalformedBytesAreReplaced) {
    EXPECT_EQ(latin1_to_utf8("caf\xE9 \xFF\x7F"), "caf\xC3\xA9 \xC3\xBF\x7F");
    EXPECT_EQ(utf8_to_latin1("caf\xC3\xA9 \xC3\xBF"), "caf\xE9 \xFF");
    // Characters past Latin-1, one '?' each, whatever their encoded length.
    EXPECT_EQ(utf8_to_latin1("\xE2\x82\xAC|\xF0\x9F\x98\x80"), "?|?");
    EXPECT_EQ(utf8_to_latin1("a\xFF"), "a?");  // a malformed byte is no character either
}

TEST(UriList, LocalFileUrisBecomeDecodedPaths) {
    const std::string list =
        "# dragged from a file manager\r\n"
        "file:///home/ana/My%20Notes.txt\r\n"
        "file://localhost/tmp/a\r\n"
        "FILE://thishost/srv/%C3%A9t%C3%A9\r\n"
        "file:/var/one-slash\r\n"
        "  file:///padded  \n"  // bare line feeds and stray blanks from careless senders
        "file://localhost/a/./b/../c\r\n"
        "file:///with%2Fslash%3Fquery?ignored#too\r\n";
    EXPECT_EQ(local_paths_from_uri_list(list, "thishost"),
              (Paths{"/home/ana/My Notes.txt", "/tmp/a", "/srv/\xC3\xA9t\xC3\xA9", "/var/one-slash",
                     "/padded", "/a/c", "/with/slash?query"}));
}

TEST(UriList, OtherSchemesHostsAndMalformedUrisAreLeftOut) {
    const std::string list =
        "https://example.org/file.txt\r\n"
        "file://otherhost/etc/passwd\r\n"
        "file://[::1]/etc/hosts\r\n"
        "file:///nul%00byte\r\n"  // would cut the path short
        "filex:///not-file\r\n"
        "not a url at all\r\n"
        "file:///bad%2 and %zz\r\n"  // escapes that are none stay as they are
        "file:///kept\r\n";
    EXPECT_EQ(local_paths_from_uri_list(list, "thishost"), (Paths{"/bad%2 and %zz", "/kept"}));
    // Without a known host name only local forms count.
    EXPECT_EQ(local_paths_from_uri_list("file://thishost/x\r\nfile:///y", ""), (Paths{"/y"}));
    EXPECT_TRUE(local_paths_from_uri_list("", "h").empty());
    EXPECT_TRUE(local_paths_from_uri_list("\r\n\r\n#only comments\r\n", "h").empty());
}

}  // namespace
