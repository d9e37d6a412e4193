/*
 * Turns an svg element inside a document into a parsed SVG tree and stores it on that element as
 * image data. convert_inline_svg writes the subtree out as markup, lets inline_svg_text add the
 * namespace and the user-agent sheets, and passes the result to parse_svg with the font families
 * of the element's computed style. parse_svg uses a shared system font database, or a copy of it
 * extended with the first listed family that the document's fonts can load. Both kinds are built
 * on first use and kept in function-local statics, the extended ones in a map behind a mutex.
 */
#include "vantor_dom/inline_svg.hpp"

#include <algorithm>
#include <map>
#include <mutex>

#include "css_engine/color.hpp"
#include "css_engine/computed_style.hpp"
#include "svg_tree/parse.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/layout/text_style.hpp"
#include "vantor_dom/node.hpp"
#include "vantor_dom/node_table.hpp"

namespace vantor_dom {
namespace {

// Appends to `out` and works byte by byte, which suits UTF-8 because the bytes of multi-byte
// characters are all 0x80 or above and match no case.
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
                // Quotes matter only inside attribute values, which write_outer_html puts between
                // double quotes. In text they stay as they are.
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

// Works from left to right and never searches inserted text again, so `to` may contain `from`.
// `from` must not be empty: `at` would then stop advancing and the loop would not end.
std::string replace_all(std::string_view value, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = value.find(from, at)) != std::string_view::npos;) {
        out.append(value.substr(at, found - at));
        out += to;
        at = found + from.size();
    }
    out.append(value.substr(at));
    return out;
}

// The code points with Unicode's White_Space property. Those from 0x85 upwards take several bytes
// in UTF-8, so the trimming has to decode characters first.
bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The code point of the UTF-8 sequence `bytes` (its length already known from its first byte).
char32_t decode_sequence(std::string_view bytes) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    switch (bytes.size()) {
        case 1:
            return b(0);
        case 2:
            return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        case 3:
            return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        default:
            return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    }
}

// Assumes `lead` really starts a sequence; a first byte of 0xE2, for instance, gives 3.
std::size_t sequence_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

