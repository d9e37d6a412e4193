// Computed values against the corpus captured from headless Chromium (tools/css/capture_computed.mjs).
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include "css_engine/serialize.hpp"
#include "css_engine/stylist.hpp"
#include "test_support.hpp"
#include "test_tree.hpp"

namespace css_engine {
namespace {

using testing::read_fixture;
using testing::TestTree;

// Replays pages captured from a browser and compares every recorded computed value with the
// engine's own. For each captured state, a fresh fixture is loaded from a pair of JSON files, its
// element tree is built, and the recorded hover and disabled states are set before any style is
// computed. Styles are then computed parents first and compared by data-id, and each mismatch
// becomes one line of text. A test passes when its list of differences is empty.
struct Fixture {
    rapidjson::Document spec;
    rapidjson::Document expected;
    std::map<std::string, ElementId> ids;
    TestTree tree;
};

// A node is a JSON array of tag name, attribute object and then children, where a string child is
// text. Adding the element before recursing gives parents lower ids than their children, which the
// style loop in run_fixture relies on.
void build(const rapidjson::Value& node, ElementId parent, Fixture& f) {
    std::vector<std::pair<std::string, std::string>> attrs;
    for (const auto& m : node[1].GetObject())
        attrs.emplace_back(m.name.GetString(), m.value.GetString());
    ElementId e = f.tree.add(parent, node[0].GetString(), attrs);
    // Only elements with a data-id are compared. The others still take part in matching and
    // inheritance.
    if (const std::string* id = f.tree.attr(e, "data-id"))
        f.ids[*id] = e;
    for (rapidjson::SizeType i = 2; i < node.Size(); ++i) {
        if (node[i].IsString()) {
            f.tree.node(e).has_text = true;
        } else {
            build(node[i], e, f);
        }
    }
}

// Runs every captured state of one fixture; returns the differences, one line each.
std::vector<std::string> run_fixture(const std::string& name) {
    std::vector<std::string> diffs;
    // The lambda's document ends when it returns, so the names are copied into strings that last
    // for the whole loop.
    for (const auto& state : [&] {
             rapidjson::Document d;
             d.Parse(read_fixture("corpus/" + name + ".json").c_str());
             std::vector<std::string> names;
             for (const auto& s : d["states"].GetArray())
                 names.push_back(s["name"].GetString());
             return names;
         }()) {
        // Each state starts from a new tree, so a disabled attribute or state bit set for one
        // state cannot carry over into the next.
        Fixture f;
        f.spec.Parse(read_fixture("corpus/" + name + ".json").c_str());
        f.expected.Parse(read_fixture("corpus/" + name + ".expected.json").c_str());
        if (f.spec.HasParseError() || f.expected.HasParseError())
            return {"fixture does not parse"};
        build(f.spec["tree"], kNoElement, f);
        const auto& viewport = f.spec["viewport"];
        Stylist stylist(
            Device{"screen", viewport[0].GetFloat(), viewport[1].GetFloat(), 1, ColorScheme::Light, nullptr});
        SheetParseOptions opts;
        // Every sheet of the fixture gets the same origin, so between their rules specificity
        // decides first and then the order of the list.
        opts.origin = Origin::UserAgent;
        for (const auto& sheet : f.spec["sheets"].GetArray()) {
            stylist.append_sheet(
                parse_stylesheet(read_fixture("corpus/" + std::string(sheet.GetString())), opts));
        }
        const auto& captured = f.expected["states"][state.c_str()];
        // The element states the browser reported, as the document would set them.
        for (const auto& [id, e] : f.ids) {
            const auto& c = captured[id.c_str()];
            std::uint64_t bits = 0;
            if (c["hover"].GetBool())
                bits |= element_state::kHover;
            // Only buttons get an enabled or disabled bit, so neither pseudo-class matches other
            // elements. The attribute is set as well, for selectors that test it directly.
            if (f.tree.node(e).name == "button") {
                bits |= c["disabled"].GetBool() ? element_state::kDisabled : element_state::kEnabled;
                if (c["disabled"].GetBool())
                    f.tree.set_attr(e, "disabled", "");
            }
            f.tree.node(e).state = bits;
        }
        // Indexed by element id. Ids start at 1, so slot 0 stays unused.
        std::vector<ComputedStyleRef> styles(f.tree.size() + 1);
        for (ElementId e = 1; e <= f.tree.size(); ++e) {
            ElementId p = f.tree.node(e).parent;
            // The parent's id is lower, so its style is already there. Element 1 is the root and
            // gets null for both the parent and the root style.
            styles[e] = stylist.compute_style(f.tree, e,
                                              {p ? styles[p].get() : nullptr, p ? styles[1].get() : nullptr});
        }
        for (const auto& [id, e] : f.ids) {
            for (const auto& v : captured[id.c_str()]["values"].GetObject()) {
                std::string property = v.name.GetString();
                std::string want = v.value.GetString();
                auto got = serialize_computed_value(*styles[e], property);
                // A style query reports an automatic minimum size as 0px outside flex and grid
                // containers; the computed value stays auto.
                ElementId parent = f.tree.node(e).parent;
                DisplayInside outer = parent ? styles[parent]->box->display.inside : DisplayInside::Flow;
                bool in_container = outer == DisplayInside::Flex || outer == DisplayInside::Grid;
                if ((property == "min-width" || property == "min-height") && got == "auto" && !in_container)
                    got = "0px";
                // An empty result means the engine has no value for the property. It counts as a
                // difference and is printed as a question mark.
                if (!got || *got != want) {
                    diffs.push_back(state + " / " + id + " / " + property + ": want \"" + want +
                                    "\", got \"" + got.value_or("?") + "\"");
                }
            }
        }
    }
    return diffs;
}

std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\n";
    return out;
}

TEST(ChromiumCorpus, LauncherTreeWithHoverAndDisabledStates) {
    auto diffs = run_fixture("launcher");
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << join(diffs);
}

TEST(ChromiumCorpus, ValueForms) {
    auto diffs = run_fixture("values");
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << join(diffs);
}

TEST(ChromiumCorpus, ColourSpacesColumnsFontVariantsAndGridShorthands) {
    auto diffs = run_fixture("modern");
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << join(diffs);
}

TEST(ChromiumCorpus, TextListTableReplacedOutlineAndAnimationValues) {
    auto diffs = run_fixture("text");
    EXPECT_TRUE(diffs.empty()) << diffs.size() << " differences:\n" << join(diffs);
}

}  // namespace
}  // namespace css_engine
