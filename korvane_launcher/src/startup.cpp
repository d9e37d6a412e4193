/*
 * Turns arguments and environment into either a text to print or a finished configuration, and
 * then runs the window with it. start_up makes the decision and writes no output, so tests can
 * call it directly. run_launcher acts on the result and maps it to the exit status: 0 after
 * printing a text or a window that started, 2 for an error.
 */
#include "korvane_launcher/startup.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <system_error>

#include <korvane_launcher_core/release_settings.hpp>
#include <platform/command_line.hpp>

#include "grambly/framework_stage.hpp"
#include "korvane_launcher/command_line.hpp"
#include "korvane_launcher/frame_loop.hpp"
#include "korvane_launcher/launcher_window.hpp"
#include "launcher_identity.hpp"

namespace korvane_launcher {

namespace core = korvane_launcher_core;

namespace {

constexpr int error_status = 2;

}  // namespace

core::LauncherConfig build_launcher_config(std::filesystem::path install_dir,
                                           std::optional<std::string> open_link) {
    core::LauncherConfig config;
    // The release address, the launch arguments and the publisher identity must all belong to the
    // same environment, so change them together.
    config.release_url = std::string(core::release_settings::production_release_base);
    config.install_dir = std::move(install_dir);
    config.target = std::string(core::release_settings::artifact_target);
    config.launch_args = core::launch_args_for(core::ReleaseEnvironment::Production);
    config.display_name = std::string(launcher_display_name);
    config.app_name = std::string(launcher_app_name);
    // Empty when no link was given; the main loop then requests no launch at its start.
    config.open_link = std::move(open_link);
    config.link_scheme = std::string(launcher_link_scheme);
    config.publisher_identity = core::publisher_identity_for(core::ReleaseEnvironment::Production);
    return config;
}

tl::expected<StartupOutcome, std::string> start_up(std::span<const std::string> args,
                                                   const EnvironmentLookup& environment) {
    // The data folder comes first, so its absence is reported whatever the arguments are.
    auto data_folder = resolve_data_folder(environment);
    if (!data_folder) {
        return tl::make_unexpected(data_folder.error());
    }
    // The data folder is the default installation folder: with no arguments it comes back as
    // install_dir.
    auto outcome = read_command_line(args, std::move(*data_folder));
    if (!outcome) {
        return tl::make_unexpected(outcome.error());
    }
    // Answered before the installation folder is made absolute, so a failure there cannot spoil a
    // help text.
    if (const auto* info = std::get_if<InfoRequest>(&*outcome)) {
        return PrintAndExit{*info == InfoRequest::Usage ? usage_text() : target_line()};
    }
    // Whatever is not an InfoRequest must be a StartRequest. std::get throws on another
    // alternative, so a new one needs its own branch above.
    auto& start = std::get<StartRequest>(*outcome);
    // Later steps (and the game) run in other working folders, so fix the folder's meaning now.
    std::error_code error;
    // The error_code form reports failure as a value instead of throwing, and the folder need not
    // exist yet. Started in /home/u, a folder given as games becomes /home/u/games.
    std::filesystem::path install_dir = std::filesystem::absolute(start.install_dir, error);
    if (error) {
        return tl::make_unexpected(
            fmt::format("Could not resolve the installation folder: {}", error.message()));
    }
    return build_launcher_config(std::move(install_dir), std::move(start.open_link));
}

int run_launcher(std::span<const std::string> args, const EnvironmentLookup& environment,
                 const std::function<void(core::LauncherConfig&)>& adjust) {
    auto outcome = start_up(args, environment);
    if (!outcome) {
        // Errors from start_up carry neither the program's name nor a line end; both are added
        // here.
        platform::write_output(stderr, fmt::format("korvane-launcher: {}\n", outcome.error()));
        return error_status;
    }
    if (const auto* print = std::get_if<PrintAndExit>(&*outcome)) {
        platform::write_output(stdout, print->text);
        return 0;
    }
    grambly::FrameworkConf framework;
    framework.window = launcher_window_conf();
    framework.update_on = launcher_update_triggers();
    auto config = std::get<core::LauncherConfig>(std::move(*outcome));
    // May be empty. It runs once, on the finished configuration, and is skipped for errors and
    // printed texts.
    if (adjust) {
        adjust(config);
    }
    // The lambda refers to the local config and moves it into the main loop, so it can serve only
    // one call: a second would start from a moved-from configuration.
    if (auto started = grambly::start(framework, [&config] { return launcher_main_loop(std::move(config)); });
        !started) {
        platform::write_output(
            stderr,
            fmt::format("korvane-launcher: Could not open the launcher window: {}\n", started.error()));
        return error_status;
    }
    return 0;
}

}  // namespace korvane_launcher
