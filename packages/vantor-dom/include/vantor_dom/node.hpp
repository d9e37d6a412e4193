// One node of a document's node table.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "box_layout/layout_cache.hpp"
#include "box_layout/node_layout.hpp"
#include "box_layout/style.hpp"
#include "css_engine/computed_style.hpp"
#include "css_engine/restyle.hpp"
#include "dom_types/node_id.hpp"
#include "vantor_dom/element_data.hpp"
#include "vantor_dom/interaction_state.hpp"
#include "vantor_dom/stacking_context.hpp"

namespace vantor_dom {

class NodeTable;

// Per element: whether an in-flow block lies in its content (through inline and display: contents
// elements), as `Node::is_or_contains_block` found it.
using BlockContentMemo = std::unordered_map<NodeId, bool>;

enum class NodeKind : std::uint8_t { Document, Element, AnonymousBlock, Text, Comment };

struct TextNodeData {
    std::string content;
};

// Node flags.
inline constexpr std::uint32_t kFlagInlineRoot = 0x01;
inline constexpr std::uint32_t kFlagTableRoot = 0x02;
inline constexpr std::uint32_t kFlagInDocument = 0x04;
inline constexpr std::uint32_t kFlagGenerated = 0x08;  // anonymous box made by box construction
// An element below this node in its boxes has a transform, which may draw it outside this node's
// boxes: painting and hit testing cannot pass the subtree over by those boxes. The style flush
// keeps it.
inline constexpr std::uint32_t kFlagTransformBelow = 0x10;

// Element state bits, restyle hints and damage bits are the style engine's own: the document
// writes them straight into the engine's per-element record.
namespace element_state = css_engine::element_state;
namespace restyle_hint = css_engine::restyle_hint;
namespace damage = css_engine::damage;

// The style engine's per-element record: computed styles, restyle hint and damage. The node owns
// it; the engine reads and writes it during a restyle.
using NodeStyleData = css_engine::ElementStyleData;

// One node's layout as the box layout engine reports it, in CSS pixels.
using NodeLayout = box_layout::NodeLayout;
using Edges = box_layout::Edges<float>;

// The outer and inner display kind last flushed to layout.
enum class DisplayOuter : std::uint8_t { None, Contents, Block, Inline, TableCaption, InternalTable };
enum class DisplayInner : std::uint8_t { Flow, FlowRoot, Flex, Grid, Table, Ruby };
struct DisplayKind {
    DisplayOuter outer = DisplayOuter::Block;
    DisplayInner inner = DisplayInner::Flow;
};
// The CSS keyword form ("block", "inline-flex", ...).
std::string serialize_display(DisplayKind display);

class Node {
  public:
    Node(const NodeTable* table, NodeId id, NodeKind kind,
         std::variant<std::monostate, ElementData, TextNodeData> data,
         std::shared_ptr<std::shared_mutex> style_lock);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // A fresh node for slot `id`. The form controls start enabled, or disabled when they have a
    // "disabled" attribute; every other node starts with no state bits.
    static std::unique_ptr<Node> create(const NodeTable* table, NodeId id, NodeKind kind,
                                        std::variant<std::monostate, ElementData, TextNodeData> data,
                                        std::shared_ptr<std::shared_mutex> style_lock);

    // What every walk of the tree reads comes first, so that a walk over many nodes touches as few
    // cache lines of each as it can; the element data and the layout results follow.
    NodeId id;
    NodeKind kind;
    DisplayKind display_kind;
    std::uint32_t flags = 0;
    mutable std::atomic<bool> dirty_descendants{true};
    // This node's place in its layout parent's box list as box construction built it: flex and
    // grid containers keep that list in `order` sequence, so later passes need the way back.
    std::uint32_t box_index = 0;
    std::optional<NodeId> parent;
    std::vector<NodeId> children;
    // The box that lists this node, or the inline box (an inline root or an inline element in one)
    // whose content it is. It goes when that box lets the node go, as the box's slot may soon hold
    // another node; a node that no box lays out has none, or one of its ancestors.
    std::optional<NodeId> layout_parent;
    std::optional<NodeId> before;
    std::optional<NodeId> after;
    std::optional<std::vector<NodeId>> layout_children;
    std::optional<NodeStyleData> style_data;
    std::optional<std::vector<NodeId>> paint_children;
    std::unique_ptr<StackingContext> stacking_context;
    std::variant<std::monostate, ElementData, TextNodeData> data;
    mutable std::atomic<std::uint64_t> selector_flags{0};
    std::shared_ptr<std::shared_mutex> style_lock;
    std::uint64_t element_state = 0;
    bool has_snapshot = false;
    mutable std::atomic<bool> snapshot_handled{false};
    // The layout engine's style of this node, remade from the primary style when that changes; the
    // style it was made from stays alive with it, since its calc() values point into that style.
    std::unique_ptr<box_layout::LayoutStyle> layout_style;
    css_engine::ComputedStyleRef layout_style_source;
    // Layout results remembered between layouts.
    box_layout::LayoutCache layout_cache;
    NodeLayout unrounded_layout;
    NodeLayout final_layout;
    // Where an absolutely positioned box would sit with auto insets, recorded by a static parent
    // that leaves the box to its containing block.
    std::optional<box_layout::StaticPosition> static_position;
    // Whether its last final layout left absolutely positioned boxes below it to a containing block
    // above; true until one says otherwise, so that a box laid out some other way is still walked.
    bool absolutes_pending_below = true;
    // The content size of the last layout stored for the node, before the absolutely positioned
    // boxes that a containing block placed below a static node widened it.
    box_layout::Size<float> own_content_size{0, 0};
    double scroll_x = 0, scroll_y = 0;

