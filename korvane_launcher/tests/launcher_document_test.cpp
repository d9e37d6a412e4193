// The launcher's document as the frame loop builds it.
#include <gtest/gtest.h>

#include <algorithm>

#include "css_engine/declaration.hpp"
#include "korvane_launcher/frame_loop.hpp"
#include "korvane_launcher/startup.hpp"
#include "vantor_dom/serialize.hpp"
#include "vantor_paint/document_painter.hpp"
#include "vantor_shell_zindle/scene_record.hpp"

namespace {

namespace core = korvane_launcher_core;

core::SharedLauncher idle_launcher() {
    auto [sender, receiver] = support::make_channel<core::WorkerCommand>();
    return core::SharedLauncher::create(
        std::move(sender), korvane_launcher::build_launcher_config("/nonexistent/doc-test", std::nullopt));
}

// The launcher's document at the window's own size (620x330).
auto window_document(const core::SharedLauncher& launcher) {
    auto document = korvane_launcher::make_launcher_document(launcher);
    document->borrow_mut()->set_viewport(dom_types::Viewport{620, 330, 1.0f, 1.0f, {}});
    return document;
}

// The bridge's mount point fills the window, so that the sheet's "height: 100%" below it has a
// height to resolve against; its markup stays as the bridge made it.
TEST(LauncherDocument, TheMountPointIsAsTallAsTheWindow) {
    const auto launcher = idle_launcher();
    const auto document = korvane_launcher::make_launcher_document(launcher);
    const auto guard = document->borrow();
    const auto& main = guard->node(document->main_node()).expect_element_data();
    ASSERT_NE(main.style_attribute, nullptr);
    EXPECT_EQ(*main.style_attribute, css_engine::parse_style_attribute("height: 100%"));
    EXPECT_EQ(vantor_dom::outer_html(*guard, document->main_node())
                  .rfind("<main id=\"main\"><main class=\"launcher\">", 0),
              0u);
}

// The frame loop resolves the document every frame; a status change between two frames swaps the
// status card and the buttons' states, and the next resolve must follow it.
TEST(LauncherDocument, EveryStatusChangeIsResolvedInTheNextFrame) {
    namespace st = core::status;
    const auto launcher = idle_launcher();
    const auto document = window_document(launcher);
    document->borrow_mut()->resolve(0);
    const core::LauncherStatus statuses[] = {
        st::Checking{},
        st::Downloading{"1.0.0", 10, 100},
        st::Installing{"1.0.0"},
        st::Ready{"1.0.0", true},
        st::Launching{"1.0.0"},
        st::Failed{"It broke."},
        st::Idle{},
    };
    double t = 0;
    for (const auto& status : statuses) {
        SCOPED_TRACE(status.index());
        launcher.set_status(status);
        document->poll();
        document->borrow_mut()->resolve(t += 0.016);
        const auto guard = document->borrow();
        const std::string html = vantor_dom::outer_html(*guard, document->main_node());
        EXPECT_EQ(html.find("status-card") != std::string::npos, status.index() != 0) << html;
    }
}

// A version as long as a manifest may name, in every status that shows one: every box lies inside
// the window, buttons included, and no text runs past its box's side, where it would be cut off or
// drawn outside the window.
TEST(LauncherDocument, TheLongestVersionKeepsEverythingInsideTheWindow) {
    namespace st = core::status;
    // The widest letter, 128 times: the most lines it can take.
    const std::string version(128, 'W');
    const core::LauncherStatus statuses[] = {
        st::Idle{},
        st::Checking{},
        st::Downloading{version, 1 << 20, 2 << 20},
        st::Installing{version},
        st::Ready{version, true},
        st::Launching{version},
        st::Failed{"Could not activate version " + version + ": Permission denied"},
    };
    for (const auto& status : statuses) {
        SCOPED_TRACE(status.index());
        const auto launcher = idle_launcher();
        launcher.set_installed_label(version);
        launcher.set_status(status);
        const auto document = window_document(launcher);
        auto guard = document->borrow_mut();
        guard->resolve(0);
        std::size_t buttons = 0;
        guard->walk_tree_order(0, [&](const vantor_dom::Node& n) {
            if (n.kind != vantor_dom::NodeKind::Element) {
                return true;
            }
            const auto [x, y] = n.absolute_position(0, 0);
            const auto& box = n.final_layout;
            const std::string what = n.expect_element_data().name.local + " at " + std::to_string(x) + ", " +
                                     std::to_string(y) + " size " + std::to_string(box.size.width) + " x " +
                                     std::to_string(box.size.height) + ", content " +
                                     std::to_string(box.content_size.width) + " wide";
            EXPECT_GE(x, -0.5f) << what;
            EXPECT_GE(y, -0.5f) << what;
            EXPECT_LE(x + box.size.width, 620.5f) << what;
            EXPECT_LE(y + box.size.height, 330.5f) << what;
            EXPECT_LE(box.content_size.width, box.size.width + 0.5f) << what;
            buttons += n.expect_element_data().name.local == "button";
            return true;
        });
        EXPECT_EQ(buttons, 2u);
    }
}

// A build version of the length release pipelines make (61 characters) is shown whole in every
// title that names it: the title's two lines hold all of its text, none of it hidden below them,
// where the version's end and the words after it ("is ready") were cut off without a sign, so that
// the title named a version that does not exist.
TEST(LauncherDocument, ARealisticLongVersionFitsTheTitleWhole) {
    namespace st = core::status;
    const std::string version = "1.0.0+build.20261217.0123456789abcdef0123456789abcdef01234567";
    ASSERT_EQ(version.size(), 61u);
    const core::LauncherStatus statuses[] = {
        st::Downloading{version, 1 << 20, 2 << 20},
        st::Installing{version},
        st::Ready{version, true},
        st::Launching{version},
    };
    for (const auto& status : statuses) {
        SCOPED_TRACE(status.index());
        const auto launcher = idle_launcher();
        launcher.set_installed_label(version);
        launcher.set_status(status);
        const auto document = window_document(launcher);
        auto guard = document->borrow_mut();
        guard->resolve(0);
        std::size_t titles = 0;
        guard->walk_tree_order(0, [&](const vantor_dom::Node& n) {
            if (n.kind == vantor_dom::NodeKind::Element && n.expect_element_data().name.local == "h1") {
                ++titles;
                const auto& box = n.final_layout;
                EXPECT_LE(box.content_size.height, box.size.height + 0.5f)
                    << "the title's text is " << box.content_size.height << " px tall in a box of "
                    << box.size.height;
                EXPECT_LE(box.content_size.width, box.size.width + 0.5f);
            }
            return true;
        });
        EXPECT_EQ(titles, 1u);
    }
}

vantor_shell_zindle::SceneRecord record_frame(vantor_dom::BaseDocument& doc, double time) {
    doc.resolve(time);
    vantor_shell_zindle::SceneRecord scene;
    vantor_paint::DocumentPainter(doc, 1.0, 620, 330, 0, 0).paint_scene(scene);
    return scene;
}

// The window shows its kept picture while the scene stays the same: an unchanged launcher must
// paint the same scene frame after frame, or every frame is painted anew.
TEST(LauncherDocument, AnUnchangedDocumentPaintsTheSameSceneEveryFrame) {
    const auto launcher = idle_launcher();
    const auto document = window_document(launcher);
    auto guard = document->borrow_mut();
    const auto first = record_frame(*guard, 0);
    const auto second = record_frame(*guard, 0.016);
    const auto& a = first.bytes();
    const auto& b = second.bytes();
    const auto parted = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    EXPECT_TRUE(first.same_picture(second)) << "the records part at byte " << (parted.first - a.begin())
                                            << " of " << a.size() << " and " << b.size();
}

}  // namespace
