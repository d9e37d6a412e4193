/*
 * Turns the arguments into a request to print something or a request to start, and builds the
 * texts to print. One pass from left to right returns at the first help, target or error; a
 * possible link is only set aside and is checked after the pass.
 */
#include "korvane_launcher/command_line.hpp"

#include <fmt/format.h>

#include <korvane_launcher_core/config.hpp>
#include <korvane_launcher_core/link.hpp>
#include <korvane_launcher_core/release_settings.hpp>
#include <support/path_text.hpp>

#include "korvane_launcher/data_folder.hpp"
#include "launcher_identity.hpp"

namespace korvane_launcher {

namespace core = korvane_launcher_core;

tl::expected<CommandLineOutcome, std::string> read_command_line(std::span<const std::string> args,
                                                                std::filesystem::path data_folder) {
    StartRequest start{std::move(data_folder), std::nullopt};
    std::optional<std::string> link;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Order decides: "--help --release-url" gives the usage, the reverse gives the error.
        if (arg == "-h" || arg == "--help") {
            return InfoRequest::Usage;
        }
        if (arg == "--print-target") {
            return InfoRequest::PrintTarget;
        }
        if (arg == "--release-url") {
            return tl::make_unexpected(
                std::string("--release-url is unavailable in an environment-locked launcher"));
        }
        if (arg == "--install-dir") {
            if (i + 1 == args.size()) {
                return tl::make_unexpected(std::string("--install-dir requires a path"));
            }
            // Stepping i past the value keeps it from being read as an argument, so "--install-dir
            // --help" names a folder called "--help".
            start.install_dir = support::utf8_path(args[++i]);
            continue;
        }
        // Anything unrecognised counts as a link, so two unknown options give this message rather
        // than "Unknown argument".
        if (link) {
            return tl::make_unexpected(std::string("Only one Korvane link can be opened at a time."));
        }
        link = arg;
    }
    if (link) {
        // The link is checked last, so a later "--help" still wins over a bad one.
        start.open_link = core::normalize_link(*link, true, core::ReleaseChannel::Production);
        if (!start.open_link) {
            return tl::make_unexpected(fmt::format("Unknown argument: {}", *link));
        }
    }
    return start;
}

std::string usage_text() {
    return fmt::format(
        "korvane-launcher\n\n  --install-dir PATH  Override installation folder\n  --print-target      Print "
        "this "
        "launcher's artifact target\n\nThis launcher is locked to {} / {}.\nEnvironment: {}\n",
        launcher_display_name, core::release_channel_name(core::ReleaseChannel::Production),
        data_folder_variable);
}

std::string target_line() {
    return fmt::format("{}\n", core::release_settings::artifact_target);
}

}  // namespace korvane_launcher
