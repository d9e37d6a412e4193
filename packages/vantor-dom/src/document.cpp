#include "vantor_dom/document.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "css_engine/preferences.hpp"
#include "layout/layout_marks.hpp"
#include "rich_text/char_category.hpp"
#include "style_font_metrics.hpp"
#include "support/enum_table.hpp"
#include "support/stop.hpp"
#include "support/utf8.hpp"
#include "vantor_dom/document_fonts.hpp"
#include "vantor_dom/events/event_driver.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/style/style_node.hpp"
#include "vantor_dom/user_agent_stylesheet.hpp"

namespace vantor_dom {

namespace {

std::atomic<std::uint64_t> g_next_document_id{1};

constexpr std::string_view kDefaultBaseUrl = "data:text/css;charset=utf-8;base64,";

// Shortest text that reads back to the same float, never with an exponent.
std::string format_float(float value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) {
        return "NaN";
    }
    return std::string(buffer, end);
}

// Double-quoted, with every character that shows nothing by itself (controls and format
// characters, U+0085 and U+200B as much as a tab) written as an escape.
std::string quote(std::string_view text) {
    std::string out = "\"";
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); i += length) {
        const char32_t c = support::decode_utf8_at(text, i, length).value_or(0xFFFD);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                if (rich_text::is_control_or_format(c)) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
                    out += buf;
                } else {
                    out.append(text.substr(i, length));
                }
        }
    }
    out += "\"";
    return out;
}

// Rounds halves away from zero, then prints like any other float.
std::string format_rounded(float value) {
    return format_float(std::round(value));
}

std::string dump_inline_layout(const Node& n) {
    const ElementData* element = n.element_data();
    if (!element || !element->inline_layout_data) {
        support::stop("BaseDocument::debug_log_node: an inline root without a text layout");
    }
    const rich_text::TextLayout& layout = *element->inline_layout_data;
    std::string out = "Size: " + format_float(layout.width()) + "x" + format_float(layout.height()) + "\n";
    out += "Text content: " + quote(layout.text()) + "\n";
    out += "Inline Boxes:\n";
    for (const auto& box : layout.inline_boxes()) {
        out += "(id: " + std::to_string(box.id) + ") ";
    }
    out += "\n";
    out += "Lines:\n";
    std::size_t number = 0;
    for (const auto& line : layout.lines()) {
        const auto& m = line.metrics;
        out += "Line " + std::to_string(number++) + ": x:" + format_float(m.offset) +
               " y:" + format_float(m.min_coord) + " width:" + format_float(m.advance) +
               " height:" + format_float(m.max_coord - m.min_coord) + "\n";
        for (const auto& item : line.items) {
            out += "  ";
            if (const auto* run = std::get_if<rich_text::GlyphRun>(&item)) {
                out += "RUN (x: " + format_rounded(run->offset) + ", w: " + format_float(run->advance) + ") ";
            } else {
                const auto& box = std::get<rich_text::PositionedInlineBox>(item);
                static constexpr support::EnumTable<rich_text::InlineBoxKind::Floated, const char*> kKinds{
                    {"InFlow", "OutOfFlow", "CustomOutOfFlow"}};
                out += std::string("BOX ") + kKinds[box.kind] + " (id: " + std::to_string(box.id) +
                       " x: " + format_rounded(box.x) + " y: " + format_rounded(box.y) +
                       " w: " + format_rounded(box.width) + ", h: " + format_rounded(box.height) + ")";
            }
            out += "\n";
        }
    }
    return out;
}

std::string optional_id(const std::optional<NodeId>& id) {
    return id ? "Some(" + std::to_string(*id) + ")" : std::string("None");
}

}  // namespace

