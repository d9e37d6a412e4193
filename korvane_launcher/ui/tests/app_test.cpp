/*
 * Drives the launcher's component tree through a SharedLauncher and checks what it renders and
 * sends. A status set on the launcher schedules a render, the document's poll carries it out, and
 * the resulting HTML is compared with a string that the helpers assemble. A click goes the other
 * way, through the button's listener into the command channel that the test reads. Two tests run
 * the runtime against a recording sink instead of a document. The last two need no tree: they
 * check the byte size texts and compare the embedded sheet with a rule table.
 */
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <fmt/format.h>

#include <thread>

#include "corrin/recording_sink.hpp"
#include "corrin_native_dom/corrin_document.hpp"
#include "korvane_launcher_core/release_settings.hpp"
#include "korvane_launcher_ui/app.hpp"
#include "korvane_launcher_ui/launcher_document.hpp"
#include "test_launcher_config.hpp"
#include "vantor_dom/serialize.hpp"

namespace korvane_launcher_ui {
namespace {

namespace core = korvane_launcher_core;
namespace st = korvane_launcher_core::status;
using vantor_dom::NodeId;

// Holds both ends a test needs: the launcher to change state with and the receiver on which the
// UI's commands arrive. doc stays null until build() is called, and html() dereferences it, so
// build() must come first. Since doc is declared last, it is destroyed before the launcher handle
// and the receiver.
struct Harness {
    support::Receiver<core::WorkerCommand> commands;
    SharedLauncher launcher;
    std::unique_ptr<corrin_native_dom::CorrinDocument> doc;