    bool is_element() const { return kind == NodeKind::Element || kind == NodeKind::AnonymousBlock; }
    bool in_document() const { return (flags & kFlagInDocument) != 0; }
    bool is_inline_root() const { return (flags & kFlagInlineRoot) != 0; }
    bool has_transform_below() const { return (flags & kFlagTransformBelow) != 0; }

    // Element data of an Element or AnonymousBlock; nothing for other kinds.
    const ElementData* element_data() const;
    ElementData* element_data();
    // Stops with "Not an element" for other kinds.
    const ElementData& expect_element_data() const;
    ElementData& expect_element_data();
    const TextNodeData* text_data() const;
    TextNodeData* text_data();
    // The editing state of an Element that is a text input; nothing for anything else.
    const TextInputData* text_input_data() const;
    TextInputData* text_input_data();

    // Whether this is an Element (not an anonymous block) with that local name.
    bool is_element_named(std::string_view local) const;
    const std::string* attr(std::string_view local) const;
    bool is_whitespace_text() const;
    // Appends the text of this node and all its descendants, in document order.
    void text_content(std::string& out) const;
    std::string text_content() const;
    // The node `n` places after this one among its parent's children.
    const Node* sibling_after(std::size_t n) const;
    // The primary computed style; nothing before the node was styled.
    const css_engine::ComputedStyle* primary_styles() const;
    // Whether this node, or something inside it, is an in-flow block-level box. With a memo, what
    // the walk finds below each element is remembered there, so that a box construction asking at
    // every level of a deep chain walks it once; the memo holds only while no element's style or
    // children change.
    bool is_or_contains_block(BlockContentMemo* memo = nullptr) const;
    // Converts a point relative to this node's border box into document coordinates, through
    // the layout ancestors' locations and scroll offsets.
    std::pair<float, float> absolute_position(float x, float y) const;
    // The deepest node at a point given in the parent's coordinates, in reverse paint order
    // (interaction/hit_test.cpp).
    std::optional<HitResult> hit_test(float x, float y) const;
    // The caret's byte offset in an inline root's text at a point relative to its content box.
    std::optional<std::size_t> text_offset_at_point(float x, float y) const;
    // The offset that centres a single-line text input's text vertically in its content box; 0
    // for other nodes. The input's editor layout must be current.
    double text_input_v_centering_offset(double scale) const;
    // One line naming this node for debug output.
    std::string description() const;
    // The whole record in developer form ("NodeData { parent: ..., id: ..., ... }"), for
    // programmer-error messages.
    std::string fmt_debug() const;

    void mark_full_damage();
    void mark_restyle(std::uint16_t hint_bits);
    // Sets `dirty_descendants` up the parent chain, stopping after the first already set.
    void mark_dirty_ancestors() const;
    // Forgets every remembered layout result of this node.
    void clear_layout_cache();
    // For a box that no longer lays this node out: its link to that box goes.
    void leave_layout_parent(NodeId box) {
        if (layout_parent == box) {
            layout_parent.reset();
        }
    }

    const NodeTable& table() const { return *table_; }

  private:
    // The walk of hit_test, `depth` boxes below where it began.
    std::optional<HitResult> hit_test_at(float x, float y, std::size_t depth) const;

    const NodeTable* table_;
};

// Element state of a new node: the form controls are enabled or disabled, others 0.
std::uint64_t initial_element_state(NodeKind kind, const ElementData* data);
// "button", "input", "select" and "textarea": the elements with an enabled or disabled state.
bool is_form_control_name(std::string_view local);

}  // namespace vantor_dom