BaseDocument::BaseDocument(DocumentConfig config)
    : id_(g_next_document_id.fetch_add(1)),
      font_context_(config.font_context ? std::move(*config.font_context) : make_document_font_context()),
      layout_context_(std::make_unique<rich_text::LayoutContext>()),
      animations_(std::make_shared<SharedAnimationSet>()),
      style_lock_(std::make_shared<std::shared_mutex>()),
      nodes_(std::make_unique<NodeTable>()),
      media_type_(config.media_type.value_or("screen")),
      viewport_(config.viewport.value_or(dom_types::Viewport{})),
      shell_services_(config.shell_services ? config.shell_services
                                            : std::make_shared<dom_types::ShellServices>()),
      html_parser_(config.html_parser ? config.html_parser : std::make_shared<InnerHtmlParser>()),
      network_provider_(config.network_provider ? config.network_provider
                                                : std::make_shared<dom_types::NetworkProvider>()),
      navigation_provider_(config.navigation_provider ? config.navigation_provider
                                                      : std::make_shared<dom_types::NavigationProvider>()) {
    // Process-wide, and written again by every document with the same values.
    css_engine::set_bool_preference("layout.grid.enabled", true);
    css_engine::set_bool_preference("layout.unimplemented", true);
    css_engine::set_bool_preference("layout.columns.enabled", true);
    css_engine::set_int_preference("layout.threads", -1);
    std::optional<url::Url> base;
    if (config.base_url) {
        base = url::Url::parse(*config.base_url);
    }
    if (!base) {
        base = url::Url::parse(kDefaultBaseUrl);
    }
    base_url_ = std::make_shared<const url::Url>(std::move(*base));
    url_data_ = std::make_shared<const std::string>(base_url_->href());
    stylist_ = css_engine::Stylist(make_style_device());

    auto document_node = make_node(NodeKind::Document, std::monostate{});
    document_node->flags |= kFlagInDocument;
    nodes_->insert(std::move(document_node));

    if (config.ua_stylesheets) {
        for (const auto& text : *config.ua_stylesheets) {
            add_user_agent_stylesheet(text);
        }
    } else {
        add_user_agent_stylesheet(std::string(user_agent_stylesheet()));
    }
    // The Document node carries the initial values, which the style device also defaults to.
    auto& root_style = root_node().style_data.emplace();
    root_style.damage = damage::kAll;
    root_style.primary = std::make_shared<const css_engine::ComputedStyle>();
}

BaseDocument::~BaseDocument() = default;

DocumentTypeId BaseDocument::type_id() const {
    return {0x6261736500000001ull, 0x646f63756d656e74ull};
}
DocumentReadGuard BaseDocument::borrow() {
    return DocumentReadGuard(*this);
}
DocumentGuard BaseDocument::borrow_mut() {
    return DocumentGuard(*this);
}

void BaseDocument::handle_ui_event(dom_types::UiEvent event) {
    NoopEventHandler handler;
    EventDriver driver(*this, handler);
    driver.handle_ui_event(std::move(event));
}

const Node& BaseDocument::root_element() const {
    const Node& document = root_node();
    if (document.children.empty()) {
        support::stop("BaseDocument::root_element: the document has no root element");
    }
    const Node* current = &node(document.children.front());
    while (current && current->kind != NodeKind::Element) {
        current = current->sibling_after(1);
    }
    if (!current) {
        support::stop("BaseDocument::root_element: the document has no root element");
    }
    return *current;
}

std::optional<url::Url> BaseDocument::resolve_url(std::string_view text) const {
    if (text.empty()) {
        return *base_url_;
    }
    return url::Url::parse(text, base_url_.get());
}

DocumentMutator BaseDocument::mutate() {
    return DocumentMutator(*this);
}

void BaseDocument::set_shell_services(std::shared_ptr<dom_types::ShellServices> services) {
    shell_services_ = services ? std::move(services) : std::make_shared<dom_types::ShellServices>();
}

css_engine::Device BaseDocument::make_style_device() const {
    css_engine::Device device;
    device.media_type = media_type_;
    device.viewport_width = viewport_.css_width();
    device.viewport_height = viewport_.css_height();
    device.device_pixel_ratio = viewport_.device_pixel_ratio();
    device.color_scheme = viewport_.color_scheme == dom_types::ColorScheme::Dark
                              ? css_engine::ColorScheme::Dark
                              : css_engine::ColorScheme::Light;
    device.metrics = std::make_shared<const StyleFontMetrics>(font_context_);
    return device;
}

namespace {
// A NaN on either side counts as a change.
bool same_float(float a, float b) {
    return a == b;
}
}  // namespace

void BaseDocument::set_viewport(dom_types::Viewport viewport) {
    float old_ratio = viewport_.device_pixel_ratio();
    viewport_ = viewport;
    set_stylist_device(make_style_device());
    scroll_viewport_by(0, 0);
    if (!same_float(old_ratio, viewport_.device_pixel_ratio())) {
        relayout_all_text();
        shell_services_->request_redraw();
    }
}

BaseDocument::ViewportGuard BaseDocument::viewport_mut() {
    return ViewportGuard(*this);
}

