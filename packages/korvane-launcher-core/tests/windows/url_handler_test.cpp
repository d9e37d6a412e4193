// Registration of the launcher's link scheme in the current user's registry classes through the
// real `reg.exe`, read back with `reg query`; schemes of this process's own, deleted afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include <platform/process.hpp>
#include <support/utf8.hpp>

#include "korvane_launcher_core/url_handler.hpp"

namespace korvane_launcher_core {
namespace {

std::wstring classes_key(const std::string& scheme) {
    return L"Software\\Classes\\" + support::utf16_with_replacement(scheme);
}

bool key_exists(const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    ::RegCloseKey(key);
    return true;
}

bool has_default_value(const std::wstring& path) {
    return ::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), nullptr, RRF_RT_ANY, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
}

// The data of a REG_SZ value as `reg query` prints it; nothing when the tool finds no such value.
std::optional<std::string> query(const std::string& key, const std::optional<std::string>& name) {
    std::vector<std::string> args{"QUERY", key};
    if (name) {
        args.insert(args.end(), {"/v", *name});
    } else {
        args.emplace_back("/ve");
    }
    const auto run = platform::run_and_capture("reg.exe", args);
    if (!run || run->status != 0) {
        return std::nullopt;
    }
    const std::string marker = "REG_SZ    ";
    const auto at = run->output.find(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const auto begin = at + marker.size();
    return run->output.substr(begin, run->output.find_first_of("\r\n", begin) - begin);
}

std::string own_path() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return support::utf8_with_replacement(path);
}

class WindowsUrlHandler : public ::testing::Test {
  protected:
    void SetUp() override {
        config_.display_name = "Korvane World";
        config_.link_scheme = scheme_;
    }
    void TearDown() override {
        for (const std::string& scheme : written_) {
            ::RegDeleteTreeW(HKEY_CURRENT_USER, classes_key(scheme).c_str());
            ::RegDeleteKeyW(HKEY_CURRENT_USER, classes_key(scheme).c_str());
        }
    }
    // A scheme whose key the test deletes afterwards.
    std::string own(std::string scheme) {
        written_.push_back(scheme);
        return scheme;
    }
    std::vector<std::string> written_;  // first: the members below add to it
    std::string suffix_ = "-" + std::to_string(platform::process_id());
    std::string scheme_ = own("korvane-core-test" + suffix_);
    std::string key_ = "HKCU\\Software\\Classes\\" + scheme_;
    LauncherConfig config_;
};

TEST_F(WindowsUrlHandler, RegistersTheRunningExecutable) {
    const auto registered = register_url_handler(config_);
    ASSERT_TRUE(registered) << registered.error();
    const std::string self = own_path();
    EXPECT_EQ(query(key_, std::nullopt), "URL:Korvane World Protocol");
    EXPECT_EQ(query(key_, "URL Protocol"), "");
    EXPECT_EQ(query(key_ + "\\DefaultIcon", std::nullopt), self);
    EXPECT_EQ(query(key_ + "\\shell\\open\\command", std::nullopt), "\"" + self + "\" \"%1\"");
}

TEST_F(WindowsUrlHandler, RefusesInvalidSchemesBeforeAnythingRuns) {
    // Each would be a key the registry accepts, so a run of the tool would leave it behind; the
    // empty scheme would write the default value of the classes key itself.
    const bool classes_had_default = has_default_value(L"Software\\Classes");
    for (const std::string& scheme :
         {std::string(), own(std::string(65 - suffix_.size(), 'k') + suffix_), own("1korvane" + suffix_),
          own("kor vane" + suffix_), own("kor_vane" + suffix_), own("korvan\xC3\xA9" + suffix_)}) {
        config_.link_scheme = scheme;
        const auto result = register_url_handler(config_);
        ASSERT_FALSE(result) << scheme;
        EXPECT_EQ(result.error(), "The deep-link scheme is invalid.") << scheme;
        EXPECT_TRUE(scheme.empty() || !key_exists(classes_key(scheme))) << scheme;
    }
    EXPECT_EQ(has_default_value(L"Software\\Classes"), classes_had_default);

    const std::string longest = own(std::string(64 - suffix_.size(), 'k') + suffix_);
    config_.link_scheme = longest;
    const auto registered = register_url_handler(config_);
    ASSERT_TRUE(registered) << registered.error();
    EXPECT_EQ(query("HKCU\\Software\\Classes\\" + longest, std::nullopt), "URL:Korvane World Protocol");
}

TEST_F(WindowsUrlHandler, AFailingRunStopsTheRest) {
    // The icon's key is a registry link to a place that cannot exist, so the third run, and only
    // it, cannot open its key; the tool ends with status 1.
    const std::wstring icon_key = classes_key(scheme_) + L"\\DefaultIcon";
    HKEY link = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, icon_key.c_str(), 0, nullptr, REG_OPTION_CREATE_LINK,
                                KEY_ALL_ACCESS, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    const std::wstring target = L"\\Registry\\Nowhere\\korvane";
    ASSERT_EQ(::RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                               reinterpret_cast<const BYTE*>(target.data()),
                               static_cast<DWORD>(target.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    ::RegCloseKey(link);

    const auto result = register_url_handler(config_);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Windows could not register the launcher as the Korvane link handler.");
    // The first two runs stay written; the fourth, which could have written, never ran.
    EXPECT_EQ(query(key_, std::nullopt), "URL:Korvane World Protocol");
    EXPECT_EQ(query(key_, "URL Protocol"), "");
    EXPECT_FALSE(key_exists(classes_key(scheme_) + L"\\shell"));

    // The link itself, not where it points, is what goes.
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, icon_key.c_str(), REG_OPTION_OPEN_LINK, DELETE, &link),
              ERROR_SUCCESS);
    using DeleteKey = LONG(WINAPI*)(HANDLE);
    const auto delete_key = reinterpret_cast<DeleteKey>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    ASSERT_NE(delete_key, nullptr);
    EXPECT_EQ(delete_key(link), 0);
    ::RegCloseKey(link);
}

}  // namespace
}  // namespace korvane_launcher_core
