// One HTML document: its node table and what hangs off it, its host services, its viewport and its
// interaction state. Everything here runs on the UI thread.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "box_layout/layout.hpp"
#include "css_engine/animation.hpp"
#include "css_engine/stylist.hpp"
#include "dom_types/providers.hpp"
#include "dom_types/shell_services.hpp"
#include "dom_types/viewport.hpp"
#include "rich_text/font_collection.hpp"
#include "rich_text/layout_context.hpp"
#include "support/borrow_cell.hpp"
#include "url/url.hpp"
#include "vantor_dom/deferred_task.hpp"
#include "vantor_dom/document_interface.hpp"
#include "vantor_dom/interaction_state.hpp"
#include "vantor_dom/layout/layout_counters.hpp"
#include "vantor_dom/node_table.hpp"
#include "vantor_dom/resources/image_loading.hpp"
#include "vantor_dom/resources/resource_message.hpp"

namespace vantor_dom {

class DocumentMutator;
class InnerHtmlParser;

// Parses HTML into nodes under `node` through the mutator. The default does nothing.
class InnerHtmlParser {
  public:
    virtual ~InnerHtmlParser() = default;
    virtual void parse_inner_html(DocumentMutator& /*mutator*/, NodeId /*node*/,
                                  const std::string& /*html*/) {}
};

struct DocumentConfig {
    // Absent: a font context of the document's own, with the system's fonts and the list-marker
    // font. A context given here is used as it is.
    std::optional<rich_text::SharedFontContext> font_context;
    std::optional<std::string> base_url;
    // Absent: the built-in user-agent sheet alone; an empty list installs none.
    std::optional<std::vector<std::string>> ua_stylesheets;
    std::shared_ptr<dom_types::NetworkProvider> network_provider;
    std::shared_ptr<dom_types::NavigationProvider> navigation_provider;
    std::shared_ptr<dom_types::ShellServices> shell_services;
    std::shared_ptr<InnerHtmlParser> html_parser;
    std::optional<std::string> media_type;
    std::optional<dom_types::Viewport> viewport;
};

// An element's state and attributes as they were before the first change since the last
// restyle: the style engine's own snapshot, holding every attribute the element had.
using RestyleSnapshot = css_engine::ElementSnapshot;

// Counts kept by the style step, for seeing how much work a change caused.
struct StyleRecalcStats {
    std::uint64_t recalcs = 0;     // calls of run_style_recalc
    std::uint64_t traversals = 0;  // calls that walked the tree
    std::size_t visited = 0;       // elements the last call walked through
    std::size_t styled = 0;        // elements whose styles the last call recomputed
    std::size_t shared = 0;        // of those, elements that took the values another one computed
    std::size_t matched = 0;       // of those, elements whose selectors were matched again
    std::size_t from_sibling = 0;  // of those, elements that took a sibling's matches instead
};

// The style engine's running animations and transitions, shared with its traversal.
struct SharedAnimationSet {
    mutable std::shared_mutex lock;
    css_engine::AnimationSet set;
};

// Ordering of two nodes in tree order.
enum class TreeOrder { Before, Equal, After };

class BaseDocument : public DocumentInterface {
  public:
    explicit BaseDocument(DocumentConfig config = {});
    BaseDocument(const BaseDocument&) = delete;
    BaseDocument& operator=(const BaseDocument&) = delete;
    ~BaseDocument() override;

    // DocumentInterface: a plain document lends itself.
    DocumentTypeId type_id() const override;
    DocumentReadGuard borrow() override;
    DocumentGuard borrow_mut() override;
    void handle_ui_event(dom_types::UiEvent event) override;
    bool poll() override { return false; }
    std::uint64_t id() const override { return id_; }

    NodeTable& nodes() { return *nodes_; }
    const NodeTable& nodes() const { return *nodes_; }
    Node& node(NodeId id) { return (*nodes_)[id]; }
    const Node& node(NodeId id) const { return (*nodes_)[id]; }
    const Node& root_node() const { return (*nodes_)[0]; }
    Node& root_node() { return (*nodes_)[0]; }
    // The first Element child of the Document node; stops when there is none.
    const Node& root_element() const;

