// Writes the launcher's interface at one status as a standalone HTML page, for headless Chromium
// to render the same document the launcher shows (tools/launcher/capture_screenshots.sh): the
// launcher's own document tree, its style sheet, and the Outfit faces by file URL.
//
//   launcher_page [--label VERSION] [--custom] idle|checking
//   launcher_page [--label VERSION] [--custom] ready VERSION [updated]
//   launcher_page [--label VERSION] [--custom] downloading VERSION RECEIVED [TOTAL]
//   launcher_page [--label VERSION] [--custom] installing VERSION | launching TEXT | failed MESSAGE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "korvane_launcher/frame_loop.hpp"
#include "korvane_launcher/startup.hpp"
#include "korvane_launcher_ui/app.hpp"
#include "korvane_launcher_ui/launcher_document.hpp"

namespace {

namespace core = korvane_launcher_core;
namespace status = korvane_launcher_core::status;

[[noreturn]] void usage() {
    std::fputs("usage: launcher_page [--label VERSION] [--custom] STATUS [VALUES]\n", stderr);
    std::exit(2);
}

core::LauncherStatus parse_status(const std::vector<std::string>& words) {
    if (words.empty()) {
        usage();
    }
    const std::string& kind = words[0];
    auto word = [&](std::size_t i) -> const std::string& {
        if (i >= words.size()) {
            usage();
        }
        return words[i];
    };
    if (kind == "idle") {
        return status::Idle{};
    }
    if (kind == "checking") {
        return status::Checking{};
    }
    if (kind == "ready") {
        return status::Ready{word(1), words.size() > 2 && words[2] == "updated"};
    }
    if (kind == "downloading") {
        std::optional<std::uint64_t> total;
        if (words.size() > 3) {
            total = std::stoull(words[3]);
        }
        return status::Downloading{word(1), std::stoull(word(2)), total};
    }
    if (kind == "installing") {
        return status::Installing{word(1)};
    }
    if (kind == "launching") {
        return status::Launching{word(1)};
    }
    if (kind == "failed") {
        return status::Failed{word(1)};
    }
    usage();
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> label;
    bool custom = false;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--label" && i + 1 < argc) {
            label = argv[++i];
        } else if (arg == "--custom") {
            custom = true;
        } else {
            words.push_back(arg);
        }
    }
    core::LauncherConfig config =
        korvane_launcher::build_launcher_config("/nonexistent/launcher-page", std::nullopt);
    if (custom) {
        config.release_url = "http://127.0.0.1/native-releases";
    }
    auto [sender, receiver] = support::make_channel<core::WorkerCommand>();
    const auto launcher = core::SharedLauncher::create(std::move(sender), std::move(config));
    launcher.set_status(parse_status(words));
    launcher.set_installed_label(label);

    const auto document = korvane_launcher::make_launcher_document(launcher);
    const std::string fonts = fmt::format(
        "@font-face {{ font-family: \"Outfit\"; font-weight: 400; src: url(\"file://{0}/400Regular/"
        "Outfit_400Regular.ttf\"); }}\n"
        "@font-face {{ font-family: \"Outfit\"; font-weight: 600; src: url(\"file://{0}/600SemiBold/"
        "Outfit_600SemiBold.ttf\"); }}\n",
        KORVANE_OUTFIT_DIR);
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><style>\n" + fonts +
                       std::string(korvane_launcher_ui::launcher_stylesheet()) + "</style></head>" +
                       korvane_launcher_ui::launcher_markup(*document, document->body_node()) + "</html>\n";
    std::fwrite(page.data(), 1, page.size(), stdout);
    return 0;
}
