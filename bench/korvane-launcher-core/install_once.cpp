/*
 * Times one update in two parts, split at the moment the launcher's status is first seen as
 * Installing. A notifier on the shared launcher records that moment while check_for_update runs,
 * and the report is written only if the update succeeds.
 */
#include "install_once.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "korvane_launcher_core/shared_launcher.hpp"
#include "korvane_launcher_core/update_action.hpp"

using namespace korvane_launcher_core;
using Clock = std::chrono::steady_clock;

namespace core_bench {

int install_once(const std::string& release_url, const std::filesystem::path& install_dir,
                 const std::filesystem::path& report) {
    LauncherConfig config;
    config.release_url = release_url;
    config.install_dir = install_dir;
    config.target = target;
    auto [sender, receiver] = support::make_channel<WorkerCommand>();
    SharedLauncher shared = SharedLauncher::create(sender, config);
    const auto start = Clock::now();
    std::mutex mutex;
    std::optional<Clock::time_point> installing_at;
    shared.set_notifier(std::make_shared<const std::function<void()>>([&] {
        if (std::holds_alternative<status::Installing>(shared.status_snapshot().status)) {
            std::lock_guard lock(mutex);
            // Keeps the first time: notices at 3 s and 4 s leave 3 s, so repeated Installing
            // notices don't move the split.
            installing_at = installing_at.value_or(Clock::now());
        }
    }));
    auto result = check_for_update(config, shared);
    const auto end = Clock::now();
    // The notifier refers to mutex and installing_at, which are destroyed before shared, so it is
    // detached first.
    shared.set_notifier(nullptr);
    if (!result) {
        std::fprintf(stderr, "install failed: %s\n", result.error().c_str());
        return 1;
    }
    // Installing at 3 s and an end at 5 s give "3 2".
    std::ofstream(report) << std::chrono::duration<double>(*installing_at - start).count() << " "
                          << std::chrono::duration<double>(end - *installing_at).count() << "\n";
    return 0;
}

}  // namespace core_bench