    DocumentMutator mutate();
    void set_shell_services(std::shared_ptr<dom_types::ShellServices> services);
    dom_types::ShellServices& shell_services() { return *shell_services_; }
    const std::shared_ptr<dom_types::ShellServices>& shell_services_handle() const { return shell_services_; }
    InnerHtmlParser& html_parser() { return *html_parser_; }
    dom_types::NetworkProvider& network_provider() { return *network_provider_; }
    dom_types::NavigationProvider& navigation_provider() { return *navigation_provider_; }

    const url::Url& base_url() const { return *base_url_; }
    // The base URL's text, as style parsing resolves url() values against it.
    const std::shared_ptr<const std::string>& url_data() const { return url_data_; }
    // Resolves against the base URL; an empty text is the base itself; nothing when it does not parse.
    std::optional<url::Url> resolve_url(std::string_view text) const;
    const std::string& media_type() const { return media_type_; }
    const dom_types::Viewport& viewport() const { return viewport_; }
    // Fonts for text layout and font metrics; lock it around every use.
    const rich_text::SharedFontContext& font_context() const { return font_context_; }
    // Scratch state reused by every text layout build of this document.
    rich_text::LayoutContext& layout_context() { return *layout_context_; }
    const std::shared_ptr<SharedAnimationSet>& animations() const { return animations_; }
    // Style sheets. User-agent texts are kept by exact text; every call appends to the engine.
    void add_user_agent_stylesheet(const std::string& text);
    const std::map<std::string, DocumentStylesheet>& user_agent_sheet_map() const { return ua_sheet_map_; }
    // Turns a style element's text (character references decoded) into its sheet.
    void process_style_element(NodeId id);
    // Requests the sheet of a link element whose "rel" holds "stylesheet"; inside the head it
    // holds painting back until it arrives.
    void load_linked_stylesheet(NodeId id);
    // Installs or replaces an element's sheet; element sheets stand in ascending NodeId order.
    void set_node_stylesheet(DocumentStylesheet sheet, NodeId id);
    void drop_node_stylesheet(NodeId id);

    // Loaded resources: handlers send messages from any thread; the resolve applies them.
    RequestParts request_parts() const;
    void handle_messages();
    void load_resource(ResourceLoadMessage message);
    // Starts, joins or satisfies from the cache the load of an element's "src" image.
    void load_image(NodeId id);
    // The load of `url` (a resolved URL's text) for one waiter: Cached leaves the image in
    // `cached` for the caller to apply; Joined adds the waiter to the request in flight; Request
    // also issues the one request, whose image reaches every waiter when it arrives. A text that
    // is no URL, or a URL whose load failed, records nothing and asks for nothing.
    ImageLoads::Start begin_image_load(const std::string& url, const ImageWaiter& waiter,
                                       const ImageData** cached);
    // What background layer `layer` of element `id` holds for the computed image URL `url`: the
    // cached image (Ok), the load it now waits for (Loading), or the failed image (Error); nothing
    // when the text is no URL.
    std::optional<BackgroundImageData> background_image_slot(NodeId id, std::size_t layer,
                                                             const std::string& url);
    const ImageLoads& image_loads() const { return image_loads_; }
    css_engine::Stylist& stylist() { return stylist_; }
    const css_engine::Stylist& stylist() const { return stylist_; }

    // The viewport and the style engine's media environment built from it.
    css_engine::Device make_style_device() const;
    // Hands the style engine a new media environment: what its media queries or viewport units
    // now answer differently is restyled at the next recalculation, and nothing else.
    void set_stylist_device(css_engine::Device device);
    void set_viewport(dom_types::Viewport viewport);
    // Moves the viewport's scroll offset by the delta (a positive delta moves the content towards
    // the bottom right), kept within the root element's size; true when it moved. A zero delta
    // re-clamps it.
    bool scroll_viewport_by(double dx, double dy);
    // After a scale or font change: every text layout is marked for rebuilding, and the editors
    // of text inputs are laid out again at once at the new scale.
    void relayout_all_text();
    // Exclusive access to the viewport; when the guard ends, only what changed is redone.
    class ViewportGuard;
    ViewportGuard viewport_mut();

