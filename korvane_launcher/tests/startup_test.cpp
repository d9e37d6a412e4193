// Start-up rules in-process: the data folder, the command line's outcomes, the built configuration.
#include <gtest/gtest.h>

#include <map>

#include <korvane_launcher_core/release_settings.hpp>
#include <support/path_text.hpp>

#include "korvane_launcher/command_line.hpp"
#include "korvane_launcher/data_folder.hpp"
#include "korvane_launcher/startup.hpp"

namespace korvane_launcher {
namespace {

// Builds an environment from a fixed map, so the DataFolder and StartUp tests don't depend on the
// variables of the machine they run on. The returned lookup owns the map, moved into its capture,
// and can outlive the call. A name that isn't in the map gives nullopt while one mapped to ""
// gives an empty string, so unset and set-but-empty can be tested apart.
EnvironmentLookup fake_environment(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// Each case lists the whole environment the resolver sees. HALVARO_LAUNCHER_DIR wins and is taken
// verbatim, even when relative. After it come the platform's own variables, with HalvaroLauncher
// appended below them.
TEST(DataFolder, PrecedenceOfTheVariables) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string folder;  // "" for the error
    };
    // Off Windows, XDG_DATA_HOME counts only when it is absolute: "relative" with HOME "/h" gives
    // "/h/.local/share/HalvaroLauncher", and "relative" alone gives the error, not a relative
    // folder. An empty HOME is treated like a missing one.
    const Case cases[] = {
#ifdef _WIN32
        {{{"HALVARO_LAUNCHER_DIR", "rel\\dir"}, {"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}},
         "rel\\dir"},
        {{{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}}, "C:\\Users\\u\\AppData\\Local\\HalvaroLauncher"},
        {{{"LOCALAPPDATA", "C:\\Users\\Zo\xC3\xAB"}}, "C:\\Users\\Zo\xC3\xAB\\HalvaroLauncher"},
        // The other systems' variables name nothing here.
        {{{"XDG_DATA_HOME", "C:\\x"}, {"HOME", "C:\\h"}}, ""},
        {{}, ""},
#else
        {{{"HALVARO_LAUNCHER_DIR", "rel/dir"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/h"}}, "rel/dir"},
        {{{"HALVARO_LAUNCHER_DIR", "/any//thing/"}}, "/any//thing/"},
        {{{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}}, "/x/data/HalvaroLauncher"},
        {{{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/share/HalvaroLauncher"},
        {{{"XDG_DATA_HOME", ""}, {"HOME", "/h"}}, "/h/.local/share/HalvaroLauncher"},
        {{{"HOME", "/h"}}, "/h/.local/share/HalvaroLauncher"},
        {{{"HOME", ""}}, ""},
        {{{"XDG_DATA_HOME", "relative"}}, ""},
        {{}, ""},
#endif
    };
    for (const auto& c : cases) {
        const auto folder = resolve_data_folder(fake_environment(c.env));
        // The ASSERT in each branch comes first because error() and the dereference are each valid
        // in one state only. A failed ASSERT ends the test, so the cases after it are not run.
        if (c.folder.empty()) {
            ASSERT_FALSE(folder);
            EXPECT_EQ(folder.error(),
                      "Could not determine the launcher data folder. Set HALVARO_LAUNCHER_DIR.");
        } else {
            ASSERT_TRUE(folder) << c.folder;
            // As UTF-8, whatever the system's own form of paths is.
            EXPECT_EQ(support::path_utf8(*folder), c.folder);
        }
    }
}

// Arguments are judged from left to right, and the first one that settles the outcome hides those
// after it. The order of the arguments in these cases is therefore part of what they test.
TEST(CommandLine, OutcomesInArgumentOrder) {
    using Args = std::vector<std::string>;
    const auto read = [](const Args& args) { return read_command_line(args, "/data"); };
    // For command lines that must lead to a start. ASSERT_TRUE can't be used in a lambda that
    // returns a value, hence EXPECT_TRUE; its message, and so error(), is evaluated only on
    // failure. std::get throws if the outcome is an InfoRequest, which fails the test.
    const auto start = [&](const Args& args) {
        auto outcome = read(args);
        EXPECT_TRUE(outcome) << outcome.error();
        return std::get<StartRequest>(*outcome);
    };

    EXPECT_EQ(start({}).install_dir, "/data");
    EXPECT_EQ(start({}).open_link, std::nullopt);
    // A repeated --install-dir is no error: the last one wins. The word after it is taken as its
    // value even if it looks like an option, as "--help" does in the next check.
    EXPECT_EQ(start({"--install-dir", "/a", "--install-dir", "/b"}).install_dir, "/b");
    EXPECT_EQ(start({"--install-dir", "--help"}).install_dir, "--help");
    // The link is passed on in a normalised form, not as typed: "%20" in the query comes out as
    // "+".
    EXPECT_EQ(start({"korvane://open/?stream=x%20y"}).open_link, "korvane://open/?stream=x+y");
    EXPECT_EQ(start({"--install-dir", "/a", "korvane://open/x"}).open_link, "korvane://open/x");

    EXPECT_EQ(std::get<InfoRequest>(*read({"not-a-link", "--help"})), InfoRequest::Usage);
    EXPECT_EQ(std::get<InfoRequest>(*read({"-h", "--release-url"})), InfoRequest::Usage);
    EXPECT_EQ(std::get<InfoRequest>(*read({"--print-target", "--release-url"})), InfoRequest::PrintTarget);

    // Messages are compared in full, so a change of wording in the parser must be made here too.
    // For {"a", "b"} the count is reported, not that "a" is unknown, and the same link given twice
    // still counts as two.
    const std::pair<Args, std::string> errors[] = {
        {{"--release-url"}, "--release-url is unavailable in an environment-locked launcher"},
        {{"--release-url", "https://x/"}, "--release-url is unavailable in an environment-locked launcher"},
        {{"--install-dir"}, "--install-dir requires a path"},
        {{"a", "b"}, "Only one Korvane link can be opened at a time."},
        {{"korvane://open/", "x", "--help"}, "Only one Korvane link can be opened at a time."},
        {{"korvane://open/", "korvane://open/"}, "Only one Korvane link can be opened at a time."},
        {{"-H"}, "Unknown argument: -H"},
        {{"-help"}, "Unknown argument: -help"},
        {{"--install-dir=/x"}, "Unknown argument: --install-dir=/x"},
        {{""}, "Unknown argument: "},
        {{"korvane-staging://open/"}, "Unknown argument: korvane-staging://open/"},
    };
    for (const auto& [args, message] : errors) {
        const auto outcome = read(args);
        ASSERT_FALSE(outcome) << message;
        EXPECT_EQ(outcome.error(), message);
    }
}

TEST(LauncherConfig, LockedToProduction) {
    const auto config = build_launcher_config("/data", "korvane://open/");
    namespace settings = korvane_launcher_core::release_settings;
    EXPECT_EQ(config.release_url, settings::production_release_base);
    EXPECT_EQ(korvane_launcher_core::classify_release_url(config.release_url),
              korvane_launcher_core::ReleaseChannel::Production);
    EXPECT_EQ(config.install_dir, "/data");
    // Expected on every platform the test is built for; there is no per-system branch here.
    EXPECT_EQ(config.target, "x86_64-pc-windows-msvc");
    EXPECT_EQ(config.launch_args, (std::vector<std::string>{"--environment", "production"}));
    EXPECT_EQ(config.display_name, "Korvane World");
    EXPECT_EQ(config.app_name, "halvaro");
    EXPECT_EQ(config.open_link, "korvane://open/");
    EXPECT_EQ(config.link_scheme, "korvane");
    // Must hold before the two checks below dereference the optional.
    ASSERT_TRUE(config.publisher_identity);
    EXPECT_EQ(config.publisher_identity->bundle_id, settings::publisher_bundle_id);
    EXPECT_EQ(config.publisher_identity->team_id, settings::publisher_team_id);
}

// Runs the whole of start_up, where the tests above take its parts singly. The data folder may
// come out of the environment relative, as "rel/dir" does in the DataFolder cases; here it must
// have been joined to the working directory.
TEST(StartUp, InstallFolderComesOutAbsolute) {
    const auto cwd = std::filesystem::current_path();
    const auto folder_of = [](const std::vector<std::string>& args, std::map<std::string, std::string> env) {
        auto outcome = start_up(args, fake_environment(std::move(env)));
        EXPECT_TRUE(outcome) << outcome.error();
        return std::get<korvane_launcher_core::LauncherConfig>(*outcome).install_dir;
    };
#ifdef _WIN32
    const std::map<std::string, std::string> data_home{{"LOCALAPPDATA", "C:\\local"}};
    const std::string absolute = "C:\\abs\\x";
    const std::filesystem::path default_folder = "C:\\local\\HalvaroLauncher";
#else
    const std::map<std::string, std::string> data_home{{"HOME", "/h"}};
    const std::string absolute = "/abs/x";
    const std::filesystem::path default_folder = "/h/.local/share/HalvaroLauncher";
#endif
    EXPECT_EQ(folder_of({}, {{"HALVARO_LAUNCHER_DIR", "rel/dir"}}), cwd / "rel/dir");
    // The command line beats the data folder from the environment, and its relative path is also
    // resolved against the working directory.
    EXPECT_EQ(folder_of({"--install-dir", "other"}, data_home), cwd / "other");
    EXPECT_EQ(folder_of({"--install-dir", absolute}, data_home), absolute);
    EXPECT_EQ(folder_of({}, data_home), default_folder);

    // Even --help needs a data folder: the same arguments give the usage text with data_home and
    // the folder error with an empty environment.
    const auto help = start_up(std::vector<std::string>{"--help"}, fake_environment(data_home));
    ASSERT_TRUE(help);
    EXPECT_EQ(std::get<PrintAndExit>(*help).text, usage_text());
    const auto none = start_up(std::vector<std::string>{"--help"}, fake_environment({}));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "Could not determine the launcher data folder. Set HALVARO_LAUNCHER_DIR.");
}

}  // namespace
}  // namespace korvane_launcher
