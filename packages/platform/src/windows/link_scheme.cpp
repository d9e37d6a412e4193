#include "platform/link_scheme.hpp"

#include <fmt/format.h>

#include "platform/process.hpp"
#include "support/utf8.hpp"
#include "system_text.hpp"

namespace platform {

namespace {

constexpr std::string_view update_failed = "Could not update the Windows URL handler: ";
constexpr std::string_view refused = "Windows could not register the launcher as the Korvane link handler.";

// The registry tool in the system folder, by its full path: a search by name would look in the
// launcher's folder and the current folder first, where any file called reg.exe would be run.
tl::expected<std::string, std::string> registry_tool() {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return tl::make_unexpected(windows::last_error_text());
    }
    return support::utf8_with_replacement(std::wstring_view(folder, length)) + "\\reg.exe";
}

// One `reg.exe ADD` of a REG_SZ value, replacing what is there; no value name means the key's
// default value.
tl::expected<void, std::string> add_value(const std::string& key, const std::optional<std::string>& name,
                                          const std::string& data) {
    std::vector<std::string> args{"ADD", key, "/f"};
    if (name) {
        args.insert(args.end(), {"/v", *name});
    } else {
        args.emplace_back("/ve");
    }
    args.insert(args.end(), {"/t", "REG_SZ", "/d", data});
    const auto tool = registry_tool();
    if (!tool) {
        return tl::make_unexpected(fmt::format("{}{}", update_failed, tool.error()));
    }
    const auto status = run_and_wait(*tool, args);
    if (!status) {
        return tl::make_unexpected(fmt::format("{}{}", update_failed, status.error()));
    }
    if (*status != 0) {
        return tl::make_unexpected(std::string(refused));
    }
    return {};
}

}  // namespace

tl::expected<void, std::string> register_link_scheme(std::string_view scheme, std::string_view display_name,
                                                     const std::string& executable) {
    const std::string key = fmt::format("HKCU\\Software\\Classes\\{}", scheme);
    if (auto added = add_value(key, std::nullopt, fmt::format("URL:{} Protocol", display_name)); !added) {
        return added;
    }
    if (auto added = add_value(key, "URL Protocol", ""); !added) {
        return added;
    }
    if (auto added = add_value(key + "\\DefaultIcon", std::nullopt, executable); !added) {
        return added;
    }
    return add_value(key + "\\shell\\open\\command", std::nullopt, fmt::format("\"{}\" \"%1\"", executable));
}

}  // namespace platform