    // Node creation, copying, hosting and removal. None of these mark damage or connect nodes.
    NodeId create_text_node(std::string text);
    NodeId create_element_node(QualName name, std::vector<Attribute> attrs);
    NodeId create_comment_node();
    NodeId deep_clone_node(NodeId id);
    void set_sub_document(NodeId id, std::unique_ptr<DocumentInterface> document);
    void clear_sub_document(NodeId id);
    // Takes the subtree out of the table (pseudo-elements and generated boxes included) and returns
    // the record of its root; its parent still lists it. Nothing when the slot is vacant. The hover,
    // focus, press, drag, fling and text selection forget what they named inside it.
    std::unique_ptr<Node> remove_node(NodeId id);
    std::unique_ptr<Node> remove_and_unlink_node(NodeId id);

    // Restyle snapshot before a state or attribute change; the first since the last restyle stays.
    void snapshot_node(NodeId id);
    const std::unordered_map<NodeId, RestyleSnapshot>& snapshots() const { return snapshots_; }
    // Forgets every snapshot once the style engine has read them.
    void clear_snapshots();
    // Remembers, for the next restyle, an element whose children changed: :has() rules of its
    // ancestors may see it.
    void note_child_list_change(NodeId parent) { child_list_changes_.push_back(parent); }

    // The style step of the resolve pipeline: brings every element's computed styles up to date
    // for animation time `time` (seconds), restyling only what changed since the last call.
    void run_style_recalc(double time);
    // ORs the damage of the subtree into each node on the way up, clears the layout caches of
    // what must be laid out again, and returns the node's damage. Every node it settles joins
    // `settled` when one is given.
    std::uint16_t propagate_damage_flags(NodeId id, NodeInstanceSet* settled = nullptr);
    // What the last style recalculations did.
    const StyleRecalcStats& style_recalc_stats() const { return style_stats_; }
    // Element state setters used when "disabled" changes on a form control.
    void enable_node(NodeId id);
    void disable_node(NodeId id);

    // Tree order and traversal.
    std::vector<NodeId> node_chain(NodeId id) const;
    TreeOrder compare_document_order(NodeId a, NodeId b) const;
    std::vector<NodeId> dom_ancestors_from_root(NodeId id) const;
    void collect_inline_roots(NodeId id, std::vector<NodeId>& out) const;
    void collect_inline_roots_between(NodeId id, std::optional<NodeId> start_child,
                                      std::optional<NodeId> stop_node, std::vector<NodeId>& out) const;
    bool has_active_canvas() const;
    // Calls f for each node of the subtree in document order (pre-order, explicit stack).
    template <class F>
    void walk_tree_order(NodeId start, F&& f) const;

    // The resolve pipeline (layout/): styles, damage, boxes, text layouts, paint order and layout
    // brought up to date, each only where a change asks for it. `time` is the animation clock in
    // seconds.
    void resolve(double time);
    // Animations or transitions run, a sourced canvas, a hosted document or the fling animates.
    bool is_animating() const;
    // The phases and steps of a resolve, named as the pipeline calls them.
    // `settled` holds the nodes this resolve's damage propagation has been through.
    void resolve_layout_children(NodeInstanceSet& settled);
    void resolve_deferred_tasks();
    std::pair<std::unique_ptr<rich_text::TextLayout>, NodeId> run_deferred_task(DeferredTask task);
    void flush_styles_to_layout_impl(NodeId id, std::vector<StackingChild>* enclosing);
    void run_root_layout();
    void update_pseudo_elements(NodeId host);
    void update_pseudo_elements_of_children(NodeId id);
    void clear_subtree_box_damage(NodeId id);
    // The layout callbacks: a node's layout through its cache, and the dispatch to its algorithm.
    box_layout::LayoutResult compute_child_layout(NodeId id, const box_layout::LayoutRequest& request);
    box_layout::LayoutResult compute_child_layout_internal(NodeId id,
                                                           const box_layout::LayoutRequest& request,
                                                           box_layout::BlockContext* block_context);
    box_layout::LayoutResult compute_inline_layout(NodeId id, const box_layout::LayoutRequest& request);
    // A final layout made while measuring, to learn what only a final layout reports (a box's
    // baselines). The final layouts kept above the box no longer describe its subtree after it,
    // so they are dropped.
    box_layout::LayoutResult lay_out_while_measuring(NodeId id, box_layout::LayoutRequest request);
    float resolve_calc_value(box_layout::CalcRef calc, float basis);
    LayoutCounters layout_counters;

