/*
 * Turns the launcher's current status into a tree of fixed markup templates plus the values that
 * fill their slots. On each render App takes the launcher handle from its hook, reads a snapshot
 * and the channel, and has the status turned first into plain texts and then into a card with a
 * progress bar. Clicks go the other way: a button's listener calls the launcher, whose redraw
 * notifier, registered on the first render, is App's own schedule callback. The launcher must be
 * provided as root context before that first render, or the program stops.
 */
#include "korvane_launcher_ui/app.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "corrin_native_dom/native_events.hpp"
#include "korvane_launcher_core/release_settings.hpp"
#include "support/stop.hpp"

namespace korvane_launcher_ui {

namespace {

using namespace corrin::markup;
using corrin::AttributeValue;
using corrin::Fragment;
using corrin::TextNode;
using corrin::VNode;
namespace status = korvane_launcher_core::status;

constexpr std::string_view kTarget = korvane_launcher_core::release_settings::artifact_target;

// The static local is built on the first call and lives until the program ends, so the pointer a
// VNode takes to it stays valid and is the same on every render. The slots and dynamic attributes
// carry no names: App fills them by position, so adding, removing or moving one here means
// changing App's lists in step.
const corrin::Template& frame_template() {
    static const corrin::Template t({el(
        "main", {cls("launcher")},
        {
            el("div", {cls("top-row")},
               {
                   el("div", {cls("brand-row")},
                      {
                          el("div", {cls("brand-mark")}, {text("K")}),
                          el("div", {el("div", {cls("brand")}, {text("KORVANE")}),
                                     el("div", {cls("product")}, {slot()})}),
                      }),
                   slot(),  // nothing in this build
               }),
            slot(),  // the status card
            el("footer",
               {el("div", {el("div", {cls("installed")}, {slot()}), el("div", {cls("target")}, {slot()})}),
                el("div", {cls("actions")},
                   {
                       el("button", {cls("secondary"), dyn_attr("disabled"), dyn_attr("onclick")},
                          {text("Update")}),
                       el("button", {dyn_attr("disabled"), dyn_attr("onclick")}, {text("Run")}),
                   })}),
        })});
    return t;
}

// Takes one dynamic attribute, the icon's class, and four nodes in document order: icon, eyebrow,
// title, detail. status_card supplies them in that order.
const corrin::Template& card_template() {
    static const corrin::Template t({el("section", {cls("status-card")},
                                        {
                                            el("div", {dyn_attr("class")}, {slot()}),
                                            el("div", {cls("status-copy")},
                                               {
                                                   el("div", {cls("eyebrow")}, {slot()}),
                                                   el("h1", {slot()}),
                                                   el("p", {slot()}),
                                               }),
                                        })});
    return t;
}

const corrin::Template& determinate_template() {
    static const corrin::Template t(
        {el("div", {cls("progress-track")}, {el("div", {cls("progress-value"), dyn_attr("style")})})});
    return t;
}

// Has no dynamic parts, so a VNode made from it needs neither attributes nor nodes.
const corrin::Template& indeterminate_template() {
    static const corrin::Template t(
        {el("div", {cls("progress-track indeterminate")}, {el("div", {cls("progress-value")})})});
    return t;
}

// The wording of one status, kept apart from the markup so that status_card can lay out every
// status the same way.
struct CardTexts {
    std::string word, title, detail;
    bool failed = false;
    std::optional<double> percent;  // none: indeterminate
};

// Idle gives nullopt, which status_card turns into no card at all. The channel changes the wording
// only while launching.
std::optional<CardTexts> card_texts(const korvane_launcher_core::LauncherStatus& s,
                                    korvane_launcher_core::ReleaseChannel channel) {
    // There is one overload per status and no catch-all, so a status type added to the variant
    // does not compile here until it has its own text.
    struct V {
        korvane_launcher_core::ReleaseChannel channel;
        std::optional<CardTexts> operator()(const status::Idle&) const { return std::nullopt; }
        std::optional<CardTexts> operator()(const status::Checking&) const {
            return CardTexts{"UPDATE SERVICE", "Checking for updates",
                             "Looking for the newest compatible release\u2026", false, std::nullopt};
        }
        std::optional<CardTexts> operator()(const status::Downloading& d) const {
            CardTexts t{"DOWNLOADING", fmt::format("Getting version {}", d.version), "", false, std::nullopt};
            if (d.total) {
                t.detail = fmt::format("{} of {}", format_byte_size(d.received), format_byte_size(*d.total));
                // A total of zero would divide by zero, so percent stays empty and the bar is
                // indeterminate, although the text still reads "0 B of 0 B".
                if (*d.total > 0) {
                    double p = static_cast<double>(d.received) / static_cast<double>(*d.total) * 100.0;
                    // Receiving 1572864 of 3145728 bytes gives 50.0 and the text "1.5 MB of 3.0
                    // MB"; the clamp keeps the bar within its track if more arrives than was
                    // announced.
                    t.percent = std::clamp(p, 0.0, 100.0);
                }
            } else {
                t.detail = fmt::format("{} downloaded", format_byte_size(d.received));
            }
            return t;
        }
        std::optional<CardTexts> operator()(const status::Installing& i) const {
            return CardTexts{"INSTALLING", fmt::format("Preparing version {}", i.version),
                             "Verifying and activating the release\u2026", false, 100.0};
        }
        std::optional<CardTexts> operator()(const status::Ready& r) const {
            return CardTexts{
                "READY", fmt::format("Version {} is ready", r.version),
                r.updated ? "The update was installed successfully." : "Your installation is up to date.",
                false, 100.0};
        }
        std::optional<CardTexts> operator()(const status::Launching& l) const {
            const char* name = channel == korvane_launcher_core::ReleaseChannel::Staging
                                   ? "Korvane World Staging"
                                   : "Korvane World";
            return CardTexts{"LAUNCHING", fmt::format("Starting {}", name),
                             fmt::format("Opening version {}\u2026", l.version), false, 100.0};
        }
        // The message is shown as it stands. The full bar keeps a failed action from looking as if
        // it were still in progress.
        std::optional<CardTexts> operator()(const status::Failed& f) const {
            return CardTexts{"ACTION FAILED", "The launcher could not complete the action", f.message, true,
                             100.0};
        }
    };
    return std::visit(V{channel}, s);
}

// The card and its bar are siblings in the returned fragment, card first. An empty fragment still
// fills App's slot, so the slots after it keep their positions.
Fragment status_card(const korvane_launcher_core::LauncherStatus& s,
                     korvane_launcher_core::ReleaseChannel channel) {
    Fragment fragment;
    auto texts = card_texts(s, channel);
    if (!texts) {
        return fragment;
    }
    VNode card(&card_template());
    card.attrs = {AttributeValue{std::string(texts->failed ? "status-icon error" : "status-icon")}};
    card.nodes = {
        TextNode{texts->failed ? "!" : "\u2022"},
        TextNode{
            fmt::format("{} \u00b7 {}", texts->word, korvane_launcher_core::release_channel_name(channel))},
        TextNode{texts->title},
        TextNode{texts->detail},
    };
    fragment.children.push_back(std::move(card));
    // Tests whether a value is present, not its size: a download at 0 percent still gets the
    // determinate bar, with "width: 0.0%".
    if (texts->percent) {
        VNode bar(&determinate_template());
        bar.attrs = {AttributeValue{fmt::format("width: {:.1f}%", *texts->percent)}};
        fragment.children.push_back(std::move(bar));
    } else {
        fragment.children.emplace_back(&indeterminate_template());
    }
    return fragment;
}

// The click listeners read the event through the process-wide converter, as every component
// listener does, and then act on their own handle of the shared state.
corrin::ListenerValue click_listener(corrin::Scope& scope, SharedLauncher launcher, bool run) {
    // The handle is captured by value because the listener runs after the render that made it,
    // when App's local launcher is gone.
    return scope.listener([launcher, run](corrin::RuntimeEvent& event) {
        // Reading it stops the program when the payload is missing or not pointer data.
        (void)event.mouse_data();
        if (run) {
            launcher.request_launch(std::nullopt);
        } else {
            launcher.request_update();
        }
    });
}

}  // namespace

// Units step at 1024 and one decimal is kept: 1536 gives "1.5 KB". Rounding does not move a value
// to the next unit, so 1048575 gives "1024.0 KB". MB is the largest unit, so a gibibyte reads
// "1024.0 MB".
std::string format_byte_size(std::uint64_t bytes) {
    if (bytes < 1024) {
        return fmt::format("{} B", bytes);
    }
    if (bytes < 1024 * 1024) {
        return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
    }
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576.0);
}

