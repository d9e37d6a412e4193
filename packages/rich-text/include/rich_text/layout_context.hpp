// Builds text layouts: a tree of style spans with text pushes and inline-box placeholders. The
// context keeps scratch memory between builds; one builder is alive per context at a time.
#pragma once

#include <memory>
#include <string_view>

#include <rich_text/font_collection.hpp>
#include <rich_text/text_layout.hpp>
#include <rich_text/text_style.hpp>

namespace rich_text {

class LayoutContext;

class TreeBuilder {
  public:
    TreeBuilder(TreeBuilder&&) noexcept;
    ~TreeBuilder();

    void push_style_span(const TextStyle& style);
    void pop_style_span();
    void set_white_space_mode(WhiteSpaceMode mode);
    WhiteSpaceMode white_space_mode() const;
    // Appends text under the current span; collapsible white space is collapsed across pushes.
    void push_text(std::string_view text);
    // Places a box at the current end of the text (its `index` is overwritten).
    void push_inline_box(InlineBox box);

    // Itemises, shapes and measures the text; lines are broken later by the layout itself.
    TextLayout build();

  private:
    friend class LayoutContext;
    struct State;
    explicit TreeBuilder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class LayoutContext {
  public:
    LayoutContext();
    LayoutContext(LayoutContext&&) noexcept;
    ~LayoutContext();

    // Starts a build at a scale with the root style, and takes one prune step of the source cache.
    TreeBuilder tree_builder(FontContext& fonts, float scale, const TextStyle& root_style);

    struct Scratch;

  private:
    std::unique_ptr<Scratch> scratch_;
};

// Lays out one text in one style (a marker, a label): built, and broken at max-content width.
TextLayout layout_plain_text(FontContext& fonts, LayoutContext& context, std::string_view text,
                             const TextStyle& style, float scale);

}  // namespace rich_text
