#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "css_engine/serialize.hpp"
#include "held_requests.hpp"
#include "layout_support.hpp"
#include "offline_config.hpp"
#include "resolve_sequence.hpp"

namespace vantor_dom::testing {
namespace {

using Box = std::array<float, 4>;

// Makes document configurations with the fixture fonts, for the documents a test builds beside its
// own (fresh resolves of the same tree).
auto fixture_config() {
    return [fonts = fixture_fonts()] {
        DocumentConfig c;
        c.font_context = fonts;
        return c;
    };
}

TEST(ResolvePipeline, BlocksAndFlexGetRoundedBoxes) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d(
        "body { margin: 8px } #a { height: 20.4px } .row { display: flex; gap: 10px }"
        ".row > div { flex: 1; height: 5px }",
        {el("div", {{"id", "a"}}), el("div", {{"class", "row"}, {"id", "row"}},
                                      {el("div", {{"id", "r1"}}), el("div", {{"id", "r2"}})})});
    d.resolve();
    EXPECT_EQ(d.box(d.html), (Box{0, 0, 800, 41}));
    EXPECT_EQ(d.box("a"), (Box{8, 8, 784, 20}));
    EXPECT_EQ(d.box("row"), (Box{8, 28, 784, 5}));
    EXPECT_EQ(d.box("r1"), (Box{8, 28, 387, 5}));
    EXPECT_EQ(d.box("r2"), (Box{405, 28, 387, 5}));
}

TEST(ResolvePipeline, TextWrapsIntoLines) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d("body { margin: 0; font: 16px/20px 'DejaVu Sans' } p { margin: 0; width: 120px }",
                {el("p", {{"id", "p"}}, {tx("one two three four five six seven")})});
    d.resolve();
    const Node& p = d.doc.node(d.find("p"));
    ASSERT_TRUE(p.is_inline_root());
    const auto& layout = *p.element_data()->inline_layout_data;
    EXPECT_GT(layout.lines().size(), 2u);
    EXPECT_EQ(d.box("p")[3], 20.0f * static_cast<float>(layout.lines().size()));
}

TEST(ResolvePipeline, UnchangedResolveDoesNoWork) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    LayoutDoc d("body { font: 16px 'DejaVu Sans' }", {el("p", {}, {tx("hello")}), el("div", {}, {tx("x")})});
    d.resolve();
    LayoutCounters before = d.doc.layout_counters;
    d.resolve();
    LayoutCounters after = d.doc.layout_counters;
    EXPECT_EQ(after.box_constructions, before.box_constructions);
    EXPECT_EQ(after.text_layouts_built, before.text_layouts_built);
    EXPECT_EQ(after.layouts_computed, before.layouts_computed);
}

// The flush keeps one slot per background layer: a URL is asked for once however many elements
// use it, an unchanged layer keeps its image, and a layer that is no URL holds nothing.
TEST(ResolvePipeline, BackgroundImageSlotsFollowTheLayers) {
    auto network = std::make_shared<HeldRequests>();
    DocumentConfig config = offline_config();
    config.base_url = "https://example.test/app/";
    config.network_provider = network;
    BaseDocument doc(std::move(config));
    NodeId a, b;
    {
        auto m = doc.mutate();
        NodeId html = m.create_element(QualName::html("html"), {});
        NodeId body = m.create_element(QualName::html("body"), {});
        a = m.create_element(
            QualName::html("div"),
            {{QualName::plain("style"), "background-image: url(https://example.test/app/bg.svg)"}});
        b = m.create_element(
            QualName::html("div"),
            {{QualName::plain("style"), "background-image: url(https://example.test/app/bg.svg)"}});
        NodeId divs[] = {a, b};
        m.append_children(body, divs);
        NodeId top[] = {body};
        m.append_children(html, top);
        NodeId root[] = {html};
        m.append_children(0, root);
    }
    auto slots = [&](NodeId id) -> const auto& {
        return doc.node(id).expect_element_data().background_images;
    };
    const std::string bg = "https://example.test/app/bg.svg";
    doc.resolve(0);
    EXPECT_EQ(network->urls(), (std::vector<std::string>{bg}));
    for (NodeId id : {a, b}) {
        ASSERT_EQ(slots(id).size(), 1u);
        ASSERT_TRUE(slots(id)[0]);
        EXPECT_EQ(*slots(id)[0]->url, bg);
        EXPECT_EQ(slots(id)[0]->status, ImageLoadStatus::Loading);
    }
    network->answer(bg, "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/>");
    doc.resolve(0);
    EXPECT_EQ(slots(a)[0]->status, ImageLoadStatus::Ok);
    EXPECT_EQ(slots(b)[0]->status, ImageLoadStatus::Ok);

    doc.mutate().set_style_property(
        a, "background-image", "url(https://example.test/app/bg.svg), url(https://example.test/app/two.svg)");
    doc.mutate().set_style_property(b, "background-image", "linear-gradient(red, blue)");
    doc.resolve(0);
    ASSERT_EQ(slots(a).size(), 2u);
    EXPECT_EQ(slots(a)[0]->status, ImageLoadStatus::Ok);
    EXPECT_EQ(slots(a)[1]->status, ImageLoadStatus::Loading);
    EXPECT_EQ(network->urls().size(), 2u);
    ASSERT_EQ(slots(b).size(), 1u);
    EXPECT_FALSE(slots(b)[0]);
    network->drop_unanswered();  // two.svg's handler holds the provider that holds it
}

