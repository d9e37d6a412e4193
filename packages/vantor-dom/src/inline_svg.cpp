#include "vantor_dom/inline_svg.hpp"

#include <map>
#include <mutex>

#include "css_engine/color.hpp"
#include "css_engine/computed_style.hpp"
#include "svg_tree/parse.hpp"
#include "vantor_dom/node.hpp"
#include "vantor_dom/node_table.hpp"

namespace vantor_dom {
namespace {

void escape_into(std::string_view text, bool attribute, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                if (attribute) {
                    out += "&quot;";
                    break;
                }
                out += c;
                break;
            case '\'':
                if (attribute) {
                    out += "&#x27;";
                    break;
                }
                out += c;
                break;
            default:
                out += c;
        }
    }
}

std::string replace_current_color(std::string_view value, const std::string& colour) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = value.find("currentColor", at)) != std::string_view::npos;) {
        out.append(value.substr(at, found - at));
        out += colour;
        at = found + 12;
    }
    out.append(value.substr(at));
    return out;
}

svg_tree::FaceDescription describe(const rich_text::FaceInfo& info) {
    svg_tree::FaceDescription d;
    d.family = info.family;
    d.weight = static_cast<int>(info.attributes.weight);
    d.italic = info.attributes.style.kind != rich_text::FontStyle::Kind::Normal;
    d.stretch = info.attributes.width;
    return d;
}

std::mutex& family_cache_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::map<std::string, std::shared_ptr<const svg_tree::FontDatabase>>& family_cache() {
    static std::map<std::string, std::shared_ptr<const svg_tree::FontDatabase>> cache;
    return cache;
}

}  // namespace

void write_outer_html(const Node& start, std::string& out) {
    // (node, closing) entries on a stack of our own, so deep subtrees stay off the call stack.
    std::vector<std::pair<const Node*, bool>> stack{{&start, false}};
    const NodeTable& table = start.table();
    while (!stack.empty()) {
        auto [n, closing] = stack.back();
        stack.pop_back();
        if (closing) {
            out += "</" + std::get<ElementData>(n->data).name.local + ">";
            continue;
        }
        if (n->kind == NodeKind::Text) {
            // Escaped, so that "&" and "<" in text (already decoded from the HTML) stay text.
            escape_into(std::get<TextNodeData>(n->data).content, false, out);
            continue;
        }
        if (n->kind != NodeKind::Element) {
            continue;
        }
        std::optional<std::string> colour;
        if (const css_engine::ComputedStyle* style = n->primary_styles()) {
            colour = css_engine::serialize_color(style->text->color);
        }
        const auto& element = std::get<ElementData>(n->data);
        out += "<" + element.name.local;
        for (const Attribute& attr : element.attrs.inner) {
            out += " " + attr.name.local + "=\"";
            escape_into(colour ? replace_current_color(attr.value, *colour) : attr.value, true, out);
            out += "\"";
        }
        if (n->children.empty()) {
            out += " />";
            continue;
        }
        out += ">";
        stack.emplace_back(n, true);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
            stack.emplace_back(&table[*it], false);
        }
    }
}

std::shared_ptr<const svg_tree::FontDatabase> svg_font_database() {
    static const std::shared_ptr<const svg_tree::FontDatabase> database = [] {
        // One system collection behind a mutex, read by every face's loader when text first needs it.
        struct System {
            std::mutex mutex;
            rich_text::FontContext context;
        };
        auto system = std::make_shared<System>();
        auto db = std::make_shared<svg_tree::FontDatabase>();
        const rich_text::FontCollection& collection = system->context.collection;
        for (rich_text::FaceId id = 0; id < collection.face_count(); ++id) {
            db->add_face(describe(collection.face_info(id)),
                         [system, id]() -> std::optional<support::FontData> {
                             std::lock_guard lock(system->mutex);
                             return system->context.load(id);
                         });
        }
        static constexpr std::pair<const char*, rich_text::GenericFamily> kGenerics[] = {
            {"serif", rich_text::GenericFamily::Serif},
            {"sans-serif", rich_text::GenericFamily::SansSerif},
            {"cursive", rich_text::GenericFamily::Cursive},
            {"fantasy", rich_text::GenericFamily::Fantasy},
            {"monospace", rich_text::GenericFamily::Monospace},
        };
        static constexpr const char* kNamed[] = {"Times New Roman", "Arial", "Comic Sans MS", "Impact",
                                                 "Courier New"};
        for (std::size_t i = 0; i < std::size(kGenerics); ++i) {
            std::string family = kNamed[i];
            if (!db->has_family(family)) {
                const std::vector<std::string> system_choice =
                    collection.generic_families(kGenerics[i].second);
                if (!system_choice.empty()) {
                    family = system_choice.front();
                }
            }
            db->set_generic_family(kGenerics[i].first, std::move(family));
        }
        return std::shared_ptr<const svg_tree::FontDatabase>(db);
    }();
    return database;
}

tl::expected<std::shared_ptr<const svg_tree::Tree>, std::string> parse_svg(
    std::string_view text, const rich_text::SharedFontContext& fonts, std::span<const std::string> families) {
    std::shared_ptr<const svg_tree::FontDatabase> chosen;
    std::string family;
    for (const std::string& name : families) {
        {
            std::lock_guard lock(family_cache_mutex());
            if (auto found = family_cache().find(name); found != family_cache().end()) {
                chosen = found->second;
                family = name;
                break;
            }
        }
        std::vector<std::pair<svg_tree::FaceDescription, support::FontData>> faces;
        {
            auto context = fonts.lock();
            if (!context->collection.has_family(name)) {
                continue;
            }
            for (rich_text::FaceId id : context->collection.family_faces(name)) {
                if (auto data = context->load(id)) {
                    faces.emplace_back(
                        describe(context->collection.face_info(id)),
                        support::FontData{support::SharedBytes::copy_of(data->data.bytes()), data->index});
                }
            }
        }
        if (faces.empty()) {
            continue;
        }
        auto db = std::make_shared<svg_tree::FontDatabase>(*svg_font_database());
        for (auto& [description, data] : faces) {
            db->add_face(std::move(description),
                         [data]() -> std::optional<support::FontData> { return data; });
        }
        chosen = db;
        family = name;
        std::lock_guard lock(family_cache_mutex());
        family_cache()[name] = chosen;
        break;
    }
    svg_tree::Options options;
    options.fonts = chosen ? chosen : svg_font_database();
    if (chosen) {
        options.default_font_family = family;
    }
    return svg_tree::parse(text, options);
}

}  // namespace vantor_dom