BaseDocument::ViewportGuard::~ViewportGuard() {
    const auto& now = document_.viewport_;
    bool unchanged = same_float(now.scale, initial_.scale) && same_float(now.zoom, initial_.zoom) &&
                     now.color_scheme == initial_.color_scheme && now.window_width == initial_.window_width &&
                     now.window_height == initial_.window_height;
    if (unchanged) {
        return;
    }
    document_.set_stylist_device(document_.make_style_device());
    document_.scroll_viewport_by(0, 0);
    if (!same_float(now.device_pixel_ratio(), initial_.device_pixel_ratio())) {
        document_.relayout_all_text();
        document_.shell_services_->request_redraw();
    }
}

bool BaseDocument::scroll_viewport_by(double dx, double dy) {
    // Without a root element there is nothing to scroll over: the offset stays as it is.
    const Node& document = root_node();
    const Node* root = nullptr;
    for (NodeId child : document.children) {
        const Node& n = node(child);
        if (n.kind == NodeKind::Element) {
            root = &n;
            break;
        }
    }
    if (!root) {
        return false;
    }
    double ratio = static_cast<double>(viewport_.scale) * static_cast<double>(viewport_.zoom);
    double max_x = static_cast<double>(root->final_layout.size.width) - viewport_.window_width / ratio;
    double max_y = static_cast<double>(root->final_layout.size.height) - viewport_.window_height / ratio;
    // fmin and fmax take the number when the other side is NaN.
    double x = std::fmax(0.0, std::fmin(max_x, viewport_scroll_x - dx));
    double y = std::fmax(0.0, std::fmin(max_y, viewport_scroll_y - dy));
    bool changed = x != viewport_scroll_x || y != viewport_scroll_y;
    viewport_scroll_x = x;
    viewport_scroll_y = y;
    return changed;
}

void BaseDocument::relayout_all_text() {
    const float scale = viewport_.device_pixel_ratio();
    std::vector<NodeId> anonymous_blocks;
    for (NodeId id = 0; id < nodes_->capacity(); ++id) {
        Node* n = nodes_->get(id);
        if (!n || !n->in_document()) {
            continue;
        }
        ElementData* element = n->element_data();
        if (!element) {
            continue;
        }
        if (element->inline_layout_data) {
            if (n->kind == NodeKind::Element) {
                n->mark_full_damage();
            } else {
                anonymous_blocks.push_back(id);
            }
            continue;
        }
        auto* input = std::get_if<TextInputSpecificData>(&element->special_data);
        if (!input || !input->data) {
            continue;
        }
        auto fonts = font_context_.lock();
        for (auto* editor : {input->data->editor.get(), input->data->placeholder_editor.get()}) {
            if (editor) {
                editor->set_scale(scale);
                editor->mark_layout_dirty();
                editor->refresh_layout(*fonts, *layout_context_);
            }
        }
        // The picker's labels are laid out from the editor, at its scale.
        if (input->data->date_time) {
            input->data->date_time->relayout_text(*input->data->editor, *fonts, *layout_context_);
        }
        if (n->style_data) {
            n->style_data->damage |= damage::kRelayout;
        }
        layout::mark_layout_dirty(*nodes_, *n);
    }
    // An anonymous block's text belongs to its layout parent's boxes.
    for (NodeId id : anonymous_blocks) {
        if (auto parent = node(id).layout_parent) {
            node(*parent).mark_full_damage();
        }
    }
}

std::unique_ptr<Node> BaseDocument::make_node(NodeKind kind,
                                              std::variant<std::monostate, ElementData, TextNodeData> data) {
    return Node::create(nodes_.get(), nodes_->next_free_id(), kind, std::move(data), style_lock_);
}

NodeId BaseDocument::create_text_node(std::string text) {
    return nodes_->insert(make_node(NodeKind::Text, TextNodeData{std::move(text)}));
}

NodeId BaseDocument::create_element_node(QualName name, std::vector<Attribute> attrs) {
    return nodes_->insert(make_node(NodeKind::Element, ElementData(std::move(name), std::move(attrs))));
}

NodeId BaseDocument::create_comment_node() {
    return nodes_->insert(make_node(NodeKind::Comment, std::monostate{}));
}