// Changes the fuzzer found giving boxes, text or paint order that a fresh resolve of the same tree
// does not give.
TEST(ResolvePipeline, ChangesGiveWhatAFreshResolveGives) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    struct Case {
        const char* name;
        const char* css;
        std::vector<T> body;  // holds #x
        const char* after;    // declarations (or class=...) set on #x after the first resolve
    };
    auto in_text = [](const char* tag) {
        return std::vector<T>{
            el("div", {}, {tx("before ")}),
            el("p", {}, {tx("text "), el(tag, {{"id", "x"}, {"class", "a"}}, {tx("x")}), tx(" after")})};
    };
    const Case cases[] = {
        // ::before content changes with the class: the old text must not stay.
        {"pseudo content", ".a::before { content: 'first' } .b::before { content: 'second one' }",
         in_text("span"), "class=b"},
        // A fixed box roots a stacking context; static again, it roots none.
        {"stacking root lost", "#x { position: fixed; z-index: 1 }", in_text("div"), "position: static"},
        // A block with margins becomes an inline-block among text: its margins and sibling order
        // are the inline layout's, not those it had as a block.
        {"block to inline-block", "#x { margin: 13px 7px }", in_text("div"),
         "display: inline-block; margin: 2px"},
        // A table's cells are its own boxes; once it is display: contents, each row lays out its
        // own cells and must not keep the empty list it had inside the table.
        {"table to contents",
         "",
         {el("div", {{"style", "display: grid"}},
             {el("table", {{"id", "x"}}, {el("tr", {}, {el("td", {}, {tx("cell")})})})})},
         "display: contents"},
        // A display: contents element is no box of its container, but its change to a box must
        // rebuild the container's boxes.
        {"contents to block",
         "#x { display: contents }",
         {el("div", {{"style", "display: grid"}},
             {el("div", {{"id", "x"}}, {el("span", {}, {tx("a")}), el("span", {}, {tx("b")})})})},
         "display: block"},
        // A cell that a row lists itself gives its place to its content once it is display:
        // contents: nothing of its paragraph's time in a cell must stay.
        {"row's cell to contents",
         "",
         {el("div", {{"style", "display: table-row"}},
             {el("td", {{"id", "x"}}, {el("p", {}, {tx("words in a cell")})})})},
         "display: contents"},
        // A table's cell that becomes display: contents: its paragraph is wrapped in an anonymous
        // cell in its row; and back, the anonymous cell is gone.
        {"table's cell to contents",
         "",
         {el("table", {},
             {el("tbody", {},
                 {el("tr", {},
                     {el("td", {}, {tx("a")}),
                      el("td", {{"id", "x"}}, {el("p", {}, {tx("words in a cell")})})})})})},
         "display: contents"},
        {"table's contents cell to a cell",
         "#x { display: contents }",
         {el("table", {},
             {el("tr", {},
                 {el("td", {}, {tx("a")}),
                  el("td", {{"id", "x"}}, {el("p", {}, {tx("words in a cell")})})})})},
         "display: table-cell"},
        // What an anonymous cell wraps changes: its cell must be laid out anew, or rebuilt.
        {"text in an anonymous cell",
         ".g { display: contents }",
         {el("table", {},
             {el("tr", {}, {el("td", {{"class", "g"}}, {el("p", {{"id", "x"}}, {tx("words")})})})})},
         "font-size: 30px"},
        {"block in an anonymous cell hidden",
         ".g { display: contents }",
         {el("table", {},
             {el("tr", {},
                 {el("td", {{"class", "g"}},
                     {el("p", {{"id", "x"}}, {tx("words")}), el("p", {}, {tx("more")})})})})},
         "display: none"},
        // An inline whose ::before becomes a block is no longer part of one line.
        {"inline gains a block ::before", ".b::before { content: 'B'; display: block }", in_text("span"),
         "class=b"},
        // A table places only its cells: its ::after box must not keep the place it had below a
        // block.
        {"block with ::after to table",
         ".a::after { content: '!'; display: block }",
         {el("div", {}, {tx("above")}), el("p", {{"id", "x"}, {"class", "a"}}, {tx("text")})},
         "display: table"},
        // Wrapped text takes its inherited styles from its anonymous block, which took them from
        // the container: a restyle that keeps the boxes must still break the text anew.
        {"anonymous block of a restyled container",
         "#x { width: 150px }",
         {el("div", {{"id", "x"}},
             {tx("wrapped words that fill a line or two"), el("div", {}, {tx("block")})})},
         "text-indent: 70px"},
        // Gaining a transform makes a box a stacking context of its own, which takes its
        // positioned descendants from the one above it.
        {"stacking context of a new transform",
         ".z { position: relative; z-index: 1 }",
         {el("div", {{"id", "x"}}, {el("div", {{"class", "z"}}, {tx("z")})})},
         "transform: translateX(10px)"},
        // Its ancestors no longer have a transform below them.
        {"transform gone",
         "#x { transform: translateX(10px) }",
         {el("div", {}, {el("div", {{"id", "x"}}, {tx("x")})})},
         "transform: none"},
        // A stacking context below an unchanged box still follows the layout: a narrower
        // ancestor wraps the text above its positioned child further down.
        {"stacking context in an unchanged subtree",
         ".o { opacity: 0.5; width: 50% } .z { position: relative; z-index: 1 }",
         {el("div", {{"id", "x"}},
             {el("div", {},
                 {el("div", {{"class", "o"}},
                     {tx("words that wrap when the box is narrow"),
                      el("div", {{"class", "z"}}, {tx("z")})})})})},
         "width: 100px"},
        // A table's tracks come from its cells' widths and its own spacing: a change of either
        // alone must reach them.
        {"cell width",
         "",
         {el("table", {}, {el("tr", {}, {el("td", {{"id", "x"}}, {tx("a")}), el("td", {}, {tx("b")})})})},
         "width: 150px"},
        {"table spacing",
         "",
         {el("table", {{"id", "x"}}, {el("tr", {}, {el("td", {}, {tx("a")}), el("td", {}, {tx("b")})})})},
         "border-spacing: 9px; padding: 3px"},
        // Line heights are part of the shaped text: a new one must reach its lines.
        {"line height", "", in_text("span"), "line-height: 40px"},
        {"line height of the root",
         "p { line-height: 1 }",
         {el("p", {{"id", "x"}}, {tx("one two three four five six seven eight nine ten")})},
         "line-height: 0"},
        // A flex container's items are laid out in `order`, ties in box order, whatever order an
        // earlier resolve left them in.
        {"order back to a tie",
         ".f { display: flex } #x { order: 1 }",
         {el("div", {{"class", "f"}}, {el("div", {{"id", "x"}}, {tx("x")}), el("div", {}, {tx("y")})})},
         "order: 0"},
        // Positioned descendants with equal z-index reach the stacking context in the `order`
        // sequence a fresh resolve gives, whatever sequence an earlier resolve left the items in.
        {"stacking entries below reordered items",
         ".f { display: flex } #x { order: 1 } .z { position: relative; z-index: 1 }",
         {el("div", {{"class", "f"}},
             {el("div", {{"id", "x"}}, {el("div", {{"class", "z"}}, {tx("x")})}),
              el("div", {}, {el("div", {{"class", "z"}}, {tx("y")})})})},
         "width: 50px"},
        // The flex container's measurement lays out its baseline-aligned item (at an unknown
        // height, so the item's 100% height is its content's); the container's final layout, kept
        // from before the change, must not leave the item so, its text at the top.
        {"baseline item of a measured flex container",
         "#x { height: 300px } .r { display: flex } .f { display: flex; align-items: baseline; width: 200px }"
         " .i { height: 100%; display: flex; flex-direction: column; justify-content: flex-end }"
         " .t { height: 100px; width: 10px }",
         {el("div", {{"id", "x"}},
             {el("div", {{"class", "r"}},
                 {el("div", {{"class", "f"}},
                     {el("div", {{"class", "i"}}, {el("span", {}, {tx("low")})}),
                      el("div", {}, {tx("high")})}),
                  el("div", {{"class", "t"}})})})},
         "height: 400px"},
    };
    const auto config = fixture_config();
    for (const Case& c : cases) {
        LayoutDoc d(std::string("body { font: 14px 'DejaVu Sans' }") + c.css, c.body);
        d.doc.viewport_mut()->window_width = 300;
        d.resolve();
        NodeId x = d.find("x");
        std::string after = c.after;
        if (after.rfind("class=", 0) == 0) {
            d.doc.mutate().set_attribute(x, QualName::plain("class"), after.substr(6));
        } else {
            // One declaration at a time, as a script's style changes come.
            auto m = d.doc.mutate();
            std::size_t at = 0;
            while (at < after.size()) {
                std::size_t end = std::min(after.find(';', at), after.size());
                std::string declaration = after.substr(at, end - at);
                std::size_t colon = declaration.find(':');
                std::size_t name_start = declaration.find_first_not_of(' ');
                m.set_style_property(x, declaration.substr(name_start, colon - name_start),
                                     declaration.substr(colon + 1));
                at = end + 1;
            }
        }
        d.resolve();
        DocumentConfig fresh_config = config();
        fresh_config.viewport = d.doc.viewport();
        BaseDocument fresh(std::move(fresh_config));
        {
            auto m = fresh.mutate();
            resolve_sequence::copy_children(d.doc, 0, m, 0);
        }
        fresh.resolve(0);
        EXPECT_EQ(
            resolve_sequence::compare_documents(d.doc, d.html, fresh, *resolve_sequence::root_element(fresh)),
            "")
            << c.name;
    }
}

