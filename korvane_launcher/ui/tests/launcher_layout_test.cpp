// The launcher's document, as the App writes it through the component bridge, laid out in every
// status and compared with the boxes headless Chromium gives the same markup, sheet and fonts
// (captured by tools/layout/capture_document.mjs from the pages this test writes when
// KORVANE_WRITE_LAUNCHER_PAGES names a folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "chromium_fixture.hpp"
#include "launcher_statuses.hpp"
#include "support/path_text.hpp"

namespace korvane_launcher_ui {
namespace {

using namespace vantor_dom::testing;
using namespace korvane_launcher_ui::testing;

TEST(LauncherLayout, EveryStatusAgreesWithChromium) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    const char* write_to = std::getenv("KORVANE_WRITE_LAUNCHER_PAGES");
    ComparisonFigures total;
    for (float scale : {1.0f, 1.5f}) {
        for (const Status& s : kStatuses) {
            Launcher l(s, scale);
            std::string page = l.page(scale);
            std::string path = page_path(s, scale);
            if (write_to) {
                std::ofstream(support::utf8_path(path), std::ios::binary) << page;
                continue;
            }
            ASSERT_EQ(read_text(path), page) << path
                                             << ": the launcher's markup changed; write the pages again "
                                                "and capture them";
            std::string expected_path = path.substr(0, path.size() - 5) + ".expected.json";
            rapidjson::Document json;
            json.Parse(read_text(expected_path).c_str());
            ASSERT_FALSE(json.HasParseError()) << expected_path;

            auto guard = l.doc->borrow_mut();
            guard->resolve(0);
            vantor_dom::NodeId body = *guard->node(l.doc->main_node()).parent;
            const rapidjson::Value* captured_body = nullptr;
            for (const auto& c : json["tree"]["children"].GetArray()) {
                if (c.HasMember("tag") && std::string(c["tag"].GetString()) == "body") {
                    captured_body = &c;
                }
            }
            ASSERT_NE(captured_body, nullptr);
            std::vector<ExpectedNode> expected;
            ASSERT_TRUE(match_captured(*guard, *captured_body, body, expected)) << s.name;
            ComparisonFigures f = compare_with_capture(*guard, expected);
            for (const std::string& failure : f.failures) {
                ADD_FAILURE() << s.name << " at scale " << scale << ": " << failure;
            }
            total.boxes += f.boxes;
            total.boxes_within_1px += f.boxes_within_1px;
            total.blocks_with_lines += f.blocks_with_lines;
            total.blocks_with_same_lines += f.blocks_with_same_lines;
        }
    }
    if (!write_to) {
        std::printf("launcher: %zu of %zu boxes within 1 px, %zu of %zu blocks with the same lines\n",
                    total.boxes_within_1px, total.boxes, total.blocks_with_same_lines,
                    total.blocks_with_lines);
        EXPECT_GT(total.boxes, 0u);
    }
}

}  // namespace
}  // namespace korvane_launcher_ui

namespace korvane_launcher_ui {
namespace {

vantor_dom::NodeId find_class(const vantor_dom::BaseDocument& doc, std::string_view cls) {
    std::optional<vantor_dom::NodeId> found;
    doc.walk_tree_order(0, [&](const vantor_dom::Node& n) {
        const std::string* c = n.attr("class");
        if (c && *c == cls) {
            found = n.id;
            return false;
        }
        return true;
    });
    return found.value_or(0);
}

// Every element's final box, in tree order.
std::vector<std::array<float, 4>> all_boxes(const vantor_dom::BaseDocument& doc) {
    std::vector<std::array<float, 4>> out;
    doc.walk_tree_order(0, [&](const vantor_dom::Node& n) {
        if (n.kind == vantor_dom::NodeKind::Element) {
            auto [x, y] = n.absolute_position(0, 0);
            out.push_back({x, y, n.final_layout.size.width, n.final_layout.size.height});
        }
        return true;
    });
    return out;
}

TEST(LauncherLayout, ResolvesDoOnlyTheWorkAChangeNeeds) {
    if (!fixture_fonts_present()) {
        GTEST_SKIP() << "fonts are fetched by scripts/setup.sh";
    }
    Launcher l(kStatuses[3], 1);  // downloading, half done
    auto guard = l.doc->borrow_mut();
    guard->resolve(0);
    vantor_dom::LayoutCounters start = guard->layout_counters;

    // Nothing changed: no box is built, no text shaped, nothing laid out.
    guard->resolve(0);
    vantor_dom::LayoutCounters idle = guard->layout_counters;
    EXPECT_EQ(idle.box_constructions, start.box_constructions);
    EXPECT_EQ(idle.text_layouts_built, start.text_layouts_built);
    EXPECT_EQ(idle.layouts_computed, start.layouts_computed);

    // The progress bar moves: the bar and the boxes around it are laid out again; every other box
    // answers from its cache, and no text is shaped again.
    vantor_dom::NodeId value = find_class(*guard, "progress-value");
    ASSERT_NE(value, 0u);
    guard->mutate().set_style_property(value, "width", "62.5%");
    guard->resolve(0);
    vantor_dom::LayoutCounters moved = guard->layout_counters;
    EXPECT_EQ(moved.box_constructions, idle.box_constructions);
    EXPECT_EQ(moved.text_layouts_built, idle.text_layouts_built);
    std::uint64_t relaid = moved.layouts_computed - idle.layouts_computed;
    std::printf("progress change: %llu layouts computed, %llu answered from caches\n",
                static_cast<unsigned long long>(relaid),
                static_cast<unsigned long long>(moved.layout_cache_hits - idle.layout_cache_hits));
    // The bar, its track, the launcher's column, the mount point, body and html.
    EXPECT_LE(relaid, 8u);
    EXPECT_EQ(guard->node(value).final_layout.size.width, 350);  // 62.5% of the 560 px track

    // The same document laid out from scratch in the same state has the same boxes.
    std::vector<std::array<float, 4>> incremental = all_boxes(*guard);
    guard->mutate().set_style_property(value, "width", "62.5%");
    for (vantor_dom::NodeId id = 0; id < guard->nodes().capacity(); ++id) {
        if (vantor_dom::Node* n = guard->nodes().get(id)) {
            n->mark_full_damage();
            n->clear_layout_cache();
        }
    }
    guard->resolve(0);
    EXPECT_EQ(all_boxes(*guard), incremental);
}

}  // namespace
}  // namespace korvane_launcher_ui