NodeId BaseDocument::clone_subtree(NodeId source) {
    const Node& src = node(source);
    auto copy = make_node(src.kind, src.data);
    copy->element_state = initial_element_state(src.kind, copy->element_data());
    copy->children = src.children;
    return nodes_->insert(std::move(copy));
}

NodeId BaseDocument::deep_clone_node(NodeId id) {
    // Copies are made in document order (a node before its children), as a recursive copy would
    // make them, but with an explicit stack so that deep trees cannot overflow the call stack.
    NodeId root = clone_subtree(id);
    struct Pending {
        NodeId copy;
        std::size_t next_child;
    };
    std::vector<Pending> stack{{root, 0}};
    while (!stack.empty()) {
        auto& top = stack.back();
        Node& copy = node(top.copy);
        if (top.next_child == copy.children.size()) {
            stack.pop_back();
            continue;
        }
        std::size_t index = top.next_child++;
        NodeId child_copy = clone_subtree(copy.children[index]);
        Node& parent_copy = node(top.copy);  // the table may have grown, but nodes never move
        parent_copy.children[index] = child_copy;
        node(child_copy).parent = top.copy;
        stack.push_back({child_copy, 0});
    }
    return root;
}

void BaseDocument::set_sub_document(NodeId id, std::unique_ptr<DocumentInterface> document) {
    auto& element = node(id).expect_element_data();
    element.special_data = SubDocumentData{std::move(document)};
    sub_document_hosts.insert(id);
}

void BaseDocument::clear_sub_document(NodeId id) {
    auto& element = node(id).expect_element_data();
    element.special_data = NoSpecificData{};
    sub_document_hosts.erase(id);
}

namespace {

// The hovered or pressed node's chain before a removal; the part that stays loses the state bit
// when the node goes, since no node is left that would clear it later.
std::vector<NodeId> state_chain(const BaseDocument& doc, std::optional<NodeId> id) {
    if (!id || !doc.nodes().contains(*id)) {
        return {};
    }
    return layout_ancestors_from_root(doc, *id);
}

}  // namespace

void BaseDocument::forget_removed_targets(const std::unordered_set<NodeId>& gone,
                                          std::span<const NodeId> hover_chain,
                                          std::span<const NodeId> active_chain) {
    // Ids come back at once: anything still naming a removed node would soon name a stranger.
    auto went = [&](std::optional<NodeId> id) { return id && gone.contains(*id); };
    // The bit stays only on the chain the state node has now. A node that stays can lose part of
    // its chain too: moved out of the removed subtree, it names its old layout parent until the
    // next box construction, so its chain ends where that parent was, and nothing would clear the
    // bits above the cut later.
    auto release = [&](std::optional<NodeId> state_node, std::span<const NodeId> chain, std::uint64_t bit) {
        std::vector<NodeId> now;
        if (state_node && !went(state_node) && nodes_->contains(*state_node)) {
            now = layout_ancestors_from_root(*this, *state_node);
        }
        std::vector<NodeId> released;
        for (NodeId id : chain) {
            if (!gone.contains(id) && nodes_->contains(id) &&
                std::find(now.begin(), now.end(), id) == now.end()) {
                released.push_back(id);
            }
        }
        set_state_along(*this, released, bit, false);
    };
    release(hover_node_id, hover_chain, element_state::kHover);
    release(active_node_id, active_chain, element_state::kActive);
    if (went(hover_node_id)) {
        hover_node_id.reset();
        hover_node_is_text = false;
    }
    if (went(active_node_id)) {
        active_node_id.reset();
    }
    if (went(focus_node_id)) {
        focus_node_id.reset();
    }
    if (went(pressed_node)) {
        pressed_node.reset();
    }
    // A drag whose node went ends; its release still makes no click.
    if (const auto* range = std::get_if<RangeDrag>(&drag_state); range && gone.contains(range->node)) {
        drag_state = PointerDrag{};
    } else if (const auto* pan = std::get_if<PanState>(&drag_state); pan && gone.contains(pan->node)) {
        drag_state = PointerDrag{};
    }
    if (scroll_animation.active && gone.contains(scroll_animation.target)) {
        scroll_animation.active = false;
    }
    if ((text_selection.anchor && gone.contains(text_selection.anchor->node_id)) ||
        (text_selection.focus && gone.contains(text_selection.focus->node_id))) {
        text_selection.clear();
    }
}

