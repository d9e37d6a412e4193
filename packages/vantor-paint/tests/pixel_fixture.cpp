/*
 * Turns the JSON text of a pixel fixture into a document ready to paint, along with the rectangles
 * where its glyphs and decoration lines fall. Each box is added to two trees at once: the document
 * that gets painted, and a style tree that exists only to run the CSS cascade. Once all boxes are
 * in, a single restyle computes their styles, and a second pass copies these to the document's
 * nodes and derives from them borders, padding, text, images and stacking. That pass relies on the
 * boxes being stored parents first. Results go straight into the `PixelFixture`, whose viewport
 * size and document must be set before loading starts.
 */
#include "pixel_fixture.hpp"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>

#include "css_engine/restyle.hpp"
#include "css_engine/stylesheet.hpp"
#include "pixel_compare.hpp"
#include "support/path_text.hpp"
#include "test_tree.hpp"
#include "vantor_dom/resources/image_loading.hpp"
#include "vantor_dom/resources/resource_message.hpp"

namespace paint_test {
namespace {

// The page's own rules, as tools/paint/fixture_page.mjs writes them (fonts and the selection
// colour aside, which the document gets from its font context and the painter).
constexpr const char* kPageSheet =
    "* { box-sizing: border-box; margin: 0; }\n"
    "body { margin: 0; font-family: \"Outfit\"; }\n"
    "div { white-space: nowrap; }\n";

// Ties a box's node in the painted document to its element in the style tree, so that the second
// pass can carry the computed style across. `rect` is x, y, width and height as the fixture gives
// them, before the parent's border is added.
struct Box {
    NodeId node = 0;
    css_engine::ElementId element = 0;
    std::string text;
    std::array<float, 4> rect{};
    std::optional<int> z;
};

// Only named families are carried over, so "Outfit, sans-serif" becomes just Outfit and no generic
// fallback picks a font. A line height that isn't a length leaves the default of `TextStyle` in
// place.
rich_text::TextStyle text_style(const css_engine::ComputedStyle& s, NodeId brush) {
    rich_text::TextStyle style;
    style.font_family.clear();
    for (const css_engine::FontFamily& f : s.font->family) {
        if (f.generic == css_engine::FontFamily::Generic::None) {
            style.font_family.emplace_back(f.name);
        }
    }
    style.font_size = s.font->size;
    style.font_weight = s.font->weight;
    if (s.text->line_height.kind == css_engine::LineHeight::Kind::Length) {
        style.line_height = rich_text::LineHeight::absolute(s.text->line_height.value);
    }
    style.brush = brush;
    return style;
}

// Fills `out` through a reference, so `out` must outlive the loader. `load` is meant to run once:
// the boxes and both trees accumulate in the members.
class Loader {
  public:
    Loader(PixelFixture& out, std::string folder) : out_(out), folder_(std::move(folder)) {}

    void load(const rapidjson::Document& json, double scale) {
        TestDocument& t = *out_.document;
        html_ = tree_.add(0, "html", {{"style", json.HasMember("root") ? json["root"].GetString() : ""}});
        body_ = tree_.add(html_, "body");
        for (const auto& b : json["boxes"].GetArray()) {
            add_box(b, t.body, body_, 0, 0);
        }
        if (json.HasMember("selection")) {
            const auto& s = json["selection"];
            // The selected box is named by its index in `boxes_`, written as a string. Boxes are
            // numbered depth first: if the first box has two children they are 1 and 2, and the
            // next top-level box is 3.
            selection_ = {std::stoul(s["box"].GetString()), s["start"].GetUint(), s["end"].GetUint()};
        }
        // Must come last, as it reads the complete `boxes_`, `children_of_` and `selection_`.
        style(scale);
    }

