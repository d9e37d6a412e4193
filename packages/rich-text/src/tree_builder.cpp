// The style-span tree and white-space handling of a build; shaping lives in shaper.cpp.
#include <rich_text/layout_context.hpp>

#include <unicode/utf8.h>

#include <bit>
#include <functional>
#include <unordered_map>

#include <support/stop.hpp>

#include "layout_data.hpp"
#include "shaper.hpp"

namespace rich_text {

struct LayoutContext::Scratch {
    detail::ShaperScratch shaper;
};

namespace {

// A hash that equal styles share: every field that operator== compares goes in.
class StyleHasher {
  public:
    std::size_t operator()(const TextStyle& s) {
        for (const FamilyName& f : s.font_family) {
            if (const auto* name = std::get_if<std::string>(&f)) {
                mix(std::hash<std::string>{}(*name));
            } else {
                mix(0x9e37 + std::size_t(std::get<GenericFamily>(f)));
            }
        }
        mix(s.font_family.size());
        add(s.font_size);
        add(s.font_weight);
        mix(std::size_t(s.font_style.kind));
        add(s.font_style.oblique_degrees);
        add(s.font_width);
        for (const FontVariation& v : s.font_variations) {
            mix(v.tag);
            add(v.value);
        }
        mix(s.font_variations.size());
        for (const FontFeature& f : s.font_features) {
            mix(f.tag);
            mix(f.value);
        }
        mix(s.font_features.size());
        mix(std::hash<std::string>{}(s.locale));
        mix(std::size_t(s.line_height.kind));
        add(s.line_height.value);
        add(s.letter_spacing);
        add(s.word_spacing);
        mix(std::size_t(s.word_break) | std::size_t(s.overflow_wrap) << 8 |
            std::size_t(s.text_wrap_mode) << 16 | std::size_t(s.underline) << 24 |
            std::size_t(s.strikethrough) << 25);
        mix(std::size_t(s.brush));
        return h_;
    }

  private:
    void mix(std::size_t v) { h_ ^= v + 0x9e3779b97f4a7c15ull + (h_ << 6) + (h_ >> 2); }
    // Zero and minus zero compare equal, so they hash alike.
    void add(float f) { mix(std::bit_cast<std::uint32_t>(f == 0.0f ? 0.0f : f)); }
    std::size_t h_ = 0;
};

}  // namespace

struct TreeBuilder::State {
    FontContext& fonts;
    LayoutContext::Scratch& scratch;
    float scale = 1.0f;
    std::vector<TextStyle> styles;
    // Indices into styles by hash: a paragraph may hold a style per element, each with its own brush.
    std::unordered_multimap<std::size_t, std::uint32_t> style_index;
    std::vector<std::uint32_t> stack;
    detail::BuildInput input;
    WhiteSpaceMode white_space = WhiteSpaceMode::Collapse;
    bool after_collapsible_space = false;
    // Text or an atomic inline stands before: a collapsible space is kept after it, not at the start.
    bool after_content = false;

    State(FontContext& f, LayoutContext::Scratch& s) : fonts(f), scratch(s) {}

    std::uint32_t intern(const TextStyle& style) {
        std::size_t hash = StyleHasher{}(style);
        auto [first, last] = style_index.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (styles[it->second] == style) {
                return it->second;
            }
        }
        auto index = std::uint32_t(styles.size());
        styles.push_back(style);
        style_index.emplace(hash, index);
        return index;
    }
    std::uint32_t current() const { return stack.back(); }
    void mark_style() {
        auto& runs = input.style_runs;
        std::size_t at = input.text.size();
        if (!runs.empty() && runs.back().first == at) {
            runs.back().second = current();
        } else if (runs.empty() || runs.back().second != current()) {
            runs.emplace_back(at, current());
        }
    }
};

TreeBuilder::TreeBuilder(std::unique_ptr<State> state) : state_(std::move(state)) {}
TreeBuilder::TreeBuilder(TreeBuilder&&) noexcept = default;
TreeBuilder::~TreeBuilder() = default;

void TreeBuilder::push_style_span(const TextStyle& style) {
    state_->stack.push_back(state_->intern(style));
}

