#include "vantor_dom/node.hpp"

#include <algorithm>
#include <utility>

#include "layout/layout_marks.hpp"
#include "support/stop.hpp"
#include "support/utf8.hpp"
#include "vantor_dom/node_table.hpp"

namespace vantor_dom {

namespace {

bool is_html_space(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

}  // namespace

bool is_form_control_name(std::string_view local) {
    return local == "input" || local == "button" || local == "select" || local == "textarea";
}

std::uint64_t initial_element_state(NodeKind kind, const ElementData* data) {
    if (kind != NodeKind::Element || !data || !is_form_control_name(data->name.local)) {
        return 0;
    }
    return data->has_attr("disabled") ? element_state::kDisabled : element_state::kEnabled;
}

std::string serialize_display(DisplayKind display) {
    switch (display.outer) {
        case DisplayOuter::None:
            return "none";
        case DisplayOuter::Contents:
            return "contents";
        default:
            break;
    }
    bool inline_outer = display.outer == DisplayOuter::Inline;
    switch (display.inner) {
        case DisplayInner::Flow:
            return display.outer == DisplayOuter::TableCaption    ? "table-caption"
                   : display.outer == DisplayOuter::InternalTable ? "table-cell"
                   : inline_outer                                 ? "inline"
                                                                  : "block";
        case DisplayInner::FlowRoot:
            return inline_outer ? "inline-block" : "flow-root";
        case DisplayInner::Flex:
            return inline_outer ? "inline-flex" : "flex";
        case DisplayInner::Grid:
            return inline_outer ? "inline-grid" : "grid";
        case DisplayInner::Table:
            return inline_outer ? "inline-table" : "table";
        case DisplayInner::Ruby:
            return inline_outer ? "ruby" : "block ruby";
    }
    return "block";
}

Node::Node(const NodeTable* table, NodeId id_in, NodeKind kind_in,
           std::variant<std::monostate, ElementData, TextNodeData> data_in,
           std::shared_ptr<std::shared_mutex> lock)
    : id(id_in), kind(kind_in), data(std::move(data_in)), style_lock(std::move(lock)), table_(table) {}

std::unique_ptr<Node> Node::create(const NodeTable* table, NodeId id, NodeKind kind,
                                   std::variant<std::monostate, ElementData, TextNodeData> data,
                                   std::shared_ptr<std::shared_mutex> style_lock) {
    auto node = std::make_unique<Node>(table, id, kind, std::move(data), std::move(style_lock));
    node->element_state = initial_element_state(kind, node->element_data());
    return node;
}

const ElementData* Node::element_data() const {
    return is_element() ? std::get_if<ElementData>(&data) : nullptr;
}
ElementData* Node::element_data() {
    return is_element() ? std::get_if<ElementData>(&data) : nullptr;
}

const ElementData& Node::expect_element_data() const {
    const auto* element = element_data();
    if (!element) {
        support::stop("Not an element");
    }
    return *element;
}
ElementData& Node::expect_element_data() {
    auto* element = element_data();
    if (!element) {
        support::stop("Not an element");
    }
    return *element;
}

const TextNodeData* Node::text_data() const {
    return kind == NodeKind::Text ? std::get_if<TextNodeData>(&data) : nullptr;
}
TextNodeData* Node::text_data() {
    return kind == NodeKind::Text ? std::get_if<TextNodeData>(&data) : nullptr;
}

bool Node::is_element_named(std::string_view local) const {
    return kind == NodeKind::Element && std::get<ElementData>(data).name.local == local;
}

const std::string* Node::attr(std::string_view local) const {
    const auto* element = element_data();
    return element ? element->attr(local) : nullptr;
}

bool Node::is_whitespace_text() const {
    const auto* text = text_data();
    if (!text) {
        return false;
    }
    for (char c : text->content) {
        if (!is_html_space(c)) {
            return false;
        }
    }
    return true;
}

void Node::text_content(std::string& out) const {
    // An explicit stack: documents built from outside input can be arbitrarily deep.
    std::vector<const Node*> stack{this};
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        if (const auto* text = node->text_data()) {
            out += text->content;
        } else if (node->is_element()) {
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
                stack.push_back(&(*table_)[*it]);
            }
        }
    }
}