  private:
    // `parent_x`, `parent_y`: where the parent's padding box starts within its border box.
    void add_box(const rapidjson::Value& b, NodeId parent, css_engine::ElementId parent_element,
                 float parent_x, float parent_y) {
        TestDocument& t = *out_.document;
        Box box;
        const auto& r = b["box"].GetArray();
        box.rect = {r[0].GetFloat(), r[1].GetFloat(), r[2].GetFloat(), r[3].GetFloat()};
        std::string css = b.HasMember("style") ? b["style"].GetString() : "";
        // The fixture's own declarations follow the position, so a `position` among them would win
        // over this one.
        box.element = tree_.add(parent_element, "div", {{"style", "position: absolute; " + css}});
        box.node =
            t.add(parent, "div",
                  paint_test::box(box.rect[0] + parent_x, box.rect[1] + parent_y, box.rect[2], box.rect[3]),
                  [](Style&) {});
        if (b.HasMember("text")) {
            box.text = b["text"].GetString();
            tree_.node(box.element).has_text = true;
        }
        if (b.HasMember("z")) {
            box.z = b["z"].GetInt();
        }
        // The index is kept rather than a reference to the stored box, because the recursion below
        // appends to `boxes_` and may move its elements.
        const std::size_t index = boxes_.size();
        boxes_.push_back(box);
        if (b.HasMember("children")) {
            for (const auto& c : b["children"].GetArray()) {
                // Borders are known only once styled: children are moved by them afterwards.
                children_of_[index].push_back(boxes_.size());
                // The child takes the index recorded just above, since `add_box` appends its own
                // box before going on to that box's children.
                add_box(c, box.node, box.element, 0, 0);
            }
        }
    }

    void style(double scale) {
        TestDocument& t = *out_.document;
        css_engine::Stylist stylist(
            css_engine::Device{"screen", static_cast<float>(out_.width), static_cast<float>(out_.height),
                               static_cast<float>(scale), css_engine::ColorScheme::Light, nullptr});
        stylist.append_sheet(css_engine::parse_stylesheet(kPageSheet));
        // One restyle serves the whole tree, so inheritance between nested boxes is resolved
        // before any style is read.
        css_engine::restyle(stylist, tree_);
        auto style_of = [&](css_engine::ElementId e) { return tree_.node(e).data.primary; };
        t.node(t.html).style_data->primary = style_of(html_);
        t.node(t.body).style_data->primary = style_of(body_);
        for (auto& root : {t.html, t.body}) {
            t.node(root).final_layout =
                paint_test::box(0, 0, static_cast<float>(out_.width), static_cast<float>(out_.height));
        }
        // Parents come before their children in `boxes_`, so by the time a box has its turn its
        // ancestors' borders have already been added to its position. Laying out text depends on
        // this, because it records absolute positions.
        for (std::size_t i = 0; i < boxes_.size(); ++i) {
            const Box& b = boxes_[i];
            vantor_dom::Node& node = t.node(b.node);
            const css_engine::ComputedStyleRef style = style_of(b.element);
            node.style_data->primary = style;
            vantor_dom::NodeLayout& layout = node.final_layout;
            const css_engine::BorderGroup& border = *style->border;
            layout.border = {border.left.width, border.right.width, border.top.width, border.bottom.width};
            const css_engine::PaddingGroup& padding = *style->padding;
            const float w = b.rect[2];
            layout.padding = {padding.left.resolve(w), padding.right.resolve(w), padding.top.resolve(w),
                              padding.bottom.resolve(w)};
            for (const std::size_t child : children_of_[i]) {
                // An absolutely placed child is placed from its parent's padding box.
                vantor_dom::NodeLayout& c = t.node(boxes_[child].node).final_layout;
                // For example, a child at x 5 in a parent with a 3-pixel left border ends up at 8
                // from the parent's border box.
                c.location.x += layout.border.left;
                c.location.y += layout.border.top;
            }
            if (!b.text.empty()) {
                lay_out_text(b, *style, scale);
            }
            load_background_images(b, *style);
            if (b.z) {
                add_to_stacking_context(b);
            }
        }
        if (selection_) {
            const auto [box, start, end] = *selection_;
            // `at` throws if the fixture names a box that doesn't exist. `start` and `end` are
            // passed on as the two ends' offsets.
            t.doc.text_selection.anchor = vantor_dom::SelectionEnd{boxes_.at(box).node, std::nullopt, start};
            t.doc.text_selection.focus = vantor_dom::SelectionEnd{boxes_.at(box).node, std::nullopt, end};
        }
    }