    // Leaves the document unbuilt, so that a test can set a status before build() to see a first
    // render, or after it to see a re-render. The release URL decides the channel name shown in
    // the card: the default gives Production, the staging base gives Staging.
    static Harness make(std::string_view release_url = core::release_settings::production_release_base) {
        auto [tx, rx] = support::make_channel<core::WorkerCommand>();
        core::LauncherConfig config =
            testing::test_launcher_config("/nonexistent/korvane-ui-test", release_url);
        auto launcher = SharedLauncher::create(std::move(tx), config);
        return Harness{std::move(rx), launcher, nullptr};
    }
    void build() { doc = make_launcher_document(launcher, vantor_dom::DocumentConfig{}); }
    std::string html() {
        auto guard = doc->borrow();
        const auto& main = guard->node(doc->main_node());
        // Serializes the mount point's first child, the launcher's own main element, so the mount
        // tag and its height style stay out of the expected strings.
        return vantor_dom::outer_html(*guard, main.children.at(0));
    }
};

// The expected tree, with the card and the footer's changing parts filled in.
// A "disabled" written on the first render comes before the listener attributes; one written by
// a later render is appended after them.
std::string frame(const std::string& card, const std::string& installed, bool update_disabled,
                  bool run_disabled, bool disabled_last = false) {
    // open is the start of the tag without its closing bracket, so that attributes can still be
    // added. For an enabled button d is empty and disabled_last changes nothing; for a disabled
    // Update button the order is class, disabled, click, key on a first render and class, click,
    // key, disabled on a later one.
    auto button = [&](const std::string& open, bool disabled, const char* key, const char* label) {
        std::string d = disabled ? " disabled=\"true\"" : "";
        std::string listener = std::string(" click=\"listener\" data-corrin-id=\"") + key + "\"";
        return open + (disabled_last ? listener + d : d + listener) + ">" + label + "</button>";
    };
    // KEYU and KEYR are placeholders that with_keys later swaps for the real listener keys. It
    // replaces exactly four characters, so another placeholder must have that length too.
    std::string update = button("<button class=\"secondary\"", update_disabled, "KEYU", "Update");
    std::string run = button("<button", run_disabled, "KEYR", "Run");
    return "<main class=\"launcher\"><div class=\"top-row\"><div class=\"brand-row\"><div "
           "class=\"brand-mark\">K</div>"
           "<div><div class=\"brand\">KORVANE</div><div "
           "class=\"product\">HALVARO</div></div></div><!----></div>" +
           card + "<footer><div><div class=\"installed\">" + installed +
           "</div><div class=\"target\">x86_64-pc-windows-msvc</div></div><div class=\"actions\">" + update +
           run + "</div></footer></main>";
}

// The strings go in as given, so text must be passed already escaped the way the serializer writes
// it; the failed case below does so for its angle brackets and ampersand. The progress markup
// follows the section as a sibling and is not nested in it.
std::string card(const std::string& icon_class, const std::string& icon, const std::string& eyebrow,
                 const std::string& title, const std::string& detail, const std::string& progress) {
    return "<section class=\"status-card\"><div class=\"" + icon_class + "\">" + icon +
           "</div><div class=\"status-copy\"><div class=\"eyebrow\">" + eyebrow + "</div><h1>" + title +
           "</h1><p>" + detail + "</p></div></section>" + progress;
}
// width is the number as rendered, with one decimal and no percent sign: "50.0" gives a style of
// "width: 50.0%".
std::string bar(const std::string& width) {
    return "<div class=\"progress-track\"><div class=\"progress-value\" style=\"width: " + width +
           "%\"></div></div>";
}
// There is no inline width here; the sheet's rule for the indeterminate track sets it to 38%. This
// is the bar for a download whose total is unknown or zero.
const std::string kIndeterminate =
    "<div class=\"progress-track indeterminate\"><div class=\"progress-value\"></div></div>";

// Listener keys depend on the mount order only; read them off the document to keep the table readable.
std::string with_keys(std::string expected, const std::string& actual) {
    // Finds the label, then searches backwards for the nearest key attribute, which is the one on
    // that label's button. The 16 is the length of the attribute name with its equals sign and
    // opening quote, so start lands on the key's first character and the key runs to the next
    // quote.
    auto key_after = [&](const char* label) {
        auto pos = actual.find(label);
        auto start = actual.rfind("data-corrin-id=\"", pos) + 16;
        return actual.substr(start, actual.find('"', start) - start);
    };
    // Replaces the first occurrence of the marker and leaves the text alone if there is none.
    auto replace = [&](const char* marker, const std::string& value) {
        auto p = expected.find(marker);
        if (p != std::string::npos) {
            expected.replace(p, 4, value);
        }
    };
    // The brackets are part of the search text, so the match is an element whose whole text is
    // Update and not the word inside a card's title or detail.
    replace("KEYU", key_after(">Update<"));
    replace("KEYR", key_after(">Run<"));
    return expected;
}

// Renders each status twice, once as the first render and once as a change after the build, and
// compares the whole tree. Both ways must give the same elements and text; the order of the
// disabled attribute is what may differ.
TEST(App, TreePerStatus) {
    const std::string eyebrow_sep = " \u00b7 Production";
    // The percentages follow from the byte counts: 1048576 of 2097152 gives 50.0, and 4096 of 1024
    // would give 400 but is held at 100.0. A total of 0 allows no ratio, so it takes the
    // indeterminate bar while the detail still names the total. An empty comment as the card is
    // what Idle renders in the card's place.
    struct Case {
        const char* name;
        core::LauncherStatus status;
        bool installed;
        std::string card;
        // While work is in progress both buttons are disabled, even with a version installed, as
        // in the checking row. Idle without an installed version disables Run alone.
        bool update_disabled, run_disabled;
    } cases[] = {
        {"idle, nothing installed", st::Idle{}, false, "<!---->", false, true},
        {"idle, installed", st::Idle{}, true, "<!---->", false, false},
        {"checking", st::Checking{}, true,
         card("status-icon", "\u2022", "UPDATE SERVICE" + eyebrow_sep, "Checking for updates",
              "Looking for the newest compatible release\u2026", kIndeterminate),
         true, true},
        {"downloading with total", st::Downloading{"1.2.3", 1048576, 2097152}, true,
         card("status-icon", "\u2022", "DOWNLOADING" + eyebrow_sep, "Getting version 1.2.3",
              "1.0 MB of 2.0 MB", bar("50.0")),
         true, true},
        {"downloading, 0 of 2048", st::Downloading{"1.2.3", 0, 2048}, false,
         card("status-icon", "\u2022", "DOWNLOADING" + eyebrow_sep, "Getting version 1.2.3", "0 B of 2.0 KB",
              bar("0.0")),
         true, true},
        {"downloading, more than the total", st::Downloading{"1.2.3", 4096, 1024}, false,
         card("status-icon", "\u2022", "DOWNLOADING" + eyebrow_sep, "Getting version 1.2.3",
              "4.0 KB of 1.0 KB", bar("100.0")),
         true, true},
        {"downloading, total 0", st::Downloading{"1.2.3", 5, 0}, false,
         card("status-icon", "\u2022", "DOWNLOADING" + eyebrow_sep, "Getting version 1.2.3", "5 B of 0 B",
              kIndeterminate),
         true, true},
        {"downloading without total", st::Downloading{"1.2.3", 1023, std::nullopt}, false,
         card("status-icon", "\u2022", "DOWNLOADING" + eyebrow_sep, "Getting version 1.2.3",
              "1023 B downloaded", kIndeterminate),
         true, true},
        {"installing", st::Installing{"1.2.3"}, false,
         card("status-icon", "\u2022", "INSTALLING" + eyebrow_sep, "Preparing version 1.2.3",
              "Verifying and activating the release\u2026", bar("100.0")),
         true, true},
        {"ready, updated", st::Ready{"1.2.3", true}, true,
         card("status-icon", "\u2022", "READY" + eyebrow_sep, "Version 1.2.3 is ready",
              "The update was installed successfully.", bar("100.0")),
         false, false},
        {"ready, current", st::Ready{"1.2.3", false}, true,
         card("status-icon", "\u2022", "READY" + eyebrow_sep, "Version 1.2.3 is ready",
              "Your installation is up to date.", bar("100.0")),
         false, false},
        {"launching", st::Launching{"installed version"}, false,
         card("status-icon", "\u2022", "LAUNCHING" + eyebrow_sep, "Starting Korvane World",
              "Opening version installed version\u2026", bar("100.0")),
         true, true},
        {"failed", st::Failed{"Download failed: <oops> & more"}, true,
         card("status-icon error", "!", "ACTION FAILED" + eyebrow_sep,
              "The launcher could not complete the action", "Download failed: &lt;oops&gt; &amp; more",
              bar("100.0")),
         false, false},
    };
    for (auto& c : cases) {
        // Both as the first render and as a re-render from Idle.
        for (bool first : {true, false}) {
            // A new harness per pass keeps the previous row's status and tree out of this one.
            auto h = Harness::make();
            // Set before the build in both passes, so the label never counts as part of the
            // re-render.
            h.launcher.set_installed_label(c.installed ? std::optional<std::string>("1.2.0") : std::nullopt);
            if (first) {
                h.launcher.set_status(c.status);
                h.build();
            } else {
                h.build();
                h.launcher.set_status(c.status);
                // This holds for the Idle rows too: setting the status that is already shown still
                // schedules a render.
                EXPECT_TRUE(h.doc->poll()) << c.name;
            }
            std::string installed = c.installed ? "Installed: 1.2.0" : "No local version installed";
            std::string actual = h.html();
            // Run starts disabled when nothing is installed, so its attribute comes first then.
            bool run_first = !first && !c.installed;
            std::string expected = frame(c.card, installed, c.update_disabled, c.run_disabled, !first);
            if (run_first && c.run_disabled) {
                // Only Run's tag has click directly after the tag name, since Update's starts with
                // its class. The replaced stretch ends just before the bracket that closes Run's
                // opening tag, so the label stays.
                auto at = expected.find("<button click=");
                auto end = expected.find(">Run<");
                expected.replace(at, end - at,
                                 "<button disabled=\"true\" click=\"listener\" data-corrin-id=\"KEYR\"");
            }
            // The keys are copied from the actual HTML, so this checks where they stand and not
            // their values.
            EXPECT_EQ(actual, with_keys(expected, actual))
                << c.name << (first ? " (first render)" : " (re-render)");
        }
    }
}

// The staging release base changes two texts: the channel name after the dot in the eyebrow, and
// the title, which gains the word Staging that the production title goes without.
TEST(App, StagingEyebrowAndLaunchTitle) {
    auto h = Harness::make(core::release_settings::staging_release_base);
    h.launcher.set_status(st::Launching{"2.0"});
    h.build();
    auto html = h.html();
    EXPECT_NE(html.find("LAUNCHING \u00b7 Staging"), std::string::npos);
    EXPECT_NE(html.find("<h1>Starting Korvane World Staging</h1>"), std::string::npos);
}

// Follows one click all the way round: the listener sends an Update command and marks the launcher
// busy, the next poll shows the checking card with the button disabled, and a status set from
// another thread then replaces that card.
TEST(App, UpdateClickSendsTheCommandAndReRenders) {
    auto h = Harness::make();
    h.build();
    NodeId update = 0, label = 0;
    {
        // The read borrow ends with this block, before the dispatch lets listeners act on the same
        // document.
        auto guard = h.doc->borrow();
        guard->walk_tree_order(h.doc->main_node(), [&](const vantor_dom::Node& n) {
            if (n.kind == vantor_dom::NodeKind::Text && n.text_data()->content == "Update") {
                label = n.id;
                update = *n.parent;
                return false;
            }
            return true;
        });
    }
    // The event's target is the text node inside the button, as for a real click on the label. The
    // listener sits on the button, so it is reached through the chain of nodes passed to the
    // dispatch.
    auto click = dom_types::DomEvent::make(
        label, dom_types::DomEventData::pointer(dom_types::DomEventKind::Click, {}));
    std::vector<NodeId> chain;
    {
        auto guard = h.doc->borrow();
        chain = guard->node_chain(label);
    }
    h.doc->dispatch_dom_event(chain, click);
    // The command is already in the channel before any poll, so sending it does not wait for a
    // render.
    auto command = h.commands.try_recv();
    ASSERT_TRUE(command);
    EXPECT_TRUE(std::holds_alternative<core::command::Update>(*command));
    EXPECT_TRUE(h.doc->poll());  // the notifier scheduled a render
    EXPECT_NE(h.html().find("Checking for updates"), std::string::npos);
    {
        auto guard = h.doc->borrow();
        // The button is looked up by the id it had before the render, so the update must change
        // the existing node and not build a new one.
        EXPECT_TRUE(guard->node(update).attr("disabled"));
    }
    // Busy now: the disabled button takes no click, and nothing more is sent.
    h.doc->dispatch_dom_event(chain, click);
    // The first click's command was taken out above, so an empty channel also shows that the first
    // click sent just one.
    EXPECT_FALSE(h.commands.try_recv());
    // The worker reports from its own thread; the next poll renders it.
    std::thread([&] { h.launcher.set_status(st::Ready{"1.0", true}); }).join();
    EXPECT_TRUE(h.doc->poll());
    EXPECT_NE(h.html().find("Version 1.0 is ready"), std::string::npos);
    // The previous poll used up the pending work, and without a new change there is nothing to
    // render.
    EXPECT_FALSE(h.doc->poll());
}

// Two launchers are provided to one runtime, and the later one must win for both directions:
// commands sent from the tree and changes that cause a render.
TEST(App, ComponentsUseTheLastLauncherProvidedBeforeTheBuild) {
    auto first = Harness::make();
    auto second = Harness::make();
    auto runtime = make_launcher_runtime(first.launcher);
    // This has to happen before the runtime moves into the document and the tree is built, as the
    // components take their launcher from the context during the build.
    provide_root_launcher(*runtime, second.launcher);
    corrin_native_dom::CorrinDocument doc(std::move(runtime), vantor_dom::DocumentConfig{});
    doc.initial_build();
    NodeId label = 0;
    std::vector<NodeId> chain;
    {
        auto guard = doc.borrow();
        guard->walk_tree_order(doc.main_node(), [&](const vantor_dom::Node& n) {
            if (n.kind == vantor_dom::NodeKind::Text && n.text_data()->content == "Update") {
                label = n.id;
                return false;
            }
            return true;
        });
        chain = guard->node_chain(label);
    }
    auto click = dom_types::DomEvent::make(
        label, dom_types::DomEventData::pointer(dom_types::DomEventKind::Click, {}));
    doc.dispatch_dom_event(chain, click);
    // Each launcher has its own channel, so the one that holds the command shows which launcher
    // the listener used.
    EXPECT_FALSE(first.commands.try_recv());
    EXPECT_TRUE(second.commands.try_recv());
    // The second launcher's notifier is the App's: its change renders.
    EXPECT_TRUE(doc.poll());
    first.launcher.set_status(st::Ready{"1.0", true});
    EXPECT_FALSE(doc.poll());
}

// Builds the runtime straight from App and so skips make_launcher_runtime, which would have
// provided the launcher. Creating the runtime is still fine; the lookup happens during rebuild,
// which must end the process with this message. The statement runs in a child process, so the test
// program itself goes on.
TEST(AppDeathTest, AMissingLauncherContextStops) {
    corrin::Runtime runtime(App);
    corrin::RecordingSink sink;
    EXPECT_DEATH(runtime.rebuild(sink), "Could not find context korvane_launcher::SharedLauncher");
}

// Uses the runtime without a document, because the sink's log shows the separate writes that
// finished HTML would hide. Going from 1024 to 2048 of 4096 bytes moves the bar from 25.0% to
// 50.0%, and the title, the eyebrow and the buttons must not be written again.
TEST(App, ProgressChangeWritesOnlyTheDifference) {
    auto h = Harness::make();
    h.launcher.set_status(st::Downloading{"1.2.3", 1024, 4096});
    auto runtime = make_launcher_runtime(h.launcher);
    // The first build gets a sink of its own, so the log checked below holds nothing but the
    // second render.
    corrin::RecordingSink build;
    runtime->rebuild(build);
    h.launcher.set_status(st::Downloading{"1.2.3", 2048, 4096});
    ASSERT_TRUE(runtime->has_pending_work());
    corrin::RecordingSink change;
    runtime->render_immediate(change);
    ASSERT_EQ(change.log.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // whatever the log entry holds after the value is not compared.
    EXPECT_EQ(change.log[0].rfind("set-text \"2.0 KB of 4.0 KB\"", 0), 0u) << change.log[0];
    EXPECT_EQ(change.log[1].rfind("attr style \"width: 50.0%\"", 0), 0u) << change.log[1];
}

// The unit is chosen from the exact count before rounding: 1048575 is one byte short of a
// megabyte, so it stays in KB, and 1023.999 then rounds to "1024.0 KB". MB is the largest unit, so
// 5 times 2 to the 30th, divided by 1048576, reads 5120.0 MB. The constant needs its ull suffix
// because the shift would overflow an int.
TEST(App, ByteSizes) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"},          {1023, "1023 B"},         {1024, "1.0 KB"}, {1048575, "1024.0 KB"},
                 {1048576, "1.0 MB"}, {5ull << 30, "5120.0 MB"}};
    for (const auto& c : cases) {
        EXPECT_EQ(format_byte_size(c.bytes), c.text);
    }
}

// Rebuilds the sheet's text from a table and compares it with the embedded bytes. A change to the
// sheet therefore needs the same change here, along with the rule count and the byte size if they
// move.
TEST(LauncherStylesheet, MatchesItsRuleTable) {
    struct Rule {
        const char* selector;
        std::vector<const char*> decls;
    };
    // The order is that of the sheet and is part of what is compared. It also matters to the
    // cascade: button:disabled has the same specificity as button:hover and button.secondary, so
    // it overrides their colours because it comes last.
    const std::vector<Rule> rules = {
        {"*", {"box-sizing: border-box"}},
        {"html, body",
         {"width: 100%", "height: 100%", "margin: 0", "overflow: hidden",
          "font-family: \"Outfit\", sans-serif", "color: #f4f7fb", "background: #0a0e16"}},
        {".launcher",
         {"width: 100%", "height: 100%", "padding: 28px 30px 24px", "display: flex", "flex-direction: column",
          "background: linear-gradient(145deg, #111a2a 0%, #0a0e16 62%, #111422 100%)"}},
        {".top-row",
         {"display: flex", "align-items: flex-start", "justify-content: space-between", "gap: 24px"}},
        {".brand-row", {"display: flex", "align-items: center", "gap: 12px"}},
        {".brand-mark",
         {"width: 38px", "height: 38px", "border: 1px solid #66d8ff", "border-radius: 10px", "display: flex",
          "align-items: center", "justify-content: center", "color: #76ddff", "font-size: 21px",
          "font-weight: 600", "background: #112638"}},
        {".brand", {"color: #9ba8bb", "font-size: 10px", "font-weight: 600", "letter-spacing: 2px"}},
        {".product",
         {"margin-top: 1px", "color: #f7fbff", "font-size: 16px", "font-weight: 600",
          "letter-spacing: 0.6px"}},
        {".channel-picker", {"width: 170px"}},
        {".channel-label",
         {"display: block", "margin-bottom: 5px", "color: #718096", "font-size: 9px", "font-weight: 600",
          "letter-spacing: 1.2px"}},
        {".channel-select",
         {"width: 100%", "height: 32px", "padding: 0 10px", "border: 1px solid #41546d", "border-radius: 7px",
          "display: flex", "align-items: center", "justify-content: space-between", "color: #eafaff",
          "background: #142333", "font-family: \"Outfit\", sans-serif", "font-size: 11px", "font-weight: 400",
          "cursor: pointer"}},
        {".channel-select:hover", {"background: #192b3e"}},
        {".channel-select:disabled", {"color: #657287", "background: #151d29", "cursor: default"}},
        {".channel-chevron", {"color: #72cae8", "font-size: 14px"}},
        {".channel-menu",
         {"width: 100%", "margin-top: 5px", "padding: 4px", "border: 1px solid #41546d", "border-radius: 7px",
          "display: flex", "flex-direction: column", "gap: 2px", "background: #111c2a"}},
        {"button.channel-option",
         {"width: 100%", "min-width: 0", "height: 29px", "padding: 0 8px", "border: 0", "color: #aeb9c8",
          "background: transparent", "font-weight: 400", "text-align: left"}},
        {"button.channel-option:hover", {"background: #1c3044"}},
        {"button.channel-option.active", {"color: #70d6f7", "background: #172b3d"}},
        {".status-card",
         {"margin-top: 35px", "display: flex", "align-items: flex-start", "gap: 15px", "min-height: 91px"}},
        {".status-icon",
         {"flex: none", "width: 26px", "height: 26px", "border-radius: 50%", "border: 1px solid #4abfe9",
          "background: #12354a", "color: #6edcff", "display: flex", "align-items: center",
          "justify-content: center", "font-size: 23px", "line-height: 20px"}},
        {".status-icon.error",
         {"border-color: #ff807c", "background: #3a2026", "color: #ff9692", "font-size: 15px",
          "font-weight: 600"}},
        {".status-copy", {"flex: 1", "min-width: 0"}},
        {".eyebrow", {"color: #62cdef", "font-size: 10px", "font-weight: 600", "letter-spacing: 1.5px"}},
        // Two lines at most, a long version broken where it must be, so that the title stays in
        // the window and leaves the footer room; broken at the line's end rather than moved whole
        // to a line of its own, so that a build version of realistic length fits the two lines.
        {"h1",
         {"margin: 5px 0 4px", "font-size: 22px", "line-height: 27px", "font-weight: 600", "max-height: 54px",
          "overflow: hidden", "overflow-wrap: anywhere", "word-break: break-all"}},
        {"p",
         {"margin: 0", "color: #9ca9bb", "font-size: 13px", "line-height: 18px", "max-height: 38px",
          "overflow: hidden", "overflow-wrap: anywhere"}},
        {".progress-track",
         {"width: 100%", "height: 4px", "margin-top: 10px", "overflow: hidden", "border-radius: 3px",
          "background: #202a3a"}},
        {".progress-value", {"height: 100%", "border-radius: 3px", "background: #5bd4fa"}},
        {".progress-track.indeterminate .progress-value",
         {"width: 38%", "margin-left: 31%", "background: #3aaed5"}},
        {"footer",
         {"flex: 1", "min-height: 55px", "display: flex", "align-items: flex-end",
          "justify-content: space-between"}},
        // A version of any length the manifest allows wraps beside the buttons, never pushing them out.
        {".installed", {"color: #7f8b9d", "font-size: 11px", "overflow-wrap: anywhere"}},
        {".target", {"margin-top: 2px", "color: #596577", "font-family: monospace", "font-size: 9px"}},
        {".actions", {"display: flex", "gap: 8px"}},
        {"button",
         {"min-width: 94px", "height: 34px", "padding: 0 18px", "border: 1px solid #51c7ed",
          "border-radius: 7px", "color: #eafaff", "background: #153a4d",
          "font-family: \"Outfit\", sans-serif", "font-size: 12px", "font-weight: 600", "cursor: pointer"}},
        {"button:hover", {"background: #1c4b62"}},
        {"button.secondary", {"border-color: #506078", "color: #c0cad7", "background: #182333"}},
        {"button.secondary:hover", {"background: #202e42"}},
        {"button:disabled",
         {"border-color: #303b4c", "color: #5f6b7c", "background: #151d29", "cursor: default"}},
    };
    ASSERT_EQ(rules.size(), 37u);
    std::string text;
    // Writes CRLF line ends, four spaces before a declaration, and an empty line between rules but
    // none after the last. The first rule comes to 37 bytes: 5 for its opening line, 29 for
    // box-sizing and 3 for the closing brace.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        text += std::string(rules[i].selector) + " {\r\n";
        for (const char* d : rules[i].decls) {
            text += std::string("    ") + d + ";\r\n";
        }
        text += "}\r\n";
    }
    auto sheet = launcher_stylesheet();
    EXPECT_EQ(sheet.size(), 5058u);
    EXPECT_EQ(text.size(), 5058u);
    // Returns the raw 32 bytes as a string and not as hex. Equal sizes alone would miss a changed
    // colour digit; the digests differ then.
    auto digest = [](std::string_view s) {
        unsigned char md[SHA256_DIGEST_LENGTH];
        SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), md);
        return std::string(reinterpret_cast<const char*>(md), sizeof md);
    };
    EXPECT_EQ(digest(sheet), digest(text));
}

}  // namespace
}  // namespace korvane_launcher_ui
