// What only Windows does: the link scheme in the user's registry classes through the real
// `reg.exe`, and the missing atomic exchange of two names.
#include <gtest/gtest.h>

#include <map>

#include <fmt/format.h>

#include "../test_support.hpp"
#include "platform/file.hpp"
#include "platform/link_scheme.hpp"
#include "platform/process.hpp"
#include "platform/user_folders.hpp"

namespace {

using namespace platform_test;

// A scheme of this test run's own, removed from the registry afterwards.
class RegistryScheme : public ::testing::Test {
  protected:
    void TearDown() override { platform::run_and_capture("reg.exe", {"DELETE", key(), "/f"}); }
    std::string key() const { return "HKCU\\Software\\Classes\\" + scheme_; }
    std::string query(const std::string& subkey, const std::vector<std::string>& value) const {
        std::vector<std::string> args{"QUERY", key() + subkey};
        args.insert(args.end(), value.begin(), value.end());
        auto run = platform::run_and_capture("reg.exe", args);
        EXPECT_TRUE(run.has_value());
        return run ? run->output : "";
    }
    std::string scheme_ = fmt::format("korvane-test-{}", platform::process_id());
};

TEST_F(RegistryScheme, FourValuesAreWrittenAndReadBack) {
    const std::string executable = "C:\\Program Files\\Korvane World\\korvane-launcher.exe";
    ASSERT_TRUE(platform::register_link_scheme(scheme_, "Korvane World", executable));
    EXPECT_NE(query("", {"/ve"}).find("REG_SZ    URL:Korvane World Protocol"), std::string::npos)
        << query("", {"/ve"});
    EXPECT_NE(query("", {"/v", "URL Protocol"}).find("URL Protocol    REG_SZ"), std::string::npos);
    EXPECT_NE(query("\\DefaultIcon", {"/ve"}).find("REG_SZ    " + executable + "\r\n"), std::string::npos);
    const std::string command = query("\\shell\\open\\command", {"/ve"});
    EXPECT_NE(command.find("REG_SZ    \"" + executable + "\" \"%1\"\r\n"), std::string::npos) << command;

    // A second registration replaces the values.
    ASSERT_TRUE(platform::register_link_scheme(scheme_, "Other Name", "C:\\x.exe"));
    EXPECT_NE(query("", {"/ve"}).find("URL:Other Name Protocol"), std::string::npos);
}

TEST_F(RegistryScheme, ARefusingRegistryToolIsTheUserFacingSentence) {
    // No registry key name may be longer than 255 characters, so the tool refuses the first run.
    scheme_ = std::string(300, 'k');
    auto refused = platform::register_link_scheme(scheme_, "Korvane World", "C:\\x.exe");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Windows could not register the launcher as the Korvane link handler.");
}

TEST_F(RegistryScheme, AProgramCalledRegInTheCurrentFolderIsNotRun) {
    // A search by name would find this copy of the child program first; it writes nothing.
    ScratchFolder folder;
    fs::copy_file(child_program(), folder.path / "reg.exe");
    const fs::path before = fs::current_path();
    fs::current_path(folder.path);
    const auto registered = platform::register_link_scheme(scheme_, "Korvane World", "C:\\x.exe");
    fs::current_path(before);
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_NE(query("", {"/ve"}).find("URL:Korvane World Protocol"), std::string::npos) << query("", {"/ve"});
}

TEST(WindowsFolders, UserDataHomeIsLocalAppData) {
    using Variables = std::map<std::string, std::string>;
    auto lookup = [](const Variables& variables) {
        return [variables](const std::string& name) -> std::optional<std::string> {
            auto it = variables.find(name);
            return it == variables.end() ? std::nullopt : std::optional(it->second);
        };
    };
    EXPECT_EQ(platform::user_data_home(
                  lookup({{"LOCALAPPDATA", "C:\\Users\\a\\AppData\\Local"}, {"XDG_DATA_HOME", "C:\\x"}})),
              fs::path("C:\\Users\\a\\AppData\\Local"));
    EXPECT_EQ(platform::user_data_home(lookup({{"XDG_DATA_HOME", "C:\\x"}, {"HOME", "C:\\h"}})),
              std::nullopt);
    // The real environment Wine and Windows give a user.
    const auto real = platform::user_data_home(platform::environment_variable);
    ASSERT_TRUE(real.has_value());
    EXPECT_TRUE(fs::is_directory(*real)) << real->string();
}

TEST(WindowsFiles, ExchangeFailsAndLeavesBothNames) {
    ScratchFolder dir;
    fs::create_directory(dir.path / "a");
    fs::create_directory(dir.path / "b");
    platform::File::create_new(dir.path / "a" / "from-a").value();
    EXPECT_FALSE(platform::exchange_paths(dir.path / "a", dir.path / "b").has_value());
    EXPECT_TRUE(fs::exists(dir.path / "a" / "from-a"));
    EXPECT_TRUE(fs::is_empty(dir.path / "b"));
}

}  // namespace
