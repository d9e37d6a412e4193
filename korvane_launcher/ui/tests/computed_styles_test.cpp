// The launcher's document, as the running launcher builds it, against the computed values that
// headless Chromium reports for the same HTML and sheets (tools/css/capture_launcher.mjs). With
// KORVANE_WRITE_LAUNCHER_PAGES set, the test writes the pages the capture reads instead.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "corrin_native_dom/corrin_document.hpp"
#include "css_engine/serialize.hpp"
#include "korvane_launcher_core/release_settings.hpp"
#include "korvane_launcher_ui/app.hpp"
#include "korvane_launcher_ui/launcher_document.hpp"
#include "support/path_text.hpp"
#include "test_launcher_config.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/mutator.hpp"

namespace korvane_launcher_ui {
namespace {

namespace core = korvane_launcher_core;
namespace st = korvane_launcher_core::status;
using vantor_dom::NodeId;

// The literals are joined at compile time, so the macro must expand to a string literal. File
// names are appended directly, which is why the path ends in a slash.
const std::string kData = KORVANE_UI_TEST_DATA "/computed_styles/";

// name is the stem of the page's HTML and expected JSON files and its entry in pages.json, so
// renaming a page means renaming its data.
struct Page {
    const char* name;
    core::LauncherStatus status;
    bool installed;
    // It must equal the button's text exactly, or no element is hovered.
    const char* hover;  // the label of the button under the pointer, if any
};

// The restyle test below takes the entry at index 1 and relies on it having Update hovered and
// enabled, so new pages belong after it.
const Page kPages[] = {
    {"idle-nothing-installed", st::Idle{}, false, nullptr},
    {"idle-update-hovered", st::Idle{}, true, "Update"},
    {"checking-disabled-run-hovered", st::Checking{}, true, "Run"},
    {"downloading", st::Downloading{"1.2.3", 1048576, 2097152}, true, nullptr},
    {"downloading-without-total", st::Downloading{"1.2.3", 1023, std::nullopt}, false, nullptr},
    {"installing", st::Installing{"1.2.3"}, false, nullptr},
    {"ready-run-hovered", st::Ready{"1.2.3", true}, true, "Run"},
    {"launching", st::Launching{"1.2.3"}, true, nullptr},
    {"failed", st::Failed{"Download failed: <oops> & more"}, true, nullptr},
};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which then fails
// the comparison with the page.
std::string read_file(const std::string& path) {
    std::ifstream in(support::utf8_path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// hovered is a position in elements and not a NodeId; the same numbering goes into pages.json.
// commands keeps the receiving end of the channel alive along with the document.
struct Built {
    std::unique_ptr<corrin_native_dom::CorrinDocument> doc;
    support::Receiver<core::WorkerCommand> commands;
    std::vector<NodeId> elements;  // in tree order
    std::optional<std::size_t> hovered;
};

// Builds one page and leaves it fully styled. The label and status are set before the document is
// made, so the tree is a first render and needs no poll. The hover comes last, since it needs the
// button's id and the layout parents filled in below.
Built build(const Page& page) {
    auto [tx, rx] = support::make_channel<core::WorkerCommand>();
    core::LauncherConfig config = testing::test_launcher_config("/nonexistent/korvane-ui-test");
    auto launcher = SharedLauncher::create(std::move(tx), config);
    launcher.set_installed_label(page.installed ? std::optional<std::string>("1.2.0") : std::nullopt);
    launcher.set_status(page.status);
    vantor_dom::DocumentConfig doc_config;
    doc_config.viewport = dom_types::Viewport{620, 330, 1.0f, 1.0f, dom_types::ColorScheme::Light};
    Built b{make_launcher_document(launcher, doc_config), std::move(rx), {}, {}};
    // The document lives on the heap, so returning b moves the pointer and not the document this
    // guard refers to.
    auto guard = b.doc->borrow_mut();
    auto& doc = *guard;
    // Without boxes yet, each node's layout parent is its parent, as box construction makes it for
    // this tree; hover follows layout parents.
    doc.nodes().for_each(
        [](const vantor_dom::Node& n) { const_cast<vantor_dom::Node&>(n).layout_parent = n.parent; });
    std::optional<NodeId> hover;
    // Tree order matters: the expected values are matched with these elements by index. A parent
    // comes before its text, so the hovered button is already in the list when its label is met.
    doc.walk_tree_order(0, [&](const vantor_dom::Node& n) {
        if (n.kind == vantor_dom::NodeKind::Element) {
            b.elements.push_back(n.id);
        }
        if (page.hover && n.kind == vantor_dom::NodeKind::Text && n.text_data()->content == page.hover) {
            hover = n.parent;
        }
        return true;
    });
    // Styles the tree without hover first; if a button is hovered, the second pass restyles what
    // the hover changed.
    doc.run_style_recalc(0);
    if (hover) {
        vantor_dom::set_hover_to_hit(doc, *hover, false);
        doc.run_style_recalc(0);
        b.hovered = static_cast<std::size_t>(std::find(b.elements.begin(), b.elements.end(), *hover) -
                                             b.elements.begin());
    }
    return b;
}

// The same string is written for the capture and compared by the test. The doctype keeps the
// browser in standards mode, where quirks cannot alter the values.
std::string page_html(Built& b) {
    return "<!DOCTYPE html>" + launcher_markup(*b.doc, b.doc->html_node()) + "\n";
}

TEST(LauncherComputedStyles, EveryElementMatchesChromiumInEveryStatus) {
    // The variable only has to be set; its value is not read. In this mode the pages are written
    // and the test is skipped without comparing.
    if (std::getenv("KORVANE_WRITE_LAUNCHER_PAGES")) {
        std::string manifest = "[\n";
        for (const auto& page : kPages) {
            auto b = build(page);
            std::ofstream(support::utf8_path(kData + page.name + ".html")) << page_html(b);
            // The manifest starts as two characters, a bracket and a newline, so a longer one
            // already has an entry and needs a comma first.
            manifest += std::string(manifest.size() > 2 ? ",\n" : "") + "  {\"name\": \"" + page.name +
                        "\", \"hover\": " + (b.hovered ? std::to_string(*b.hovered) : "null") + "}";
        }
        std::ofstream(support::utf8_path(kData + "pages.json")) << manifest << "\n]\n";
        GTEST_SKIP() << "pages written to " << kData;
    }
    std::size_t compared = 0;
    for (const auto& page : kPages) {
        auto b = build(page);
        // A page that changed needs capturing again: its expectations belong to the old one.
        ASSERT_EQ(page_html(b), read_file(kData + page.name + ".html")) << page.name;
        rapidjson::Document expected;
        expected.Parse(read_file(kData + page.name + ".expected.json").c_str());
        ASSERT_FALSE(expected.HasParseError()) << page.name;
        const auto& elements = expected["elements"];
        // Elements are paired by index, so a different count or tag stops the test; the
        // comparisons after it would set one element against another.
        ASSERT_EQ(elements.Size(), b.elements.size()) << page.name;
        auto guard = b.doc->borrow();
        for (rapidjson::SizeType i = 0; i < elements.Size(); ++i) {
            const auto& node = guard->node(b.elements[i]);
            const auto& want = elements[i];
            ASSERT_EQ(node.expect_element_data().name.local, want["tag"].GetString())
                << page.name << " #" << i;
            const auto* style = node.primary_styles();
            ASSERT_TRUE(style) << page.name << " #" << i;
            // The flag is compared for the hovered button's ancestors too, which :hover also
            // matches.
            EXPECT_EQ((node.element_state & vantor_dom::element_state::kHover) != 0, want["hover"].GetBool())
                << page.name << " #" << i;
            for (const auto& v : want["values"].GetObject()) {
                std::string property = v.name.GetString();
                auto got = css_engine::serialize_computed_value(*style, property);
                // A style query reports an automatic minimum size as 0px outside flex and grid
                // containers; the computed value stays auto.
                const auto* parent = node.parent ? guard->node(*node.parent).primary_styles() : nullptr;
                // Without a parent style, as at the root, the container counts as flow. An h1
                // inside .status-copy thus turns its automatic min-height into 0px, while a button
                // inside .actions, a flex container, keeps auto.
                auto inside = parent ? parent->box->display.inside : css_engine::DisplayInside::Flow;
                bool in_container =
                    inside == css_engine::DisplayInside::Flex || inside == css_engine::DisplayInside::Grid;
                if ((property == "min-width" || property == "min-height") && got == "auto" && !in_container) {
                    got = "0px";
                }
                // A property that could not be serialized becomes a question mark, so it shows as
                // a mismatch.
                EXPECT_EQ(got.value_or("?"), v.value.GetString())
                    << page.name << " #" << i << " <" << want["tag"].GetString() << "> " << property;
                ++compared;
            }
        }
    }
    // Guards against passing on expected files with few or no values.
    EXPECT_GT(compared, 1000u);
}

// The restyle counters on the real document: each change recomputes the styles of exactly the
// elements its selectors reach, and a frame without change walks nothing.
TEST(LauncherRestyle, EachChangeRestylesWhatItsSelectorsReach) {
    auto b = build(kPages[1]);  // idle, installed, Update hovered
    auto guard = b.doc->borrow_mut();
    auto& doc = *guard;
    auto find = [&](const char* label) {
        NodeId found = 0;
        doc.walk_tree_order(0, [&](const vantor_dom::Node& n) {
            if (n.kind == vantor_dom::NodeKind::Text && n.text_data()->content == label) {
                found = *n.parent;
                return false;
            }
            return true;
        });
        return found;
    };
    NodeId update = find("Update"), run = find("Run");
    // The parent shared by both buttons. Hovering it takes the pointer off both while their
    // ancestors stay hovered.
    NodeId actions = *doc.node(update).parent;
    // Applies one change, runs one recalc and returns, in tree order, the elements whose style
    // object was replaced. Pointers are compared, not values, so a restyle that ends in equal
    // values still counts. The engine's own count for that recalc must agree.
    auto restyled_by = [&](const std::function<void()>& change) {
        std::map<NodeId, const css_engine::ComputedStyle*> before;
        for (NodeId id : b.elements) {
            before[id] = doc.node(id).primary_styles();
        }
        change();
        doc.run_style_recalc(0);
        std::vector<NodeId> out;
        for (NodeId id : b.elements) {
            if (doc.node(id).primary_styles() != before[id]) {
                out.push_back(id);
            }
        }
        EXPECT_EQ(doc.style_recalc_stats().styled, out.size());
        return out;
    };
    auto traversals = doc.style_recalc_stats().traversals;
    EXPECT_EQ(restyled_by([] {}), std::vector<NodeId>{});
    EXPECT_EQ(doc.style_recalc_stats().traversals, traversals);  // an idle frame walks nothing

    // The rows build on each other: each starts from the hover and attributes the one before left
    // behind, beginning with Update hovered. Moving from Run to Update restyles both, one losing
    // the hover and the other gaining it.
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::vector<NodeId> restyled;
    } cases[] = {
        {"pointer to the gap between the buttons",
         [&] { vantor_dom::set_hover_to_hit(doc, actions, false); },
         {update}},
        {"pointer onto Run", [&] { vantor_dom::set_hover_to_hit(doc, run, false); }, {run}},
        {"pointer from Run to Update",
         [&] { vantor_dom::set_hover_to_hit(doc, update, false); },
         {update, run}},
        {"Update disabled",
         [&] { doc.mutate().set_attribute(update, vantor_dom::QualName::plain("disabled"), "true"); },
         {update}},
        {"Update enabled again",
         [&] { doc.mutate().clear_attribute(update, vantor_dom::QualName::plain("disabled")); },
         {update}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(restyled_by(c.apply), c.restyled) << c.change;
    }

    // A sheet added late restyles the document once; the frame after it walks nothing.
    traversals = doc.style_recalc_stats().traversals;
    {
        auto m = doc.mutate();
        NodeId style = m.create_element(vantor_dom::QualName::html("style"), {});
        NodeId text = m.create_text_node(".brand { color: rgb(1, 2, 3) }");
        // The text goes into the style element before that is put in the head, so the sheet is
        // complete when it joins the document.
        NodeId one[] = {text};
        m.append_children(style, one);
        NodeId two[] = {style};
        m.append_children(b.doc->head_node(), two);
    }
    doc.run_style_recalc(0);
    doc.run_style_recalc(0);
    // traversals is a running total, so two recalcs that add one show that the second found
    // nothing to do.
    EXPECT_EQ(doc.style_recalc_stats().traversals, traversals + 1);
}

}  // namespace
}  // namespace korvane_launcher_ui