// Entries with equal z-index paint in tree order, later on top, whether they are children of the
// node or come up from a child's subtree; in a flex container tree order is the `order` sequence,
// in which an absolutely positioned child counts as 0. Painting reads the entries forwards and hit
// testing backwards, so both follow the list checked here.
TEST(ResolvePipeline, EqualZIndexEntriesFollowTreeOrder) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    struct Case {
        const char* name;
        const char* css;
        std::vector<T> body;
        const char* entries;  // the root's stacking entries, by id, bottom first
        const char* hit;      // at 50, 50
    };
    auto box = [](const char* id, std::vector<T> children = {}) {
        return el("div", {{"id", id}}, std::move(children));
    };
    const char* abs = ".z { position: absolute; z-index: 1; left: 0; top: 0; width: 100px; height: 100px }";
    const Case cases[] = {
        {"child, then a later sibling's descendant",
         abs,
         {el("div", {{"id", "A"}, {"class", "z"}}), box("B", {el("div", {{"id", "C"}, {"class", "z"}})})},
         "A C",
         "C"},
        {"descendant, then a later child",
         abs,
         {box("B", {el("div", {{"id", "C"}, {"class", "z"}})}), el("div", {{"id", "A"}, {"class", "z"}})},
         "C A",
         "A"},
        {"descendants of two siblings around a child",
         abs,
         {box("B", {el("div", {{"id", "C"}, {"class", "z"}})}), el("div", {{"id", "A"}, {"class", "z"}}),
          box("D", {el("div", {{"id", "E"}, {"class", "z"}})})},
         "C A E",
         "E"},
        {"absolute child of a flex container keeps its place",
         ".f { display: flex } #abs { position: absolute; z-index: 1; order: 5; width: 100px; height: 100px }"
         "#item { position: relative; z-index: 1; width: 100px; height: 100px }",
         {el("div", {{"class", "f"}}, {box("abs"), box("item")})},
         "abs item",
         "item"},
        {"a flex item's descendants go with the item",
         ".f { display: flex } #Q { order: 1; margin-left: -100px }"
         ".r { position: relative; z-index: 1; width: 100px; height: 100px }",
         {el("div", {{"class", "f"}},
             {box("Q", {el("div", {{"id", "R"}, {"class", "r"}})}),
              el("div", {{"id", "P"}, {"class", "r"}})})},
         "P R",
         "R"},
        // A transformed box draws its positioned descendants under its transform, so they are its
        // own: moved 200 px to the right, C no longer covers A where A is drawn.
        {"a transformed box keeps its positioned descendants",
         ".z { position: absolute; z-index: 1; left: 0; top: 0; width: 100px; height: 100px }"
         "#T { transform: translateX(200px) }",
         {el("div", {{"id", "A"}, {"class", "z"}}), box("T", {el("div", {{"id", "C"}, {"class", "z"}})})},
         "A",
         "A"},
    };
    for (const Case& c : cases) {
        LayoutDoc d(std::string("body { margin: 0 }") + c.css, c.body);
        d.resolve();
        const StackingContext* context = d.doc.node(d.html).stacking_context.get();
        ASSERT_TRUE(context) << c.name;
        std::string entries;
        for (const StackingChild& entry : context->children) {
            entries += (entries.empty() ? "" : " ") + *d.doc.node(entry.id).attr("id");
        }
        EXPECT_EQ(entries, c.entries) << c.name;
        auto hit = d.doc.hit_test(50, 50);
        ASSERT_TRUE(hit) << c.name;
        EXPECT_EQ(hit->node_id, d.find(c.hit)) << c.name;
    }
}

