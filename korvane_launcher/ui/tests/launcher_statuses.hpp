// The launcher's document in each status the layout and paint comparisons check, built as the
// launcher builds it (the App through the component bridge, the launcher sheet, the Outfit faces),
// and the standalone page that gives headless Chromium the same markup and sheet.
#pragma once

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>

#include "chromium_fixture.hpp"
#include "corrin_native_dom/corrin_document.hpp"
#include "korvane_launcher_core/release_settings.hpp"
#include "korvane_launcher_ui/app.hpp"
#include "korvane_launcher_ui/launcher_document.hpp"
#include "test_launcher_config.hpp"

namespace korvane_launcher_ui::testing {

namespace core = korvane_launcher_core;
namespace st = korvane_launcher_core::status;
using vantor_dom::testing::outfit_dir;
using vantor_dom::testing::read_bytes;

struct Status {
    const char* name;
    core::LauncherStatus status;
    bool installed;
    std::string label = "1.2.0";  // the installed version's, when one is installed
};

// The longest version a manifest may name: 128 characters, with few places to break a line.
inline const std::string kLongVersion =
    "1.0.0+build.20261217.0123456789abcdefghijklmnopqrstuvwxyz-ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789."
    "abcdefghijklmnopqrstuvwxyz012345";

inline const Status kStatuses[] = {
    {"idle", st::Idle{}, false},
    {"idle_installed", st::Idle{}, true},
    {"checking", st::Checking{}, true},
    {"downloading", st::Downloading{"1.2.3", 1048576, 2097152}, true},
    {"downloading_no_total", st::Downloading{"1.2.3", 1023, std::nullopt}, false},
    {"installing", st::Installing{"1.2.3"}, false},
    {"ready", st::Ready{"1.2.3", true}, true},
    {"launching", st::Launching{"1.2.3"}, false},
    {"failed",
     st::Failed{
         "The release manifest is too large to read within the launcher's limits, so the update stopped."},
     true},
    {"ready_long_version", st::Ready{kLongVersion, true}, true, kLongVersion},
};

inline rich_text::SharedFontContext launcher_fonts() {
    rich_text::SharedFontContext fonts = vantor_dom::make_document_font_context();
    auto guard = fonts.lock();
    for (const char* face : {"400Regular/Outfit_400Regular.ttf", "600SemiBold/Outfit_600SemiBold.ttf"}) {
        guard->collection.register_fonts(read_bytes(outfit_dir() / face));
    }
    return fonts;
}

struct Launcher {
    std::pair<support::Sender<core::WorkerCommand>, support::Receiver<core::WorkerCommand>> channel =
        support::make_channel<core::WorkerCommand>();
    SharedLauncher launcher;
    std::unique_ptr<corrin_native_dom::CorrinDocument> doc;

    Launcher(const Status& s, float scale) : launcher(make(std::move(channel.first))) {
        launcher.set_installed_label(s.installed ? std::optional<std::string>(s.label) : std::nullopt);
        launcher.set_status(s.status);
        vantor_dom::DocumentConfig config;
        config.font_context = launcher_fonts();
        config.viewport = dom_types::Viewport{static_cast<std::uint32_t>(620 * scale),
                                              static_cast<std::uint32_t>(330 * scale),
                                              scale,
                                              1.0f,
                                              {}};
        doc = make_launcher_document(launcher, std::move(config));
    }
    static SharedLauncher make(support::Sender<core::WorkerCommand> tx) {
        core::LauncherConfig config = test_launcher_config("/nonexistent/korvane-layout-test");
        return SharedLauncher::create(std::move(tx), config);
    }

    // The same document as a page: the launcher sheet, then the body the App wrote, in a mount
    // point as tall as the launcher makes it.
    std::string page(float scale) {
        return fmt::format(
            "<!DOCTYPE html>\n<html data-viewport=\"620x330\" "
            "data-scale=\"{}\"><head><style>{}</style></head>{}</html>",
            scale, launcher_stylesheet(), launcher_markup(*doc, doc->body_node()));
    }
};

inline std::string page_path(const Status& s, float scale) {
    return std::string(LAUNCHER_LAYOUT_PAGES) + "/" + s.name + (scale == 1 ? "" : "_scaled") + ".html";
}

}  // namespace korvane_launcher_ui::testing