namespace {

// What leaves the tree with a node: its pseudo-elements, the boxes box construction generated for
// it, and its children, pushed so that they come off `out` in that order.
void push_dependents(const NodeTable& nodes, const Node& n, std::vector<NodeId>& out) {
    std::vector<NodeId> next;
    if (n.before) {
        next.push_back(*n.before);
    }
    if (n.after) {
        next.push_back(*n.after);
    }
    if (n.layout_children) {
        for (NodeId child : *n.layout_children) {
            const Node* c = nodes.get(child);
            if (c && (c->flags & kFlagGenerated) != 0) {
                next.push_back(child);
            }
        }
    }
    // A generated anonymous block's children are the nodes it wraps; they belong to their DOM
    // parent, and after a move they may already live elsewhere, before the block is rebuilt. A
    // ::before or ::after owns its children, the text of its content, and takes them with it.
    if (n.kind != NodeKind::AnonymousBlock || (n.flags & kFlagGenerated) == 0) {
        next.insert(next.end(), n.children.begin(), n.children.end());
    }
    out.insert(out.end(), next.rbegin(), next.rend());
}

// The boxes above `top` that took its box: its layout parent and, while that is an inline element
// (which lists nothing), the boxes above it up to the inline root that flattened its content.
void note_box_owners(const NodeTable& nodes, const Node& top, std::vector<NodeId>& owners) {
    if (top.layout_parent) {
        owners.push_back(*top.layout_parent);
    }
    for (std::optional<NodeId> up = top.layout_parent; up;) {
        const Node* n = nodes.get(*up);
        bool inline_element = n && !n->is_inline_root() && n->display_kind.outer == DisplayOuter::Inline &&
                              n->display_kind.inner == DisplayInner::Flow;
        if (!inline_element) {
            break;
        }
        up = n->layout_parent;
        if (up) {
            owners.push_back(*up);
        }
    }
}

}  // namespace

// Boxes outside a subtree may list its nodes: the layout parent, an anonymous block wrapping a
// node, the box that took the children of a display: contents element, and the inline root that
// flattened the content of the inline elements between them. Until their next box construction,
// every walk over those lists, damage propagation and hit testing among them, would meet a slot
// that is vacant or already holds another node, or, after a move, a node that now sits above them.
std::vector<NodeId> BaseDocument::unlist_boxes(std::vector<NodeId> owners,
                                               const std::unordered_set<NodeId>& subtree) {
    // An anonymous block inside another (one of the blocks an anonymous table cell splits its
    // content into) wraps nodes that the outer one holds as its children too.
    for (std::size_t i = 0; i < owners.size(); ++i) {
        const Node* p = nodes_->get(owners[i]);
        if (p && p->kind == NodeKind::AnonymousBlock && p->parent) {
            const Node* outer = nodes_->get(*p->parent);
            if (outer && outer->kind == NodeKind::AnonymousBlock) {
                owners.push_back(outer->id);
            }
        }
    }
    std::sort(owners.begin(), owners.end());
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    auto in_subtree = [&](NodeId id) { return subtree.contains(id); };
    std::vector<NodeId> unlisted;
    for (NodeId owner : owners) {
        Node* p = nodes_->get(owner);
        if (!p || in_subtree(owner)) {
            continue;
        }
        if (p->layout_children) {
            std::erase_if(*p->layout_children, [&](NodeId id) {
                bool taken = in_subtree(id);
                if (taken) {
                    unlisted.push_back(id);
                }
                return taken;
            });
        }
        if (p->paint_children) {
            std::erase_if(*p->paint_children, in_subtree);
        }
        // An anonymous block also holds the nodes it wraps as its children.
        if (p->kind == NodeKind::AnonymousBlock) {
            std::erase_if(p->children, in_subtree);
        }
    }
    return unlisted;
}