    // The multi-line developer dump of one node, as written to standard output.
    std::string debug_dump_node(NodeId id) const;
    void debug_log_node(NodeId id) const;

    // Hit testing and the cursor (interaction/hit_test.cpp). Points are CSS px in the
    // coordinates of the root element's parent; no viewport scroll is applied here.
    std::optional<HitResult> hit_test(float x, float y) const;
    // The inline root under the point and the caret's byte offset in its text.
    std::optional<std::pair<NodeId, std::size_t>> text_position_at_point(float x, float y) const;
    // The cursor for the hovered node; nothing when there is no hover node or no style to ask.
    std::optional<dom_types::CursorKind> get_cursor() const;
    // The node's border box relative to the viewport; nothing for a vacant id.
    std::optional<ViewportRect> node_viewport_rect(NodeId id) const;
    // Moves the hover to the node under the point (the hover bits follow the layout chains) and
    // updates the cursor; true when the hovered node changed. The point is kept as the pointer's.
    bool set_hover_to(float x, float y);
    // Moves the hover to the node now under the pointer's last point, where a layout change or a
    // removal left another node there; the cursor is the caller's to update. True when the hovered
    // node changed.
    bool hover_follows_layout();

    // Scrolling (interaction/scroll.cpp). A positive delta moves the content towards the bottom
    // right. What one node cannot take travels up to its parents and finally to the viewport;
    // each node that moved hands one "scroll" event to the sink.
    bool scroll_by(std::optional<NodeId> node, double dx, double dy, const EventSink& sink);
    bool scroll_node_by(NodeId id, double dx, double dy, const EventSink& sink);
    // Keeps a text input's caret inside its content box; true when its inner offset moved.
    bool scroll_input_caret_into_view(NodeId id);
    // Advances the fling by the time since its last step (milliseconds since the Unix epoch).
    void step_scroll_animation();
    void step_scroll_animation(double now_ms);

    // The text selection (interaction/selection.cpp).
    bool extend_text_selection_to(float x, float y);
    std::vector<SelectionRange> text_selection_ranges() const;
    // The selected text, ranges joined by one space; nothing when empty.
    std::optional<std::string> get_selected_text() const;
    // The anonymous block that has `index` anonymous blocks before it among the parent's layout children.
    std::optional<NodeId> anonymous_block_at(NodeId parent, std::size_t index) const;
    // The inline roots a selection from `a` to `b` covers, in document order.
    std::vector<NodeId> nodes_between(NodeId a, NodeId b) const;

    // Interaction state.
    std::optional<NodeId> hover_node_id;
    bool hover_node_is_text = false;
    // Where the pointer last was, relative to the viewport; nothing before its first move and
    // once a touch has ended.
    std::optional<std::pair<float, float>> hover_pointer;
    std::optional<NodeId> focus_node_id;
    std::optional<NodeId> active_node_id;
    std::optional<NodeId> pressed_node;
    // The control a Space key went down on, which its release clicks.
    std::optional<NodeId> space_pressed_node;
    ClickHistory clicks;
    DragState drag_state;
    TextSelection text_selection;
    double viewport_scroll_x = 0, viewport_scroll_y = 0;
    ScrollAnimation scroll_animation;
    bool caret_visible = true;
    bool animations_running = false;
    bool has_sourced_canvas = false;
    bool subdocuments_animating = false;
    bool layout_outlines_enabled = false;
    bool node_inspection_enabled = false;

