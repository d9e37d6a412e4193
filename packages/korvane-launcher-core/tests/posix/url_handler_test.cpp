// Registration of the launcher's link scheme through the desktop, with the user's folders in a
// temporary tree and a scripted `xdg-mime` first on PATH.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvane_launcher_core/url_handler.hpp"
#include "zip_builder.hpp"

namespace korvane_launcher_core {
namespace {

namespace fs = std::filesystem;

// Drives register_url_handler against a throwaway desktop: SetUp points XDG_DATA_HOME and PATH
// into a temporary tree whose xdg-mime is a shell script with a chosen exit status. Each run of
// the script adds a line to `runs`, so a test can see both the desktop entry written and whether
// the tool was started. The process environment is changed, so TearDown has to put the saved
// values back before another test reads them.
class UrlHandler : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart; a tree left behind under
        // the same id is cleared first.
        root_ = fs::temp_directory_path() / ("url-handler-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "bin");
        for (const char* name : {"XDG_DATA_HOME", "PATH"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? value : "");
        }
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("PATH", ((root_ / "bin").string() + ":/usr/bin:/bin").c_str(), 1);
        set_xdg_mime_status(0);
        config_.display_name = "Korvane World";
        config_.link_scheme = "korvane";
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        fs::remove_all(root_);
    }

    void set_xdg_mime_status(int status) {
        const fs::path script = root_ / "bin" / "xdg-mime";
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before it is made executable and run. A second call truncates the file and so
        // replaces the status.
        std::ofstream(script) << "#!/bin/sh\necho run >> \"" << (root_ / "runs").string() << "\"\nexit "
                              << status << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    fs::path applications() const { return root_ / "data" / "applications"; }

    fs::path root_;
    std::vector<std::pair<std::string, std::string>> saved_;
    LauncherConfig config_;
};

TEST_F(UrlHandler, RegistersTheRunningExecutable) {
    ASSERT_TRUE(register_url_handler(config_));
    const std::string entry =
        test_support::read_whole_file(applications() / "korvane-launcher-korvane-handler.desktop");
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_NE(entry.find("Exec=\"" + self + "\" %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Comment=URL:Korvane World Protocol\n"), std::string::npos) << entry;
    // One line means xdg-mime ran exactly once for the whole registration.
    EXPECT_EQ(test_support::read_whole_file(root_ / "runs"), "run\n");
}

TEST_F(UrlHandler, RefusesInvalidSchemesBeforeAnythingRuns) {
    // The limit sits at 64 characters: 65 are refused here, 64 pass below.
    const std::string sixty_four(64, 'k');
    for (const std::string& scheme :
         {std::string(), sixty_four + "k", std::string("1korvane"), std::string("kor vane"),
          std::string("kor_vane"), std::string("korvané")}) {
        config_.link_scheme = scheme;
        const auto result = register_url_handler(config_);
        ASSERT_FALSE(result) << scheme;
        EXPECT_EQ(result.error(), "The deep-link scheme is invalid.");
    }
    EXPECT_FALSE(fs::exists(applications()));
    EXPECT_FALSE(fs::exists(root_ / "runs"));

    for (const std::string& scheme : {sixty_four, std::string("k"), std::string("web+k-1.x")}) {
        config_.link_scheme = scheme;
        EXPECT_TRUE(register_url_handler(config_)) << scheme;
    }
}

TEST_F(UrlHandler, NoSchemeRegistersNothing) {
    // No scheme at all counts as success, unlike the empty scheme, which is refused as invalid.
    config_.link_scheme.reset();
    EXPECT_TRUE(register_url_handler(config_));
    EXPECT_FALSE(fs::exists(applications()));
}

TEST_F(UrlHandler, ReportsTheDesktopsFailures) {
    set_xdg_mime_status(1);
    auto refused = register_url_handler(config_);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The desktop could not register the launcher as the Korvane link handler.");

    // This PATH also drops /usr/bin, so no installed xdg-mime can step in; the tool fails to
    // start, which is reported apart from one that ran and exited with 1.
    setenv("PATH", (root_ / "nothing-here").c_str(), 1);
    auto not_started = register_url_handler(config_);
    ASSERT_FALSE(not_started);
    EXPECT_TRUE(not_started.error().starts_with("Could not update the desktop URL handler: "))
        << not_started.error();
}

}  // namespace
}  // namespace korvane_launcher_core