std::string Node::text_content() const {
    std::string out;
    text_content(out);
    return out;
}

const Node* Node::sibling_after(std::size_t n) const {
    if (!parent) {
        return nullptr;
    }
    const Node& p = (*table_)[*parent];
    std::size_t position = 0;
    for (std::size_t i = 0; i < p.children.size(); ++i) {
        if (p.children[i] == id) {
            position = i;
            break;
        }
    }
    std::size_t target = position + n;
    if (target >= p.children.size()) {
        return nullptr;
    }
    return table_->get(p.children[target]);
}

const css_engine::ComputedStyle* Node::primary_styles() const {
    return style_data && style_data->primary ? style_data->primary.get() : nullptr;
}

bool Node::is_or_contains_block(BlockContentMemo* memo) const {
    using css_engine::DisplayInside;
    using css_engine::DisplayOutside;
    using css_engine::Position;
    // What a node's own style settles: true for an in-flow block, false for a box whose content
    // does not count; nothing when its children decide (an inline, or a node without a style).
    auto own_style = [](const css_engine::ComputedStyle* style) -> std::optional<bool> {
        if (!style) {
            return std::nullopt;
        }
        const auto& box = *style->box;
        if (box.position == Position::Absolute || box.position == Position::Fixed) {
            return false;
        }
        if (box.display.is_none() || box.display.is_contents()) {
            return false;
        }
        if (box.display.outside == DisplayOutside::Block) {
            return true;
        }
        if (box.display.inside != DisplayInside::Flow) {
            return false;
        }
        return std::nullopt;
    };
    auto own = [&](const Node& n) { return own_style(n.primary_styles()); };
    // An inline's ::before and ::after are in its content, and a block one breaks its line as a
    // block child would. Read from the host's styles: box construction asks before it makes the
    // pseudo-element nodes of an inline.
    auto has_block_pseudo = [&](const Node& n) {
        if (!n.style_data) {
            return false;
        }
        for (const auto& pseudo : {n.style_data->before, n.style_data->after}) {
            if (pseudo && own_style(pseudo.get()) == true) {
                return true;
            }
        }
        return false;
    };
    // Most nodes settle it by their own style: the stack is made only for those that do not.
    if (std::optional<bool> settled = own(*this)) {
        return *settled;
    }
    // Depth first over the content that does not settle it, with the path kept: a block found
    // anywhere below lies in the content of every element on the path, and an element whose
    // content is done holds none.
    struct Frame {
        const Node* node;
        std::size_t next = 0;
    };
    auto remember = [&](const Node& n, bool found) {
        if (memo && n.kind == NodeKind::Element) {
            (*memo)[n.id] = found;
        }
    };
    if (has_block_pseudo(*this)) {
        remember(*this, true);
        return true;
    }
    // An inline holding only text (a styled word) settles it without a walk.
    if (std::all_of(children.begin(), children.end(), [&](NodeId c) {
            NodeKind kind = (*table_)[c].kind;
            return kind == NodeKind::Text || kind == NodeKind::Comment;
        })) {
        return false;
    }
    std::vector<Frame> path{{this}};
    auto found = [&] {
        for (const Frame& f : path) {
            remember(*f.node, true);
        }
        return true;
    };
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.next == top.node->children.size()) {
            remember(*top.node, false);
            path.pop_back();
            continue;
        }
        const Node& c = (*table_)[top.node->children[top.next++]];
        // A display: contents element inside is no box, positioned or not: its children stand in
        // its place, and a block among them is a block of this node's content.
        const auto* style = c.primary_styles();
        if (!(style && style->box->display.is_contents())) {
            if (std::optional<bool> settled = own(c)) {
                if (*settled) {
                    return found();
                }
                continue;
            }
        }
        if (memo && c.kind == NodeKind::Element) {
            if (auto known = memo->find(c.id); known != memo->end()) {
                if (known->second) {
                    return found();
                }
                continue;
            }
        }
        path.push_back({&c});
        if (has_block_pseudo(c)) {
            return found();
        }
    }
    return false;
}