void BaseDocument::unlist_moving_subtree(NodeId id) {
    std::vector<NodeId> owners;
    std::unordered_set<NodeId> subtree;
    std::vector<NodeId> stack{id};
    note_box_owners(*nodes_, node(id), owners);
    while (!stack.empty()) {
        NodeId next = stack.back();
        stack.pop_back();
        const Node* n = nodes_->get(next);
        if (!n || !subtree.insert(next).second) {
            continue;
        }
        if (n->layout_parent) {
            owners.push_back(*n->layout_parent);
        }
        push_dependents(*nodes_, *n, stack);
    }
    std::vector<NodeId> unlisted = unlist_boxes(std::move(owners), subtree);
    unlisted_by_moves_.insert(unlisted_by_moves_.end(), unlisted.begin(), unlisted.end());
    // The hovered or pressed node's chain ends at the subtree from now on: the part above it loses
    // the state bit here, or no later chain would reach it to clear it.
    for (auto [state_node, bit] : {std::pair{hover_node_id, element_state::kHover},
                                   std::pair{active_node_id, element_state::kActive}}) {
        if (state_node && subtree.contains(*state_node)) {
            std::vector<NodeId> above = layout_ancestors_from_root(*this, *state_node);
            std::erase_if(above, [&](NodeId up) { return subtree.contains(up); });
            set_state_along(*this, above, bit, false);
        }
    }
    // No box outside lays the subtree out any more; one that does after the move names itself.
    for (NodeId moving : subtree) {
        Node& n = node(moving);
        if (n.layout_parent && !subtree.contains(*n.layout_parent)) {
            n.layout_parent.reset();
        }
    }
}

std::unique_ptr<Node> BaseDocument::remove_node(NodeId id) {
    if (!nodes_->contains(id)) {
        return nullptr;
    }
    std::vector<NodeId> hover_chain = state_chain(*this, hover_node_id);
    std::vector<NodeId> active_chain = state_chain(*this, active_node_id);
    auto first = nodes_->remove(id);
    std::vector<NodeId> removed_ids{id};
    std::vector<NodeId> owners;
    note_box_owners(*nodes_, *first, owners);
    // The nodes the removed boxes list or wrap; those that stay lose their link to them.
    std::vector<NodeId> listed;
    auto note_listed = [&](const Node& box) {
        if (box.layout_children) {
            listed.insert(listed.end(), box.layout_children->begin(), box.layout_children->end());
        }
        if (box.kind == NodeKind::AnonymousBlock) {
            listed.insert(listed.end(), box.children.begin(), box.children.end());
        }
    };
    note_listed(*first);
    std::vector<NodeId> stack;
    push_dependents(*nodes_, *first, stack);
    while (!stack.empty()) {
        NodeId next = stack.back();
        stack.pop_back();
        const Node* candidate = nodes_->get(next);
        if (!candidate) {
            continue;  // already vacant
        }
        auto removed = nodes_->remove(next);
        removed_ids.push_back(next);
        if (removed->layout_parent) {
            owners.push_back(*removed->layout_parent);
        }
        note_listed(*removed);
        push_dependents(*nodes_, *removed, stack);
    }
    std::unordered_set<NodeId> gone(removed_ids.begin(), removed_ids.end());
    unlist_boxes(std::move(owners), gone);
    for (NodeId listed_id : listed) {
        Node* stays = nodes_->get(listed_id);
        if (stays && stays->layout_parent && gone.contains(*stays->layout_parent)) {
            stays->layout_parent.reset();
        }
    }
    forget_removed_targets(gone, hover_chain, active_chain);
    // A removed control has no form, and a removed form owns nothing: either entry would name a
    // vacant slot, or a later node that reuses it.
    if (!form_owners.empty()) {
        std::erase_if(form_owners, [&](const auto& entry) {
            return gone.contains(entry.first) || gone.contains(entry.second);
        });
    }
    // A removed node's animations must not carry over to the next node that takes its slot.
    std::unique_lock lock(animations_->lock);
    for (NodeId removed : removed_ids) {
        animations_->set.remove_element(element_id_of(removed));
    }
    return first;
}

std::unique_ptr<Node> BaseDocument::remove_and_unlink_node(NodeId id) {
    auto removed = remove_node(id);
    if (removed && removed->parent) {
        auto& siblings = node(*removed->parent).children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
    }
    return removed;
}

void BaseDocument::snapshot_node(NodeId id) {
    Node& n = node(id);
    n.has_snapshot = true;
    n.snapshot_handled.store(false);
    if (snapshots_.contains(id)) {
        return;
    }
    RestyleSnapshot snapshot;
    snapshot.state = n.element_state;
    snapshot.complete = true;
    if (const auto* element = n.element_data()) {
        for (const auto& attr : element->attrs.inner) {
            css_engine::Atom name(attr.name.local);
            auto seen = [&](const auto& entry) { return entry.first == name; };
            // A lookup by local name sees the first attribute of that name only.
            if (std::none_of(snapshot.attributes.begin(), snapshot.attributes.end(), seen)) {
                snapshot.attributes.emplace_back(name, attr.value);
            }
        }
    }
    snapshots_.emplace(id, std::move(snapshot));
}