void TreeBuilder::pop_style_span() {
    if (state_->stack.size() <= 1) {
        support::stop("pop_style_span without a matching push");
    }
    state_->stack.pop_back();
}

void TreeBuilder::set_white_space_mode(WhiteSpaceMode mode) {
    state_->white_space = mode;
}
WhiteSpaceMode TreeBuilder::white_space_mode() const {
    return state_->white_space;
}

void TreeBuilder::push_text(std::string_view text) {
    auto& s = *state_;
    if (text.empty()) {
        return;
    }
    s.mark_style();
    std::string& out = s.input.text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t length = std::int32_t(text.size());
    std::int32_t i = 0;
    while (i < length) {
        // Printable ASCII other than the space is copied as it stands, a run at a time: it is
        // most of a document's text, and the step below handles it one character at a time.
        if (bytes[i] > 0x20 && bytes[i] < 0x80) {
            std::int32_t end = i + 1;
            while (end < length && bytes[end] > 0x20 && bytes[end] < 0x80) {
                ++end;
            }
            out.append(text.data() + i, std::size_t(end - i));
            s.after_collapsible_space = false;
            s.after_content = true;
            i = end;
            continue;
        }
        std::int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";  // ill-formed input becomes U+FFFD
            s.after_collapsible_space = false;
            s.after_content = true;
            continue;
        }
        bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
        if (s.white_space == WhiteSpaceMode::PreserveBreaks && c == '\n') {
            // The line feed stays; the collapsible spaces around it go. Boxes out of the flow that
            // stood after the space keep their place at the end of the line.
            if (s.after_collapsible_space && !out.empty() && out.back() == ' ') {
                out.pop_back();
                for (auto box = s.input.boxes.rbegin();
                     box != s.input.boxes.rend() && box->index > out.size(); ++box) {
                    box->index = out.size();
                }
            }
            out += '\n';
            s.after_collapsible_space = true;
            s.after_content = true;
            continue;
        }
        if (s.white_space != WhiteSpaceMode::Preserve && space) {
            // A run of white space becomes one space, and none at the start of the text.
            if (!s.after_collapsible_space && s.after_content) {
                out += ' ';
            }
            s.after_collapsible_space = true;
            continue;
        }
        out.append(text.substr(std::size_t(start), std::size_t(i - start)));
        // A preserved line feed (a br among them) starts a line, where collapsible spaces go.
        s.after_collapsible_space = c == '\n';
        s.after_content = true;
    }
}

void TreeBuilder::push_inline_box(InlineBox box) {
    auto& s = *state_;
    box.index = s.input.text.size();
    s.input.boxes.push_back(box);
    s.input.box_styles.push_back(s.current());
    // A box in the line ends a run of collapsible white space as a letter does; one taken out of
    // the flow is not there for white space, which collapses across it.
    if (detail::takes_room(box.kind)) {
        s.after_collapsible_space = false;
        s.after_content = true;
    }
}

TextLayout TreeBuilder::build() {
    auto& s = *state_;
    return detail::shape_layout(s.fonts, s.scratch.shaper, s.scale, std::move(s.styles), std::move(s.input));
}

LayoutContext::LayoutContext() : scratch_(std::make_unique<Scratch>()) {}
LayoutContext::LayoutContext(LayoutContext&&) noexcept = default;
LayoutContext::~LayoutContext() = default;

TreeBuilder LayoutContext::tree_builder(FontContext& fonts, float scale, const TextStyle& root_style) {
    auto state = std::make_unique<TreeBuilder::State>(fonts, *scratch_);
    state->scale = scale;
    state->stack.push_back(state->intern(root_style));
    fonts.source_cache.prune();
    return TreeBuilder(std::move(state));
}

TextLayout layout_plain_text(FontContext& fonts, LayoutContext& context, std::string_view text,
                             const TextStyle& style, float scale) {
    auto builder = context.tree_builder(fonts, scale, style);
    builder.set_white_space_mode(WhiteSpaceMode::Preserve);
    builder.push_text(text);
    auto layout = builder.build();
    auto widths = layout.calculate_content_widths();
    layout.break_all_lines(widths.max);
    layout.align(std::nullopt, Alignment::Start);
    return layout;
}

}  // namespace rich_text