std::pair<float, float> Node::absolute_position(float x, float y) const {
    // A node's own scroll offset moves what it holds, not its box: only the ancestors' count.
    x += final_layout.location.x;
    y += final_layout.location.y;
    // Layout parents are as current as the last resolve: a node moved since may still name one
    // that has been removed (a text input focused by Tab before the next frame), and the walk ends
    // there.
    for (const Node* node = this; node->layout_parent;) {
        node = table_->get(*node->layout_parent);
        if (!node) {
            break;
        }
        x += node->final_layout.location.x - static_cast<float>(node->scroll_x);
        y += node->final_layout.location.y - static_cast<float>(node->scroll_y);
    }
    return {x, y};
}

const TextInputData* Node::text_input_data() const {
    const ElementData* element = kind == NodeKind::Element ? element_data() : nullptr;
    const auto* input = element ? std::get_if<TextInputSpecificData>(&element->special_data) : nullptr;
    return input ? input->data.get() : nullptr;
}

TextInputData* Node::text_input_data() {
    return const_cast<TextInputData*>(std::as_const(*this).text_input_data());
}

double Node::text_input_v_centering_offset(double scale) const {
    const ElementData* element = element_data();
    if (!element) {
        return 0;
    }
    const auto* input = std::get_if<TextInputSpecificData>(&element->special_data);
    if (!input) {
        return 0;
    }
    if (!input->data || !input->data->editor) {
        support::stop("Node::text_input_v_centering_offset: the text input has no editor");
    }
    if (input->data->is_multiline) {
        return 0;
    }
    const auto& l = final_layout;
    float content_height = l.size.height - l.padding.top - l.padding.bottom - l.border.top - l.border.bottom;
    float text_height = input->data->editor->layout().height() / static_cast<float>(scale);
    return std::max(0.0f, (content_height - text_height) / 2.0f);
}

std::string Node::description() const {
    switch (kind) {
        case NodeKind::Document:
            return "DOCUMENT";
        case NodeKind::Comment:
            return "COMMENT";
        case NodeKind::AnonymousBlock:
            return "AnonymousBlock";
        case NodeKind::Text: {
            std::string_view content = std::get<TextNodeData>(data).content;
            std::string_view head = content.substr(0, 10);
            return support::is_valid_utf8(head) ? "TEXT " + std::string(head) : "TEXT INVALID UTF8";
        }
        case NodeKind::Element:
            break;
    }
    const auto& element = std::get<ElementData>(data);
    std::string out = "<" + element.name.local;
    if (const auto* id_value = element.attr("id"); id_value && !id_value->empty()) {
        out += " #" + *id_value;
    }
    if (const auto* class_value = element.attr("class"); class_value && !class_value->empty()) {
        if (class_value->find(' ') != std::string::npos) {
            out += " class=\"" + *class_value + "\"";
        } else {
            out += " ." + *class_value;
        }
    }
    out += "> (" + serialize_display(display_kind) + ")";
    return out;
}

void Node::mark_full_damage() {
    if (style_data) {
        style_data->damage |= damage::kAll;
    }
    // The table is the document's, and hands this node out mutably; so are its ancestors.
    layout::mark_layout_dirty(const_cast<NodeTable&>(*table_), *this);
}

void Node::mark_restyle(std::uint16_t hint_bits) {
    if (style_data) {
        style_data->hint |= hint_bits;
    }
}

void Node::clear_layout_cache() {
    layout_cache.clear();
}

void Node::mark_dirty_ancestors() const {
    std::optional<NodeId> current = parent;
    while (current) {
        const Node& ancestor = (*table_)[*current];
        if (ancestor.dirty_descendants.exchange(true)) {
            break;
        }
        current = ancestor.parent;
    }
}

}  // namespace vantor_dom