// The change itself needs no restyle hint: the snapshot lets the style engine find exactly the
// elements whose selectors see the new state.
void BaseDocument::clear_snapshots() {
    for (const auto& [id, snapshot] : snapshots_) {
        if (Node* n = nodes_->get(id)) {
            n->has_snapshot = false;
        }
    }
    snapshots_.clear();
}

void BaseDocument::enable_node(NodeId id) {
    snapshot_node(id);
    Node& n = node(id);
    n.element_state = (n.element_state | element_state::kEnabled) & ~element_state::kDisabled;
}

void BaseDocument::disable_node(NodeId id) {
    snapshot_node(id);
    Node& n = node(id);
    n.element_state = (n.element_state | element_state::kDisabled) & ~element_state::kEnabled;
}

std::vector<NodeId> BaseDocument::node_chain(NodeId id) const {
    std::vector<NodeId> chain;
    chain.reserve(16);
    chain.push_back(id);
    const Node* current = nodes_->get(id);
    while (current && current->parent) {
        const Node& parent = node(*current->parent);
        if (parent.kind == NodeKind::Element) {
            chain.push_back(parent.id);
        }
        current = &parent;
    }
    return chain;
}

std::vector<NodeId> BaseDocument::dom_ancestors_from_root(NodeId id) const {
    std::vector<NodeId> chain;
    chain.reserve(16);
    std::optional<NodeId> current = id;
    while (current) {
        if (*current >= nodes_->capacity()) {
            break;
        }
        chain.push_back(*current);
        current = node(*current).parent;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

TreeOrder BaseDocument::compare_document_order(NodeId a, NodeId b) const {
    if (a == b) {
        return TreeOrder::Equal;
    }
    auto chain_a = dom_ancestors_from_root(a);
    auto chain_b = dom_ancestors_from_root(b);
    std::size_t i = 0;
    while (i < chain_a.size() && i < chain_b.size() && chain_a[i] == chain_b[i]) {
        ++i;
    }
    if (i == chain_a.size()) {
        return TreeOrder::Before;
    }
    if (i == chain_b.size()) {
        return TreeOrder::After;
    }
    if (i > 0) {
        for (NodeId child : node(chain_a[i - 1]).children) {
            if (child == chain_a[i]) {
                return TreeOrder::Before;
            }
            if (child == chain_b[i]) {
                return TreeOrder::After;
            }
        }
        return TreeOrder::Equal;
    }
    return a < b ? TreeOrder::Before : TreeOrder::After;
}

void BaseDocument::collect_inline_roots(NodeId id, std::vector<NodeId>& out) const {
    // Layout children in tree order: an inline root is emitted, anything else searched in its place.
    // Every node taken off the stack is judged on its own, so that a child without layout children
    // cannot hide the siblings after it.
    std::vector<NodeId> stack;
    auto push_children = [&](const Node& n) {
        if (n.layout_children) {
            stack.insert(stack.end(), n.layout_children->rbegin(), n.layout_children->rend());
        }
    };
    push_children(node(id));
    while (!stack.empty()) {
        const Node& n = node(stack.back());
        stack.pop_back();
        if (n.is_inline_root()) {
            out.push_back(n.id);
        } else {
            push_children(n);
        }
    }
}

void BaseDocument::collect_inline_roots_between(NodeId id, std::optional<NodeId> start_child,
                                                std::optional<NodeId> stop_node,
                                                std::vector<NodeId>& out) const {
    const Node& n = node(id);
    if (!n.layout_children) {
        return;
    }
    // Called for every node a selection passes: the stop's ancestors are looked up in place
    // rather than gathered into a list each time.
    auto is_or_holds_stop = [&](NodeId child) {
        for (std::optional<NodeId> current = stop_node; current; current = node(*current).parent) {
            if (*current == child) {
                return true;
            }
        }
        return false;
    };
    bool started = !start_child;
    for (NodeId child : *n.layout_children) {
        if (!started) {
            if (child != *start_child) {
                continue;
            }
            started = true;
        }
        if (is_or_holds_stop(child)) {
            return;
        }
        if (node(child).is_inline_root()) {
            out.push_back(child);
        } else {
            collect_inline_roots(child, out);
        }
    }
}

bool BaseDocument::has_active_canvas() const {
    bool found = false;
    walk_tree_order(0, [&](const Node& n) {
        if (n.is_element_named("canvas") && n.attr("src")) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

void BaseDocument::reset_form_owner(NodeId control) {
    const Node& n = node(control);
    std::optional<NodeId> owner;
    if (const auto* form_id = n.attr("form")) {
        auto it = id_map.find(*form_id);
        if (it != id_map.end()) {
            const Node* candidate = nodes_->get(it->second);
            if (candidate && candidate->is_element() &&
                candidate->expect_element_data().name.local == "form") {
                owner = candidate->id;
            }
        }
    }
    if (!owner) {
        std::optional<NodeId> current = n.parent;
        while (current) {
            const Node& ancestor = node(*current);
            if (ancestor.is_element() && ancestor.expect_element_data().name.local == "form") {
                owner = ancestor.id;
                break;
            }
            current = ancestor.parent;
        }
    }
    if (owner) {
        form_owners[control] = *owner;
    } else {
        form_owners.erase(control);
    }
}

std::string BaseDocument::debug_dump_node(NodeId id) const {
    const Node& n = node(id);
    std::string out = "\nNode " + std::to_string(n.id) + " " + n.description() + "\n";
    out += "Attrs:\n";
    if (const auto* element = n.element_data()) {
        for (const auto& attr : element->attrs.inner) {
            out += "    " + attr.name.local + ": " + attr.value + "\n";
        }
    }
    if (n.is_inline_root()) {
        out += dump_inline_layout(n);
    }
    const auto& l = n.final_layout;
    out += "Layout:\n";
    out += "  x: " + format_float(l.location.x) + " y: " + format_float(l.location.y) +
           " w: " + format_float(l.size.width) + " h: " + format_float(l.size.height) +
           " content_w: " + format_float(l.content_size.width) +
           " content_h: " + format_float(l.content_size.height) + "\n";
    auto edges = [](const char* label, const Edges& e) {
        return std::string("  ") + label + ": l:" + format_float(e.left) + " r:" + format_float(e.right) +
               " t:" + format_float(e.top) + " b:" + format_float(e.bottom) + "\n";
    };
    out += edges("border", l.border);
    out += edges("padding", l.padding);
    out += edges("margin", l.margin);
    auto child_list = [&](const std::vector<NodeId>& ids) {
        std::string list = "[";
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const Node& child = node(ids[i]);
            // The key flex and grid containers order their layout children by.
            std::int64_t key = 0;
            if (n.before && *n.before == child.id) {
                key = std::numeric_limits<std::int32_t>::min();
            } else if (n.after && *n.after == child.id) {
                key = std::numeric_limits<std::int32_t>::max();
            } else if (const auto* style = child.primary_styles()) {
                key = style->box->order;
            }
            if (i > 0) {
                list += ", ";
            }
            // Appended piece by piece: GCC 12 at -O3 raises a false -Wrestrict on "(" + a temporary.
            list += '(';
            list += std::to_string(child.id);
            list += ", ";
            list += std::to_string(key);
            list += ", ";
            list += quote(child.description());
            list += ')';
        }
        return list + "]";
    };
    out += "Parent: " + optional_id(n.parent) + "\n";
    out += "Children: " + child_list(n.children) + "\n";
    out += "Layout Parent: " + optional_id(n.layout_parent) + "\n";
    if (n.layout_children) {
        out += "Layout Children: " + child_list(*n.layout_children) + "\n";
    }
    if (n.paint_children) {
        out += "Paint Children: " + child_list(*n.paint_children) + "\n";
    }
    return out;
}

void BaseDocument::debug_log_node(NodeId id) const {
    auto text = debug_dump_node(id);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

DocumentCell::DocumentCell(DocumentConfig config)
    : cell_(support::BorrowCell<BaseDocument>::make(std::move(config))), id_(cell_.borrow()->id()) {}

DocumentTypeId DocumentCell::type_id() const {
    return {0x63656c6c00000002ull, 0x646f63756d656e74ull};
}

DocumentReadGuard DocumentCell::borrow() {
    return DocumentReadGuard(cell_.borrow());
}

DocumentGuard DocumentCell::borrow_mut() {
    return DocumentGuard(cell_.borrow_mut());
}

void DocumentCell::handle_ui_event(dom_types::UiEvent event) {
    auto guard = borrow_mut();
    guard->handle_ui_event(std::move(event));
}

}  // namespace vantor_dom