// A node that stops being a box reports the empty box a fresh resolve gives it, not the one it had;
// a box again, it has its old size back.
TEST(ResolvePipeline, ANodeThatIsNoLongerABoxHasNoSize) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    struct Case {
        const char* name;
        const char* hidden;  // the element given class "gone"
    };
    const Case cases[] = {{"its parent is display: none", "c"}, {"it is display: none", "p"}};
    for (const Case& c : cases) {
        LayoutDoc d(
            "body { margin: 0; font: 16px/20px 'DejaVu Sans' } p { margin: 0 } .gone { display: none }",
            {el("div", {{"id", "c"}}, {el("p", {{"id", "p"}}, {tx("text")})})});
        d.resolve();
        NodeId p = d.find("p");
        auto size = [](const BaseDocument& doc, NodeId id) {
            std::optional<ViewportRect> rect = doc.node_viewport_rect(id);
            return rect ? std::array<double, 2>{rect->width, rect->height} : std::array<double, 2>{-1, -1};
        };
        const std::array<double, 2> shown = size(d.doc, p);
        EXPECT_EQ(shown, (std::array<double, 2>{800, 20})) << c.name;
        d.doc.mutate().set_attribute(d.find(c.hidden), QualName::plain("class"), "gone");
        d.resolve();

        DocumentConfig fresh_config;
        fresh_config.font_context = fixture_fonts();
        fresh_config.viewport = d.doc.viewport();
        BaseDocument fresh(std::move(fresh_config));
        {
            auto m = fresh.mutate();
            resolve_sequence::copy_children(d.doc, 0, m, 0);
        }
        fresh.resolve(0);
        std::optional<NodeId> fresh_p;
        fresh.walk_tree_order(0, [&](const Node& n) {
            const std::string* v = n.attr("id");
            if (v && *v == "p") {
                fresh_p = n.id;
                return false;
            }
            return true;
        });
        ASSERT_TRUE(fresh_p) << c.name;
        EXPECT_EQ(size(d.doc, p), size(fresh, *fresh_p)) << c.name;
        EXPECT_EQ(size(d.doc, p), (std::array<double, 2>{0, 0})) << c.name;

        d.doc.mutate().set_attribute(d.find(c.hidden), QualName::plain("class"), "");
        d.resolve();
        EXPECT_EQ(size(d.doc, p), shown) << c.name;
    }
}