    // Registrations kept by the connection walks and the mutator.
    std::unordered_map<std::string, NodeId> id_map;
    std::unordered_map<NodeId, NodeId> form_owners;
    std::set<NodeId> sub_document_hosts;
    // Requests the painter waits for: while any is outstanding the document is not painted.
    std::set<std::uint64_t> outstanding_requests;
    std::map<NodeId, DocumentStylesheet> node_to_sheet;
    // Text layouts to build in the next resolve.
    std::vector<DeferredTask> deferred_tasks;

    // Recomputes a form-associated element's owner: the "form" attribute's element when it is a
    // form, else the nearest ancestor form. Nothing found keeps an earlier entry.
    void reset_form_owner(NodeId control);

    const std::shared_ptr<std::shared_mutex>& style_lock() const { return style_lock_; }

  private:
    void forget_removed_targets(const std::unordered_set<NodeId>& gone, std::span<const NodeId> hover_chain,
                                std::span<const NodeId> active_chain);
    // Takes the nodes of `subtree` off the box lists of `owners` outside it; returns those it took
    // off a layout list.
    std::vector<NodeId> unlist_boxes(std::vector<NodeId> owners, const std::unordered_set<NodeId>& subtree);
    // Before a node moves: the boxes outside its subtree forget its nodes, as after a removal.
    void unlist_moving_subtree(NodeId id);
    friend class DocumentMutator;
    void apply_loaded_image(const std::string& url, ImageData image);
    void apply_failed_image(const std::string& url);
    DocumentStylesheet parse_document_sheet(std::string_view text, css_engine::Origin origin);
    void apply_linked_stylesheet(NodeId id, const std::string& url, DocumentStylesheet sheet);
    std::unique_ptr<Node> make_node(NodeKind kind,
                                    std::variant<std::monostate, ElementData, TextNodeData> data);
    NodeId clone_subtree(NodeId source);
    // Layout of an inline root: its own box sizes first, then its text.
    box_layout::LayoutResult inline_root_layout(NodeId id, const box_layout::LayoutRequest& request);
    // Offsets and bounds of the stacking contexts the last flush rebuilt, from the new layout.
    void place_stacking_contexts();
    void resolve_sub_documents(double time);
    // The part of a resolve that a hover change made by its layout runs again.
    void resolve_styles_and_layout(double time);

    // How an inline root's lines were last broken for its final layout, so that a later
    // measurement at another width can put them back.
    struct InlineLines {
        float width = 0;
        rich_text::Alignment alignment = rich_text::Alignment::Start;
        float indent = 0;
        bool hanging = false;
        bool each_line = false;
        std::vector<box_layout::Size<float>> box_sizes;
    };
    std::unordered_map<NodeId, InlineLines> inline_lines_;
    std::vector<NodeId> stacking_roots_;