    void lay_out_text(const Box& b, const css_engine::ComputedStyle& style, double scale) {
        TestDocument& t = *out_.document;
        const rich_text::TextStyle base = text_style(style, b.node);
        // The callback replaces the whole text style, so nothing `set_text` had put there before
        // the call remains.
        const rich_text::TextLayout& layout =
            t.set_text(b.node, b.text, scale, [&](rich_text::TextStyle& s) { s = base; });
        const vantor_dom::Node& node = t.node(b.node);
        const vantor_dom::NodeLayout& l = node.final_layout;
        // The absolute position of the content box's corner, in CSS pixels: the line metrics below
        // are measured from it.
        const auto [x, y] =
            node.absolute_position(l.border.left + l.padding.left, l.border.top + l.padding.top);
        const auto s = static_cast<float>(scale);
        for (const rich_text::Line& line : layout.lines()) {
            // Text is laid out in device pixels, so metrics are divided by the scale. With x 20,
            // scale 1.5, offset 3 and advance 90, the glyph box runs from 22 to 82.
            out_.glyph_boxes.push_back({x + line.metrics.offset / s, y + line.metrics.min_coord / s,
                                        x + (line.metrics.offset + line.metrics.advance) / s,
                                        y + line.metrics.max_coord / s});
            for (const rich_text::LineItem& item : line.items) {
                if (const auto* run = std::get_if<rich_text::GlyphRun>(&item)) {
                    add_decorations(*run, style, x, y, s);
                }
            }
        }
    }

    // A run with both an underline and a line-through adds two bands, and one with neither adds
    // none. A colour left as `currentcolor` resolves to the text's colour.
    void add_decorations(const rich_text::GlyphRun& run, const css_engine::ComputedStyle& style, float x,
                         float y, float s) {
        const std::uint8_t lines = style.misc->text_decoration_line;
        const css_engine::Rgba c = style.misc->text_decoration_color.resolve(style.current_color());
        auto byte = [](float v) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
        };
        auto add = [&](float offset, float size) {
            constexpr float reach = 2;
            // Offsets count upwards from the baseline, so a line below it has a negative one. With
            // y 10, scale 1.5, baseline 30, offset -3 and size 1.5, the line's top is at 32 and
            // its band covers 30 to 35.
            const float top = y + (run.baseline - offset) / s;
            out_.decorations.push_back(
                {{x + (run.offset - size * 0.5f) / s, top - reach,
                  x + (run.offset + run.advance + size * 0.5f) / s, top + size / s + reach},
                 {byte(c.r), byte(c.g), byte(c.b)}});
        };
        if ((lines & css_engine::text_decoration::kUnderline) != 0) {
            add(run.metrics.underline_offset, run.metrics.underline_size);
        }
        if ((lines & css_engine::text_decoration::kLineThrough) != 0) {
            add(run.metrics.strikethrough_offset, run.metrics.strikethrough_size);
        }
    }

    // URL layers name image files beside the fixture, loaded as the resource loader would.
    void load_background_images(const Box& b, const css_engine::ComputedStyle& style) {
        auto& layers = out_.document->node(b.node).expect_element_data().background_images;
        const auto& images = style.background->images;
        // One entry per image layer of the style keeps the indices aligned; layers that aren't
        // URLs, such as gradients, stay empty.
        layers.assign(images.size(), std::nullopt);
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (images[i].kind != css_engine::Image::Kind::Url) {
                continue;
            }
            // Only the last part of the URL's path counts: "img/a.png" is looked up as a.png in
            // the fixture's folder.
            const std::filesystem::path name = support::utf8_path(images[i].url).filename();
            const std::filesystem::path file = support::utf8_path(folder_) / name;
            vantor_dom::BackgroundImageData data;
            data.url = std::make_shared<const std::string>(images[i].url);
            if (name.extension() == ".svg") {
                std::ifstream in(file, std::ios::binary);
                const std::string text{std::istreambuf_iterator<char>(in), {}};
                const vantor_dom::ResourcePayload decoded = vantor_dom::decode_fetched_image(
                    support::SharedBytes(std::vector<std::uint8_t>(text.begin(), text.end())));
                // If the file is missing or doesn't decode as an SVG, the layer still gets its URL
                // but no image, and its status stays at the default. The raster branch below does
                // the same when the PNG has no width.
                if (const auto* svg = std::get_if<vantor_dom::SvgImagePayload>(&decoded)) {
                    data.status = vantor_dom::ImageLoadStatus::Ok;
                    data.image = svg->tree;
                }
                layers[i] = std::move(data);
                continue;
            }
            const Image image = read_png(support::path_utf8_for_display(file));
            if (image.width > 0) {
                data.status = vantor_dom::ImageLoadStatus::Ok;
                data.image = vantor_dom::RasterImageData{static_cast<std::uint32_t>(image.width),
                                                         static_cast<std::uint32_t>(image.height),
                                                         support::SharedBytes(image.rgba)};
            }
            layers[i] = std::move(data);
        }
    }