void provide_root_launcher(corrin::Runtime& runtime, const SharedLauncher& launcher) {
    runtime.root_scope().provide_context(std::make_shared<SharedLauncher>(launcher));
}

// The context is looked up only when the hook slot is first filled. Providing another launcher
// later therefore does not change the one an already rendered App uses.
SharedLauncher use_shared_launcher(corrin::Scope& scope) {
    return scope.use_hook<SharedLauncher>([&scope] {
        auto found = scope.consume_context<SharedLauncher>();
        if (!found) {
            support::stop("Could not find context korvane_launcher::SharedLauncher");
        }
        return *found;
    });
}

void use_redraw_notifier(corrin::Scope& scope, const SharedLauncher& launcher,
                         std::function<void()> schedule) {
    // The bool is only a placeholder for the slot; what matters is that the initialiser runs once.
    // Capturing by reference is enough because it runs during this call, and later renders leave
    // their schedule argument unused.
    scope.use_hook<bool>([&] {
        launcher.set_notifier(std::make_shared<const std::function<void()>>(std::move(schedule)));
        return true;
    });
}

// Both hooks run unconditionally and in the same order on every render, which hook slots rely on;
// keep them ahead of any branch.
VNode App(corrin::Scope& scope) {
    SharedLauncher launcher = use_shared_launcher(scope);
    use_redraw_notifier(scope, launcher, scope.schedule_update());
    auto snapshot = launcher.status_snapshot();
    auto channel = launcher.channel();
    bool busy = korvane_launcher_core::is_busy(launcher.status_snapshot().status);

    VNode frame(&frame_template());
    // In template order: Update's disabled and onclick, then Run's. Update is blocked only while
    // busy; Run also needs an installed version, so with none installed and nothing in progress
    // only Update can be clicked.
    frame.attrs = {
        AttributeValue{busy},
        click_listener(scope, launcher, false),
        AttributeValue{busy || !snapshot.installed_label},
        click_listener(scope, launcher, true),
    };
    // One node per slot, in template order: product, the empty top-row slot, status card,
    // installed label, target. The empty Fragment has to stay, or the later nodes would each land
    // one slot too early.
    frame.nodes = {
        TextNode{"HALVARO"},
        Fragment{},
        status_card(snapshot.status, channel),
        TextNode{snapshot.installed_label ? fmt::format("Installed: {}", *snapshot.installed_label)
                                          : std::string("No local version installed")},
        TextNode{std::string(kTarget)},
    };
    return frame;
}

// The context goes in before the runtime is handed out, so a caller cannot render App without a
// launcher to find.
std::unique_ptr<corrin::Runtime> make_launcher_runtime(const SharedLauncher& launcher) {
    auto runtime = std::make_unique<corrin::Runtime>(App);
    provide_root_launcher(*runtime, launcher);
    return runtime;
}

}  // namespace korvane_launcher_ui