// Runs one sequence of changes, each resolve checked against a fresh resolve of the same tree;
// when one differs, runs it once more with the steps written down, to say how it came about.
// Returns the number of resolves made.
template <typename Config>
std::size_t run_against_fresh_resolves(const std::vector<std::uint8_t>& bytes, const Config& config,
                                       const std::string& label) {
    resolve_sequence::Outcome outcome = resolve_sequence::run(bytes, config);
    if (!outcome.fault.empty()) {
        outcome = resolve_sequence::run(bytes, config, true);
        std::string steps;
        for (const std::string& step : outcome.trace) {
            steps += step + "\n";
        }
        ADD_FAILURE() << label << ", resolve " << outcome.resolves << ": " << outcome.fault << "\n" << steps;
    }
    return outcome.resolves;
}

// Random pages and changes from fixed seeds, each resolve checked against a fresh resolve of the
// same tree (the fuzzer runs the same sequences from its own inputs).
TEST(ResolvePipeline, SeededChangesGiveWhatAFreshResolveGives) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    const auto config = fixture_config();
    // Seeds 1 to 40, those that once differed further on, and those whose pages show a dropped
    // relayout of a margin-only change (184, 285, 425), a dropped restyle of the siblings a
    // class change reaches (84, 175, 205) and a box laid out while its paragraph was measured
    // under final layouts kept above it (304, 693, 10396), which seeds 1 to 40 do not;
    // RESOLVE_SEED=N runs seed N alone, RESOLVE_SEED=N-M seeds N to M.
    std::vector<std::uint32_t> seeds;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        seeds.push_back(seed);
    }
    seeds.insert(seeds.end(),
                 {84,   175,  184,  188,  201,  205,  285,   304,   425,   513,   619,   693,   956,  1548,
                  2722, 3802, 4617, 7819, 8885, 9048, 10396, 12799, 13475, 18259, 24486, 28107, 38579});
    if (const char* only = std::getenv("RESOLVE_SEED")) {
        std::string range = only;
        std::size_t dash = range.find('-');
        auto first = static_cast<std::uint32_t>(std::stoul(range.substr(0, dash)));
        auto last = dash == std::string::npos
                        ? first
                        : static_cast<std::uint32_t>(std::stoul(range.substr(dash + 1)));
        seeds.clear();
        for (std::uint32_t seed = first; seed <= last; ++seed) {
            seeds.push_back(seed);
        }
    }
    for (std::uint32_t seed : seeds) {
        std::mt19937 random(seed);
        std::vector<std::uint8_t> bytes(600);
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(random());
        }
        run_against_fresh_resolves(bytes, config, fmt::format("seed {}", seed));
    }
}