// Trims White_Space characters, not only ASCII blanks, from both ends of UTF-8 text.
std::string_view trim_white_space(std::string_view text) {
    while (!text.empty()) {
        // The limit keeps a sequence cut off at the end of the text from being read, or removed,
        // past that end.
        const std::size_t n =
            std::min(sequence_length(static_cast<unsigned char>(text.front())), text.size());
        if (!is_unicode_white_space(decode_sequence(text.substr(0, n)))) {
            break;
        }
        text.remove_prefix(n);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Steps back over continuation bytes to the start of the last character, taking in at most
        // four bytes. For a trailing U+3000, the bytes E3 80 80, it stops at E3 and all three go
        // at once.
        while (start > 0 && text.size() - start < 4 &&
               (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        if (!is_unicode_white_space(decode_sequence(text.substr(start)))) {
            break;
        }
        text.remove_suffix(text.size() - start);
    }
    return text;
}

// The user-agent sheets' custom properties put in place of their var() uses, for the SVG reader,
// which knows no custom properties.
std::string substitute_custom_properties(std::string css) {
    // The pairs own their strings, because `css` is reassigned below while they are still in use.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::string_view rest = css;
    while (true) {
        const std::size_t end = rest.find(';');
        std::string_view piece = rest.substr(0, end);
        // Jumping to the dashes skips a selector and brace in front of the declaration: ":root {
        // --accent: red" gives the name "--accent" and the value "red".
        if (std::size_t dashes = piece.find("--"); dashes != std::string_view::npos) {
            piece.remove_prefix(dashes);
            if (std::size_t colon = piece.find(':'); colon != std::string_view::npos) {
                std::string_view name = trim_white_space(piece.substr(0, colon));
                std::string_view value = trim_white_space(piece.substr(colon + 1));
                // A last declaration without a semicolon runs on into the text after it, as in
                // "--a: red } p { color: blue". The brace check keeps such a piece from being
                // pasted in as a value.
                if (!name.empty() && !value.empty() && value.find_first_of("{}") == std::string_view::npos) {
                    // Only this exact spelling is replaced later; a var() with a fallback or inner
                    // blanks does not match.
                    pairs.emplace_back("var(" + std::string(name) + ")", std::string(value));
                }
            }
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    // Starts once the scan is done, since `rest` views the old text. Each pass covers the whole
    // sheet, so if "--a" is "var(--b)" and "--b" is declared after it as "red", var(--a) first
    // becomes var(--b) and then red.
    for (const auto& [pattern, value] : pairs) {
        css = replace_all(css, pattern, value);
    }
    return css;
}

svg_tree::FaceDescription describe(const rich_text::FaceInfo& info) {
    svg_tree::FaceDescription d;
    d.family = info.family;
    d.weight = static_cast<int>(info.attributes.weight);
    // Any style other than Normal counts as italic, since the description has just this one flag.
    d.italic = info.attributes.style.kind != rich_text::FontStyle::Kind::Normal;
    d.stretch = info.attributes.width;
    return d;
}

// A function-local static is created on the first call, and the language makes that creation
// thread-safe.
std::mutex& family_cache_mutex() {
    static std::mutex mutex;
    return mutex;
}
// Maps a family name to the database extended with its faces. Hold family_cache_mutex for every
// access, and copy the shared pointer out before letting go.
std::map<std::string, std::shared_ptr<const svg_tree::FontDatabase>>& family_cache() {
    static std::map<std::string, std::shared_ptr<const svg_tree::FontDatabase>> cache;
    return cache;
}

}  // namespace

// Appends the subtree to `out`; nodes that are neither text nor elements are left out along with
// whatever is below them.
void write_outer_html(const Node& start, std::string& out) {
    // (node, closing) entries on a stack of our own, so deep subtrees stay off the call stack.
    std::vector<std::pair<const Node*, bool>> stack{{&start, false}};
    const NodeTable& table = start.table();
    while (!stack.empty()) {
        // Copied out before the pop, which destroys the stack entry.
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
            // The markup is parsed away from the document, where inherited colours are out of
            // reach, so currentColor in attributes is replaced by the element's computed colour.
            // Without computed styles the values stay untouched.
            colour = css_engine::serialize_color(style->text->color);
        }
        const auto& element = std::get<ElementData>(n->data);
        out += "<" + element.name.local;
        for (const Attribute& attr : element.attrs.inner) {
            out += " " + attr.name.local + "=\"";
            // The colour goes in before escaping, so it is escaped along with the rest of the
            // value.
            escape_into(colour ? replace_all(attr.value, "currentColor", *colour) : attr.value, true, out);
            out += "\"";
        }
        if (n->children.empty()) {
            // inline_svg_text looks for this closed form when the root itself has no children.
            out += " />";
            continue;
        }
        out += ">";
        // The closing entry goes below the children and the children go in reversed. For children
        // a and b the stack holds close, b, a, so a comes off first and the end tag last.
        stack.emplace_back(n, true);
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
            stack.emplace_back(&table[*it], false);
        }
    }
}

// Built once, by the first caller, and shared by all later ones. It is handed out as const, so
// parse_svg copies it before adding faces.
std::shared_ptr<const svg_tree::FontDatabase> svg_font_database() {
    static const std::shared_ptr<const svg_tree::FontDatabase> database = [] {
        // One system collection behind a mutex, read by every face's loader when text first needs it.
        struct System {
            std::mutex mutex;
            rich_text::FontContext context;
        };
        // Each loader captures this pointer, so the collection lives as long as some face can
        // still ask for its data.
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
        // Goes with kGenerics by index, so the two arrays must keep the same order and length.
        static constexpr const char* kNamed[] = {"Times New Roman", "Arial", "Comic Sans MS", "Impact",
                                                 "Courier New"};
        for (std::size_t i = 0; i < std::size(kGenerics); ++i) {
            std::string family = kNamed[i];
            // The fixed name is preferred. If it is not installed, the system's first choice for
            // that generic replaces it, and if there is none either, the fixed name is registered
            // anyway.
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

// Tries `families` in order and stops at the first one that yields a font. A parse failure comes
// back as the error string in the result.
tl::expected<std::shared_ptr<const svg_tree::Tree>, std::string> parse_svg(
    std::string_view text, const rich_text::SharedFontContext& fonts, std::span<const std::string> families) {
    std::shared_ptr<const svg_tree::FontDatabase> chosen;
    std::string family;
    for (const std::string& name : families) {
        {
            // Held only for the lookup and released before the font context is locked. The two
            // locks are never held together here, so they cannot block each other through a
            // differing order.
            std::lock_guard lock(family_cache_mutex());
            // A hit skips the document's font collection, so the faces stored when the name was
            // first resolved are used again.
            if (auto found = family_cache().find(name); found != family_cache().end()) {
                chosen = found->second;
                family = name;
                break;
            }
        }
        std::vector<std::pair<svg_tree::FaceDescription, support::FontData>> faces;
        {
            auto context = fonts.lock();
            // Names the document's collection does not know are passed over here; system fonts are
            // still covered by the shared database used as fallback.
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
        // A family may be listed while none of its faces loads; the next name then gets its turn.
        if (faces.empty()) {
            continue;
        }
        // Starts from a copy, so the system faces and generic families stay available next to the
        // new ones.
        auto db = std::make_shared<svg_tree::FontDatabase>(*svg_font_database());
        for (auto& [description, data] : faces) {
            db->add_face(std::move(description),
                         [font = data]() -> std::optional<support::FontData> { return font; });
        }
        chosen = db;
        family = name;
        // The lock was free during the build, so two threads may build the same family at once.
        // The later one replaces the entry, and each goes on with its own database.
        std::lock_guard lock(family_cache_mutex());
        family_cache()[name] = chosen;
        break;
    }
    svg_tree::Options options;
    options.fonts = chosen ? chosen : svg_font_database();
    // Set only when a listed family was found; otherwise the option keeps its own default.
    if (chosen) {
        options.default_font_family = family;
    }
    return svg_tree::parse(text, options);
}

std::string inline_svg_text(std::string markup, std::string_view user_agent_css) {
    // XML readers recognise SVG elements by their namespace, which HTML lets authors omit. Nested
    // svg tags receive it too, while text cannot match "<svg" because write_outer_html escapes
    // "<".
    if (markup.find("xmlns") == std::string::npos) {
        markup = replace_all(markup, "<svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"");
    }
    if (user_agent_css.empty()) {
        return markup;
    }
    // Takes the first ">" as the end of the root tag. This relies on the markup starting with that
    // tag and on ">" in attribute values having been escaped.
    const std::size_t tag_end = markup.find('>');
    if (tag_end == std::string::npos) {
        return markup;
    }
    // The sheet goes in as character data; a "]]>" inside it is split across two sections.
    const std::string css =
        replace_all(substitute_custom_properties(std::string(user_agent_css)), "]]>", "]]]]><![CDATA[>");
    // A sheet containing "a]]>b" becomes "a]]]]><![CDATA[>b": the first section ends after "a]]",
    // the second starts with ">b", and a reader joins them to the original text.
    const std::string style = "<style><![CDATA[" + css + "]]></style>";
    if (tag_end > 0 && markup[tag_end - 1] == '/') {
        // A root without children: opened and closed around the sheet, which would otherwise
        // follow it as a second root that no reader accepts.
        std::size_t name_end = markup.find_first_of(" />", 1);
        // For "<svg />" tag_end is 6 and name_end is 4, so the slash is dropped and the result is
        // "<svg >", the sheet, then "</svg>".
        return markup.substr(0, tag_end - 1) + ">" + style + "</" + markup.substr(1, name_end - 1) + ">" +
               markup.substr(tag_end + 1);
    }
    // As the first child, the sheet comes before the drawing's own style elements, which therefore
    // win in the cascade at equal specificity.
    return markup.substr(0, tag_end + 1) + style + markup.substr(tag_end + 1);
}

std::vector<std::string> svg_font_families(const BaseDocument& document, const Node& node) {
    std::vector<std::string> names;
    const css_engine::ComputedStyle* style = node.primary_styles();
    // An empty list makes parse_svg fall back to the shared system database.
    if (style == nullptr) {
        return names;
    }
    const rich_text::TextStyle text = text_style_from_computed(*style, 0);
    auto fonts = document.font_context().lock();
    for (const rich_text::FamilyName& family : text.font_family) {
        if (const auto* name = std::get_if<std::string>(&family)) {
            names.push_back(*name);
        } else {
            // A generic family is expanded in place into the names the document's collection gives
            // for it, so the order of preference from the style is kept.
            for (std::string& generic :
                 fonts->collection.generic_families(std::get<rich_text::GenericFamily>(family))) {
                names.push_back(std::move(generic));
            }
        }
    }
    return names;
}

void convert_inline_svg(BaseDocument& document, NodeId id) {
    Node& node = document.node(id);
    std::string markup;
    write_outer_html(node, markup);
    std::string css;
    for (const auto& [text, sheet] : document.user_agent_sheet_map()) {
        // The line break keeps the end of one sheet from running into the start of the next.
        if (!css.empty()) {
            css += '\n';
        }
        css += text;
    }
    // Collected before the call to parse_svg, which locks the same font context; the lock taken
    // inside svg_font_families is gone by then.
    const std::vector<std::string> families = svg_font_families(document, node);
    auto tree = parse_svg(inline_svg_text(std::move(markup), css), document.font_context(), families);
    // When parsing fails the element keeps the special data it had, and the error text is dropped.
    if (tree) {
        ImageSpecificData data;
        data.image = std::make_unique<ImageData>(std::shared_ptr<const SvgTree>(*tree));
        node.expect_element_data().special_data = std::move(data);
    }
}

}  // namespace vantor_dom