    std::uint64_t id_;
    rich_text::SharedFontContext font_context_;
    std::unique_ptr<rich_text::LayoutContext> layout_context_;
    std::shared_ptr<SharedAnimationSet> animations_;
    std::shared_ptr<std::shared_mutex> style_lock_;
    std::unique_ptr<NodeTable> nodes_;
    std::unordered_map<NodeId, RestyleSnapshot> snapshots_;
    StyleRecalcStats style_stats_;
    std::vector<NodeId> child_list_changes_;
    // Nodes that moves took off box lists since the last box construction: like the nodes a
    // rebuild no longer lists, those that no box lists after it are no boxes.
    std::vector<NodeId> unlisted_by_moves_;
    std::map<std::string, DocumentStylesheet> ua_sheet_map_;
    css_engine::Stylist stylist_;
    std::shared_ptr<const url::Url> base_url_;
    std::shared_ptr<const std::string> url_data_;
    std::string media_type_;
    dom_types::Viewport viewport_;
    std::shared_ptr<dom_types::ShellServices> shell_services_;
    std::shared_ptr<InnerHtmlParser> html_parser_;
    std::shared_ptr<dom_types::NetworkProvider> network_provider_;
    std::shared_ptr<dom_types::NavigationProvider> navigation_provider_;
    // The resource channel: every handler holds a copy of the sender, the document the receiver.
    std::pair<support::Sender<ResourceLoadMessage>, support::Receiver<ResourceLoadMessage>> resources_ =
        support::make_channel<ResourceLoadMessage>();
    ImageLoads image_loads_;
    bool mutator_alive_ = false;
};

class BaseDocument::ViewportGuard {
  public:
    explicit ViewportGuard(BaseDocument& document) : document_(document), initial_(document.viewport_) {}
    ViewportGuard(const ViewportGuard&) = delete;
    ViewportGuard& operator=(const ViewportGuard&) = delete;
    ~ViewportGuard();
    dom_types::Viewport& operator*() { return document_.viewport_; }
    dom_types::Viewport* operator->() { return &document_.viewport_; }

  private:
    BaseDocument& document_;
    dom_types::Viewport initial_;
};

template <class F>
void BaseDocument::walk_tree_order(NodeId start, F&& f) const {
    std::vector<NodeId> stack;
    stack.reserve(32);
    stack.push_back(start);
    while (!stack.empty()) {
        NodeId id = stack.back();
        stack.pop_back();
        const Node& n = node(id);
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) {
            stack.push_back(*it);
        }
        if (!f(n)) {
            return;
        }
    }
}

// What borrow returns: the document itself, or a shared borrow of a cell that ends with the guard.
// It reads only: a shared borrow may sit beside others, so writing through it would race them.
class DocumentReadGuard {
  public:
    explicit DocumentReadGuard(const BaseDocument& document) : document_(&document) {}
    explicit DocumentReadGuard(support::Ref<BaseDocument> borrow)
        : document_(&borrow.get()), shared_(std::move(borrow)) {}
    DocumentReadGuard(DocumentReadGuard&&) noexcept = default;

    const BaseDocument& operator*() const { return *document_; }
    const BaseDocument* operator->() const { return document_; }
    // 0 for a plain reference, 1 for a cell borrow.
    int kind() const { return shared_ ? 1 : 0; }

  private:
    const BaseDocument* document_;
    std::optional<support::Ref<BaseDocument>> shared_;
};

// What borrow_mut returns: the document itself, or the exclusive borrow of a cell that ends with the guard.
class DocumentGuard {
  public:
    explicit DocumentGuard(BaseDocument& document) : document_(&document) {}
    explicit DocumentGuard(support::RefMut<BaseDocument> borrow)
        : document_(&borrow.get()), exclusive_(std::move(borrow)) {}
    DocumentGuard(DocumentGuard&&) noexcept = default;

    BaseDocument& operator*() const { return *document_; }
    BaseDocument* operator->() const { return document_; }
    // 0 for a plain reference, 1 for a cell borrow.
    int kind() const { return exclusive_ ? 1 : 0; }

  private:
    BaseDocument* document_;
    std::optional<support::RefMut<BaseDocument>> exclusive_;
};

// A reference-counted cell with borrow tracking holding one document, shared within the UI thread.
class DocumentCell : public DocumentInterface {
  public:
    explicit DocumentCell(DocumentConfig config = {});
    DocumentTypeId type_id() const override;
    DocumentReadGuard borrow() override;
    DocumentGuard borrow_mut() override;
    void handle_ui_event(dom_types::UiEvent event) override;
    bool poll() override { return false; }
    std::uint64_t id() const override { return id_; }
    const support::BorrowCell<BaseDocument>& cell() const { return cell_; }

  private:
    support::BorrowCell<BaseDocument> cell_;
    std::uint64_t id_;
};

}  // namespace vantor_dom