// Fuzzer inputs that once went wrong, with the sequence written down when they do again.
TEST(ResolvePipeline, FuzzerInputsThatOnceWentWrongGiveWhatAFreshResolveGives) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    const auto config = fixture_config();
    const std::vector<std::string_view> inputs{
        "7aaeb7c5816857c832893afc676d5e37b73968a4b22c267eea348300b71595c9a6fde637c2ae751e883142ba57a0a8f3"
        "aaada1207eed9c037273cf625fb9ff3291f0d1d949bbb0cc9772de16c3bebe4b173872c6e7edeac7c9d2b7b5f3f055de"
        "4f24db3b6b3308f9a548bbfa7d36e7609e84364b08e41f28914e097d35c4be72bb8304a736c628fce043ebb596ecfeea"
        "111b613cab567f0f8d008a6877f57e87bfe64fe83b3434c0d7f261aeaa78f8319ffc239e418356774a94d007b30ae729"
        "d6f68f29034a6297660769349ccb73c0a5201925e705c94a98f21ddd24bd0293d0e3161cf9cc90b3cccc9bf428267f4f"
        "dab33e871bf3d94d310468038ce0f2f41aeec6d179f039a348b28fcfff23a27d1c6c4c5a3502174fe915766e25dac96f"
        "d9f608be2c1d35eb947436c2d24193b75f9430ec75971328e54eea4dfce9b1258413b98f7ea51eb6b6717ffb1dd0251d"
        "021ce0df45e805c7887eaa5f29399093076f3014a7474bf41143b027cc773b659e419ffec573fe9cec5bd943cf1c1089"
        "6ed75671a74f1bb9b66e63ba5afa478287684b292e31825e49701658f5174528a15d628310d5f57626ad7d80d9451593"
        "159c0a1f290cc13c61090abfbae81cf16f290160abb61b703092384f8cc910d269aac1a5cccd537ec597ac2ae32b9679"
        "f56bb8adc3c60a0a7424a2883ae5c7faa6cc02bec8f422e6313054dbf960dd27995f10321c53cd10005be18d5b575852"
        "cc9853965d24a95b6918ce90cdca681421552b15234f71f24c3db9c3eb01732561fc17d45e5c97b8650d81583c962e1d"
        "10e573f1e8006d551ceb494984696615da6429a8d3577b64",
    };
    for (std::string_view hex : inputs) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
        }
        EXPECT_GT(run_against_fresh_resolves(bytes, config, "fuzzer input"), 6u);
    }
}

