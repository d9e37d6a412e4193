// The desktop entry for a link scheme and the `xdg-mime` run, with the user's folders pointed at a
// temporary tree and real child processes (a scripted stand-in first on PATH, or the real tool).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/link_scheme.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
  public:
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class LinkScheme : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("link-scheme-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        fs::create_directories(root_ / "home");
        env_.set("XDG_DATA_HOME", (root_ / "data").string());
        env_.set("XDG_CONFIG_HOME", (root_ / "config").string());
        env_.set("HOME", (root_ / "home").string());
    }
    void TearDown() override { fs::remove_all(root_); }

    // A stand-in `xdg-mime` that records its arguments, one a line, and exits with `status`.
    void fake_xdg_mime(int status) {
        const fs::path script = root_ / "bin" / "xdg-mime";
        write_text(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (root_ / "xdg-mime.args").string() +
                               "\"\nexit " + std::to_string(status) + "\n");
        fs::permissions(script, fs::perms::owner_all);
        env_.set("PATH", (root_ / "bin").string() + ":/usr/bin:/bin");
    }

    fs::path entry_path(const std::string& scheme) const {
        return root_ / "data" / "applications" / platform::link_handler_entry_name(scheme);
    }

    fs::path root_;
    ScopedEnv env_;
};

TEST_F(LinkScheme, WritesTheEntryAndMakesItTheDefault) {
    fake_xdg_mime(0);
    ASSERT_TRUE(platform::register_link_scheme("korvane", "Korvane World", "/opt/korvane/korvane-launcher"));
    EXPECT_EQ(read_text(entry_path("korvane")),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Korvane World\n"
              "Comment=URL:Korvane World Protocol\n"
              "Exec=\"/opt/korvane/korvane-launcher\" %u\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "MimeType=x-scheme-handler/korvane;\n");
    EXPECT_EQ(read_text(root_ / "xdg-mime.args"),
              "default\nkorvane-launcher-korvane-handler.desktop\nx-scheme-handler/korvane\n");
    EXPECT_FALSE(fs::exists(entry_path("korvane").string() + ".tmp"));
}

TEST_F(LinkScheme, ExecQuotesEveryCharacterThatCouldChangeTheCommand) {
    fake_xdg_mime(0);
    // Blanks, quotes, shell characters, a field-code look-alike and a backslash.
    const std::string path = "/tmp/a b/\"q\" $HOME `id` ;|&<> 100%u\\z";
    ASSERT_TRUE(platform::register_link_scheme("korvane", "Korvane World", path));
    const std::string entry = read_text(entry_path("korvane"));
    // Quoted argument: \" \$ \` \\ inside quotes, %% for a literal percent; then the string value's own
    // escaping doubles each backslash.
    EXPECT_NE(entry.find("Exec=\"/tmp/a b/\\\\\"q\\\\\" \\\\$HOME \\\\`id\\\\` ;|&<> 100%%u\\\\\\\\z\" %u\n"),
              std::string::npos)
        << entry;
}

TEST_F(LinkScheme, ReplacesAnEarlierEntryInOneStep) {
    fake_xdg_mime(0);
    fs::create_directories(entry_path("korvane").parent_path());
    write_text(entry_path("korvane"), "old entry\n");
    // A reader holding the old file keeps seeing it whole: the new entry arrives by rename, not by
    // rewriting the old file in place.
    std::ifstream reader(entry_path("korvane"), std::ios::binary);
    struct stat before {};
    ASSERT_EQ(stat(entry_path("korvane").c_str(), &before), 0);

    ASSERT_TRUE(platform::register_link_scheme("Korvane", "Korvane World", "/x/launcher"));

    struct stat after {};
    ASSERT_EQ(stat(entry_path("korvane").c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    std::stringstream old_text;
    old_text << reader.rdbuf();
    EXPECT_EQ(old_text.str(), "old entry\n");
    EXPECT_NE(read_text(entry_path("korvane")).find("MimeType=x-scheme-handler/korvane;\n"),
              std::string::npos);
    std::vector<fs::path> names;
    for (const auto& item : fs::directory_iterator(entry_path("korvane").parent_path())) {
        names.push_back(item.path().filename());
    }
    EXPECT_EQ(names, std::vector<fs::path>{entry_path("korvane").filename()});
}

TEST_F(LinkScheme, FailureTexts) {
    fake_xdg_mime(3);
    auto refused = platform::register_link_scheme("korvane", "Korvane World", "/x/launcher");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The desktop could not register the launcher as the Korvane link handler.");

    env_.set("PATH", (root_ / "empty").string());
    auto missing = platform::register_link_scheme("korvane", "Korvane World", "/x/launcher");
    ASSERT_FALSE(missing);
    // The user is told which program is missing, not only the system's "No such file".
    EXPECT_EQ(
        missing.error(),
        "Could not update the desktop URL handler: the program xdg-mime (xdg-utils) could not be run: No "
        "such file or directory");

    // Nowhere to write the entry: neither base folder is usable.
    env_.set("XDG_DATA_HOME", "relative/data");
    env_.set("HOME", std::nullopt);
    auto nowhere = platform::register_link_scheme("korvane", "Korvane World", "/x/launcher");
    ASSERT_FALSE(nowhere);
    EXPECT_TRUE(nowhere.error().starts_with("Could not update the desktop URL handler: ")) << nowhere.error();
}

TEST_F(LinkScheme, FallsBackToTheHomeDataFolder) {
    fake_xdg_mime(0);
    env_.set("XDG_DATA_HOME", std::nullopt);
    ASSERT_TRUE(platform::register_link_scheme("korvane", "Korvane World", "/x/launcher"));
    EXPECT_TRUE(fs::exists(root_ / "home" / ".local" / "share" / "applications" /
                           platform::link_handler_entry_name("korvane")));
}

TEST_F(LinkScheme, TheRealToolRecordsTheDefaultHandler) {
    if (std::system("command -v xdg-mime >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xdg-mime is not installed";
    }
    // Without a desktop session the tool writes the user's mimeapps.list itself.
    for (const char* name :
         {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
        env_.set(name, std::nullopt);
    }
    ASSERT_TRUE(platform::register_link_scheme("korvane", "Korvane World", "/x/launcher"));
    const std::string mimeapps = read_text(root_ / "config" / "mimeapps.list");
    EXPECT_NE(mimeapps.find("x-scheme-handler/korvane=korvane-launcher-korvane-handler.desktop"),
              std::string::npos)
        << mimeapps;
}

}  // namespace