    // Boxes with a z-index leave the root's in-flow list for its stacking context, in z order.
    void add_to_stacking_context(const Box& b) {
        TestDocument& t = *out_.document;
        vantor_dom::Node& body = t.node(t.body);
        auto& list = *body.paint_children;
        list.erase(std::remove(list.begin(), list.end(), b.node), list.end());
        vantor_dom::Node& root = t.node(t.html);
        if (!root.stacking_context) {
            root.stacking_context = std::make_unique<vantor_dom::StackingContext>();
        }
        auto& entries = root.stacking_context->children;
        const vantor_dom::StackingChild entry{b.node, 0, 0, *b.z};
        // `upper_bound` places a box after those of equal z-index, so ties keep document order:
        // boxes with z 2, -1 and 2 are listed as -1, first 2, second 2.
        entries.insert(std::upper_bound(entries.begin(), entries.end(), entry,
                                        [](const auto& a, const auto& c) { return a.z_index < c.z_index; }),
                       entry);
        // As the list is sorted, the count of negative entries is also the index of the first that
        // isn't negative. It is recounted at each insertion; for -1, 2, 2 it is 1.
        root.stacking_context->negative_split = static_cast<std::uint32_t>(
            std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.z_index < 0; }));
    }

    PixelFixture& out_;
    std::string folder_;
    css_engine::testing::TestTree tree_;
    css_engine::ElementId html_ = 0;
    css_engine::ElementId body_ = 0;
    std::vector<Box> boxes_;
    // Both the keys and the values are indices into `boxes_`.
    std::map<std::size_t, std::vector<std::size_t>> children_of_;
    std::optional<std::tuple<std::size_t, std::size_t, std::size_t>> selection_;
};

}  // namespace

// A file that can't be opened yields empty text, which fails to parse and is reported as a test
// failure there.
PixelFixture load_pixel_fixture(const std::string& path, double scale) {
    std::ifstream in(support::utf8_path(path));
    std::stringstream text;
    text << in.rdbuf();
    return parse_pixel_fixture(text.str(), path, scale);
}

// `path` isn't read here: it gives the fixture's name, the folder of its images and the text of
// the failure message. `viewport`, `scales` and `boxes` must be present, while `root` and
// `selection` may be left out.
PixelFixture parse_pixel_fixture(const std::string& json_text, const std::string& path, double scale) {
    rapidjson::Document json;
    json.Parse(json_text.c_str());
    if (json.HasParseError() || !json.IsObject()) {
        ADD_FAILURE() << "cannot read " << path;
        // The failure doesn't stop the test, so the caller gets a fixture with a null document and
        // no scales.
        return {};
    }
    PixelFixture out;
    out.name = support::path_utf8_for_display(support::utf8_path(path).stem());
    out.width = json["viewport"][0].GetInt();
    out.height = json["viewport"][1].GetInt();
    for (const auto& s : json["scales"].GetArray()) {
        out.scales.push_back(s.GetDouble());
    }
    out.document = std::make_unique<TestDocument>();
    Loader(out, support::path_utf8_for_display(support::utf8_path(path).parent_path())).load(json, scale);
    return out;
}

std::vector<std::string> pixel_fixture_files(const std::string& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(support::utf8_path(folder))) {
        if (entry.path().extension() == ".json") {
            out.push_back(support::path_utf8_for_display(entry.path()));
        }
    }
    // Directory iteration has no specified order; sorting keeps the list the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace paint_test