// The hover moves between rows whose rule changes only a colour the cells inherit: the two rows
// and their cells are restyled, only the rows and the two cells whose own state changed are
// matched again, and nothing is laid out or built anew.
TEST(ResolvePipeline, AColourOnlyHoverRestylesWhatInheritsAndLaysOutNothing) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    auto row = [](int r) {
        std::vector<T> cells;
        for (int c = 0; c < 4; ++c) {
            cells.push_back(el("div", {{"class", "cell"}, {"id", fmt::format("c{}{}", r, c)}}));
        }
        return el("div", {{"class", "row"}, {"id", fmt::format("r{}", r)}}, std::move(cells));
    };
    LayoutDoc d(
        "body { margin: 0 } .row { display: flex; height: 10px } .cell { width: 8px; background-color: #222 }"
        " .cell:hover { background-color: #5bd4fa } .row:hover { color: rgb(255, 0, 0) }",
        {row(0), row(1), row(2)});
    d.resolve();
    auto value = [&](std::string_view id, const char* property) {
        const auto& style = *d.doc.node(d.find(id)).style_data->primary;
        return css_engine::serialize_computed_value(style, property).value_or("?");
    };
    ASSERT_TRUE(d.doc.set_hover_to(3, 3));  // c00
    d.resolve();
    LayoutCounters before = d.doc.layout_counters;
    ASSERT_TRUE(d.doc.set_hover_to(19, 13));  // c12
    d.resolve();
    const StyleRecalcStats& stats = d.doc.style_recalc_stats();
    EXPECT_EQ(stats.styled, 10u);
    EXPECT_EQ(stats.matched, 4u);
    EXPECT_EQ(d.doc.layout_counters.layouts_computed, before.layouts_computed);
    EXPECT_EQ(d.doc.layout_counters.box_constructions, before.box_constructions);
    EXPECT_EQ(d.doc.layout_counters.text_layouts_built, before.text_layouts_built);
    EXPECT_EQ(value("c13", "color"), "rgb(255, 0, 0)");
    EXPECT_EQ(value("c03", "color"), "rgb(0, 0, 0)");
    EXPECT_EQ(value("c12", "background-color"), "rgb(91, 212, 250)");
    EXPECT_EQ(value("c00", "background-color"), "rgb(34, 34, 34)");
}

}  // namespace
}  // namespace vantor_dom::testing
