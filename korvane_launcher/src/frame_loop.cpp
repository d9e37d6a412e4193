#include "korvane_launcher/frame_loop.hpp"

#include <cmath>
#include <optional>
#include <thread>

#include "corrin/deferred.hpp"
#include "corrin/runtime.hpp"
#include "corrin_native_dom/corrin_document.hpp"
#include "embedded_assets.hpp"
#include "grambly/framework_context.hpp"
#include "korvane_launcher_core/link.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"
#include "korvane_launcher_core/worker.hpp"
#include "korvane_launcher_ui/launcher_document.hpp"
#include "rich_text/font_collection.hpp"
#include "support/channel.hpp"
#include "vantor_shell_zindle/vantor_view.hpp"
#include "zindle/window_functions.hpp"

namespace korvane_launcher {

namespace core = korvane_launcher_core;
using vantor_shell_zindle::VantorView;

namespace {

constexpr grambly::FrameworkColor kClearColor{10 / 255.0f, 14 / 255.0f, 22 / 255.0f, 1.0f};

struct WindowSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

WindowSize current_window_size() {
    const auto [width, height] = zindle::screen_size();
    return {saturate_to_u32(width), saturate_to_u32(height)};
}

struct Interface {
    std::unique_ptr<VantorView> view;
    // The view's document owns it.
    corrin::Runtime* runtime = nullptr;
};

Interface build_interface(const core::SharedLauncher& launcher) {
    auto shell_events = support::make_channel<vantor_shell_zindle::ShellEvent>();
    auto document = make_launcher_document(launcher);
    corrin::Runtime* runtime = &document->runtime();
    const WindowSize size = current_window_size();
    return {VantorView::create(std::move(document), std::move(shell_events), grambly::gl_access().backend,
                               size.width, size.height),
            runtime};
}

// The window draws only when asked (input, a new size, an exposed window): ask for the next frame
// too when the view still has work for it, and when the component runtime has, or will have it
// from the worker's news.
void ask_for_the_frames_still_needed(const VantorView& view, corrin::Runtime& runtime) {
    const corrin::Waker wake_window([] { zindle::schedule_update(); });
    const bool runtime_has_work = runtime.poll_for_work(&wake_window);
    if (runtime_has_work || view.wants_next_frame()) {
        zindle::schedule_update();
    }
}

void hand_pending_links_to(const core::SharedLauncher& launcher) {
    for (const std::string& link : zindle::take_pending_links()) {
        if (auto canonical = core::normalize_link(link, true, launcher.channel())) {
            launcher.request_launch(std::move(canonical));
        }
    }
}

// The worker is detached only when the loop ends. With the Windows build's thread library under
// Wine, a thread detached as soon as it is made now and then never runs (a few in ten thousand
// here, none once detached later), and a launcher whose worker never ran would take every command
// and carry out none.
class DetachedAtEnd {
  public:
    explicit DetachedAtEnd(std::thread thread) : thread_(std::move(thread)) {}
    DetachedAtEnd(const DetachedAtEnd&) = delete;
    DetachedAtEnd& operator=(const DetachedAtEnd&) = delete;
    ~DetachedAtEnd() { thread_.detach(); }

  private:
    std::thread thread_;
};

}  // namespace

std::uint32_t saturate_to_u32(float value) {
    if (!(value > 0)) {
        return 0;
    }
    if (value >= 4294967296.0f) {
        return 4294967295u;
    }
    return static_cast<std::uint32_t>(value);
}

vantor_dom::DocumentConfig make_font_context() {
    rich_text::FontCollection fonts;
    fonts.register_fonts(support::SharedBytes::copy_of(outfit_regular_font()));
    fonts.register_fonts(support::SharedBytes::copy_of(outfit_semibold_font()));
    vantor_dom::DocumentConfig config;
    config.font_context = rich_text::SharedFontContext(rich_text::FontContext(std::move(fonts)));
    return config;
}

std::unique_ptr<corrin_native_dom::CorrinDocument> make_launcher_document(
    const core::SharedLauncher& launcher) {
    return korvane_launcher_ui::make_launcher_document(launcher, make_font_context());
}

grambly::Task launcher_main_loop(core::LauncherConfig config) {
    const std::optional<std::string> startup_link = config.open_link;
    auto [command_sender, command_receiver] = support::make_channel<core::WorkerCommand>();
    std::optional<core::SharedLauncher> launcher =
        core::SharedLauncher::create(std::move(command_sender), std::move(config));
    // Never joined: the worker holds its own handle, and an action still running when the window
    // closes is abandoned with the process.
    const DetachedAtEnd worker(std::thread(core::run_worker, std::move(command_receiver), *launcher));
    if (startup_link) {
        // No notifier is registered yet: the first render shows the launch already.
        launcher->request_launch(startup_link);
    }
    auto [view, runtime] = build_interface(*launcher);
    // Nothing else is drawn into the window.
    view->reuse_unchanged_frames(true);
    const std::size_t subscriber = grambly::register_input_subscriber();
    WindowSize last_size = current_window_size();

    while (!launcher->exit_requested()) {
        hand_pending_links_to(*launcher);
        grambly::replay_input_events(*view, subscriber);
        view->update();
        if (const WindowSize size = current_window_size(); size != last_size) {
            last_size = size;
            view->resize(size.width, size.height);
        }
        if (zindle::shown_frame_lost()) {
            view->picture_lost();
        }
        // A frame with nothing new for the view (the pointer moving over one node, say) is not
        // drawn, and one whose drawn scene equals the shown one (a hover that changes no style)
        // is not presented: either way the window keeps its picture.
        bool presented = false;
        if (view->needs_redraw()) {
            grambly::gl_access().flush();
            grambly::clear_background(kClearColor);
            presented = view->draw_with_ctx_at(grambly::gl_access().backend, 0, 0);
        }
        if (!presented) {
            zindle::keep_shown_frame();
        }
        ask_for_the_frames_still_needed(*view, *runtime);
        co_await grambly::next_frame();
    }

    view.reset();
    launcher.reset();
    grambly::get_context().quad_gl.reset();
}

}  // namespace korvane_launcher
