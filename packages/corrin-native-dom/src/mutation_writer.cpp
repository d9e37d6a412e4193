/*
 * Carries out the runtime's edit instructions on the native DOM. Created, cloned and pushed nodes
 * go onto a node stack in the shared state, and a later append, insert or replace pops the last m
 * of them, so the nodes must be made before the call that places them. Elements are named by keys,
 * which the state maps to node ids, and nodes that are taken out have their keys released first.
 * Attribute values of several types are reduced to text plus a falsy flag before one routine
 * decides whether to write, clear or treat them as a style property or inner HTML.
 */
#include "corrin_native_dom/mutation_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "dom_types/dom_event.hpp"
#include "support/stop.hpp"

namespace corrin_native_dom {

namespace {

using vantor_dom::QualName;

// Written as the value of the attribute that carries an event's name, so a listened-to element
// shows click="listener" in the markup.
constexpr std::string_view kListenerMarker = "listener";

// For these names the mere presence of the attribute means true in HTML, so a falsy value has to
// remove the attribute; writing disabled="false" would still disable the element.
constexpr std::array<std::string_view, 24> kBooleanAttributes = {
    "loop",      "open",      "async",      "defer",       "inert",          "ismap",
    "muted",     "checked",   "default",    "autoplay",    "controls",       "disabled",
    "multiple",  "nomodule",  "readonly",   "required",    "reversed",       "selected",
    "autofocus", "itemscope", "novalidate", "playsinline", "formnovalidate", "allowfullscreen",
};

// The match is exact and case-sensitive, so "Disabled" does not count as boolean.
bool is_boolean_attribute(std::string_view name) {
    for (auto candidate : kBooleanAttributes) {
        if (candidate == name) {
            return true;
        }
    }
    return false;
}

// Without a namespace the name falls into the HTML one, for elements and attributes alike. Setting
// and clearing both go through here, so a clear finds the name that an earlier set wrote.
QualName qual_name(std::string_view local, const std::optional<std::string>& ns) {
    return QualName{std::nullopt, ns ? *ns : std::string(vantor_dom::kHtmlNamespace), std::string(local)};
}

}  // namespace

// Uses the shortest digits that read back as the same double, without an exponent: 2.0 gives "2",
// 0.5 gives "0.5" and -0.0 gives "-0". NaN and the infinities are answered first, with fixed
// spellings.
std::string format_attribute_float(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // Fixed notation can be long: the largest double has 309 digits before the point and the
    // smallest needs 324 decimals. Both fit in 400 characters.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (ec != std::errc()) {
        return "NaN";
    }
    return std::string(buffer, end);
}

// Returns the last m nodes in the order they were pushed, so they land in the document in creation
// order. With main, a, b on the stack, pop(2) returns a, b and pop(3) stops the program.
std::vector<NodeId> MutationWriter::pop(std::size_t m) {
    // The bottom entry (main) is never handed out.
    if (m + 1 > state_.node_stack.size()) {
        support::stop("corrin bridge: popped more nodes than the stack holds");
    }
    auto begin = state_.node_stack.end() - static_cast<std::ptrdiff_t>(m);
    std::vector<NodeId> nodes(begin, state_.node_stack.end());
    state_.node_stack.erase(begin, state_.node_stack.end());
    return nodes;
}

NodeId MutationWriter::top() const {
    if (state_.node_stack.empty()) {
        support::stop("corrin bridge: the node stack is empty");
    }
    return state_.node_stack.back();
}

// The parent is looked up by key and need not be on the stack; the m nodes become its last
// children.
void MutationWriter::append_children(ElementKey key, std::size_t m) {
    NodeId parent = state_.node_of(key);
    auto nodes = pop(m);
    mutator_.append_children(parent, nodes);
}

// Gives the key to the node reached by walking path from the top of the stack; an empty path means
// the top node itself.
void MutationWriter::assign_node_id(const corrin::Path& path, ElementKey key) {
    auto& doc = mutator_.document();
    // The key may already name a node. That node is dropped if it hangs loose, since nothing else
    // would remove it, but one that still has a parent stays where it is and merely loses the key.
    // The document root has no parent either, hence the explicit exception.
    if (key < state_.element_nodes.size() && state_.element_nodes[key]) {
        NodeId previous = *state_.element_nodes[key];
        const auto* n = doc.nodes().get(previous);
        if (n && !n->parent && previous != doc.root_node().id) {
            state_.release_subtree(doc, previous);
            mutator_.remove_node(previous);
        }
    }
    state_.map_element(mutator_.node_at_path(top(), path), key);
}

// An empty comment holds the position of content that is not there yet, so a later replace has a
// node to insert before.
void MutationWriter::create_placeholder(ElementKey key) {
    NodeId node = mutator_.create_comment_node();
    state_.map_element(node, key);
    state_.node_stack.push_back(node);
}

void MutationWriter::create_text_node(std::string_view text, ElementKey key) {
    NodeId node = mutator_.create_text_node(std::string(text));
    state_.map_element(node, key);
    state_.node_stack.push_back(node);
}

// Builds the detached original that load_template clones. Recursion follows the template's
// children, and each dynamic child becomes a comment, so child indexes stay the same as in the
// template and paths into a clone lead to the right node.
NodeId MutationWriter::create_template_node(const corrin::TemplateNode& node) {
    switch (node.kind) {
        case corrin::TemplateNode::Kind::Text:
            return mutator_.create_text_node(node.text);
        case corrin::TemplateNode::Kind::Dynamic:
            return mutator_.create_comment_node();
        case corrin::TemplateNode::Kind::Element:
            break;
    }
    NodeId element = mutator_.create_element(qual_name(node.tag, node.ns), {});
    for (const auto& attr : node.attrs) {
        // Dynamic attributes are skipped because their values differ per copy; they arrive later
        // through set_attribute on the clone.
        if (!attr.dynamic) {
            apply_attribute(attr.name, attr.ns, attr.value, attr.value == "false", element);
        }
    }
    std::vector<NodeId> children;
    children.reserve(node.children.size());
    for (const auto& child : node.children) {
        children.push_back(create_template_node(child));
    }
    if (!children.empty()) {
        mutator_.append_children(element, children);
    }
    return element;
}

// The cache is keyed by the template's address, so a template must stay alive at the same place as
// long as this state is used. The first call builds every root, later calls just clone. With two
// roots, indexes 0 and 1 are valid and 2 stops the program.
void MutationWriter::load_template(const corrin::Template& tmpl, std::size_t root, ElementKey key) {
    auto [entry, missing] = state_.templates.try_emplace(&tmpl);
    if (missing) {
        for (const auto& node : tmpl.roots()) {
            entry->second.push_back(create_template_node(node));
        }
    }
    if (root >= entry->second.size()) {
        support::stop("corrin bridge: template root index out of range");
    }
    // The cached node itself is not handed out: placing it in the document would leave nothing
    // clean to copy next time.
    NodeId copy = mutator_.deep_clone_node(entry->second[root]);
    state_.map_element(copy, key);
    state_.node_stack.push_back(copy);
}

// Keys are released first because that step looks the subtree up in the document, which must still
// hold it.
void MutationWriter::remove_with_release(NodeId node) {
    state_.release_subtree(mutator_.document(), node);
    mutator_.remove_node(node);
}

// The old node serves as the anchor for the insertion, so it can go only after the new nodes are
// in. With m of 0 this is a plain removal.
void MutationWriter::replace_node_with(ElementKey key, std::size_t m) {
    NodeId old = state_.node_of(key);
    auto nodes = pop(m);
    mutator_.insert_nodes_before(old, nodes);
    remove_with_release(old);
}

void MutationWriter::replace_placeholder_with_nodes(const corrin::Path& path, std::size_t m) {
    // Popping has to come first here: the path starts at the node below the m new ones, and top()
    // names that node only once they are off the stack.
    auto nodes = pop(m);
    NodeId anchor = mutator_.node_at_path(top(), path);
    mutator_.insert_nodes_before(anchor, nodes);
    remove_with_release(anchor);
}

void MutationWriter::insert_nodes_after(ElementKey key, std::size_t m) {
    NodeId anchor = state_.node_of(key);
    auto nodes = pop(m);
    mutator_.insert_nodes_after(anchor, nodes);
}

void MutationWriter::insert_nodes_before(ElementKey key, std::size_t m) {
    NodeId anchor = state_.node_of(key);
    auto nodes = pop(m);
    mutator_.insert_nodes_before(anchor, nodes);
}

void MutationWriter::set_attribute(std::string_view name, const std::optional<std::string>& ns,
                                   const corrin::AttributeValue& value, ElementKey key) {
    NodeId node = state_.node_of(key);
    // This name hosts a whole document inside the element instead of setting an attribute.
    if (name == "__webview_document") {
        if (const auto* any = std::get_if<corrin::AnyValue>(&value)) {
            auto* sub = any->value ? std::any_cast<SubDocumentValue>(any->value.get()) : nullptr;
            if (!sub || !sub->cell) {
                return;
            }
            // Moving the document out leaves the shared cell empty, which is how a second write of
            // the same value is recognised.
            auto document = std::move(*sub->cell->borrow_mut());
            if (!document) {
                return;  // already hosted by an earlier write of this value
            }
            auto& host = mutator_.document();
            document->set_shell_services(host.shell_services_handle());
            mutator_.set_sub_document(node, std::move(document));
            return;
        }
        // A value of another kind ends the hosting and then goes on below as an ordinary
        // attribute, so the string "x" also ends up as the attribute's text.
        mutator_.clear_sub_document(node);
    }
    // The common form of the value kinds: handled is false when the visitor has already done the
    // work or there is nothing to write.
    struct Text {
        std::optional<std::string> text;
        bool falsy = false;
        bool handled = true;
    };
    // The falsy forms are the string "false", the number 0 in either type, and the bool false.
    // Strings are compared exactly, so "False" and "" are not falsy.
    Text t = std::visit(
        [&](const auto& v) -> Text {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::string>) {
                return {v, v == "false"};
            } else if constexpr (std::is_same_v<V, double>) {
                return {format_attribute_float(v), v == 0.0};
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                return {std::to_string(v), v == 0};
            } else if constexpr (std::is_same_v<V, bool>) {
                return {v ? "true" : "false", !v};
            } else if constexpr (std::is_same_v<V, corrin::NoValue>) {
                if (ns && *ns == "style") {
                    mutator_.remove_style_property(node, name);
                } else {
                    mutator_.clear_attribute(node, qual_name(name, ns));
                }
                return {std::nullopt, false, false};
            } else {
                return {std::nullopt, false, false};  // listeners and other values carry nothing here
            }
        },
        value);
    if (t.handled) {
        apply_attribute(name, ns, t.text, t.falsy, node);
    }
}

// Shared by template attributes and live writes, so both follow the same rules for styles, boolean
// names and inner HTML.
void MutationWriter::apply_attribute(std::string_view name, const std::optional<std::string>& ns,
                                     const std::optional<std::string>& value, bool falsy, NodeId node) {
    if (ns && *ns == "style") {
        if (value) {
            mutator_.set_style_property(node, name, *value);
        } else {
            mutator_.remove_style_property(node, name);
        }
        return;
    }
    // Falsiness matters only for un-namespaced boolean names: disabled with 0 is cleared, while
    // value with 0 is written as "0" and hidden with false as "false".
    if (!value || (!ns && falsy && is_boolean_attribute(name))) {
        mutator_.clear_attribute(node, qual_name(name, ns));
        return;
    }
    if (name == "dangerous_inner_html") {
        // The children go: no key may go on naming one of them.
        for (NodeId child : mutator_.document().node(node).children) {
            state_.release_subtree(mutator_.document(), child);
        }
        mutator_.set_inner_html(node, *value);
    } else {
        mutator_.set_attribute(node, qual_name(name, ns), *value);
    }
}

void MutationWriter::set_node_text(std::string_view text, ElementKey key) {
    mutator_.set_node_text(state_.node_of(key), std::string(text));
}

void MutationWriter::create_event_listener(std::string_view name, ElementKey key) {
    // Mounting is not a DOM event, so it leaves no attribute and no count; the key is queued in
    // the state instead.
    if (name == "mounted") {
        state_.pending_mounted.push_back(key);
        return;
    }
    set_attribute(name, std::nullopt, std::string(kListenerMarker), key);
    // Writes the key into the markup, which lets a DOM node be traced back to its runtime element.
    set_attribute("data-corrin-id", std::nullopt, std::to_string(key), key);
    // An unknown event name still gets its marker attribute but has no counter to raise.
    if (auto kind = dom_types::dom_event_kind_from_name(name)) {
        ++state_.listener_counts[static_cast<std::size_t>(*kind)];
    }
}

// Lowers the count for the event kind and leaves the marker attributes on the element. A count
// already at zero stays there instead of wrapping.
void MutationWriter::remove_event_listener(std::string_view name, ElementKey /*key*/) {
    if (auto kind = dom_types::dom_event_kind_from_name(name)) {
        auto& count = state_.listener_counts[static_cast<std::size_t>(*kind)];
        if (count > 0) {
            --count;
        }
    }
}

void MutationWriter::remove_node(ElementKey key) {
    remove_with_release(state_.node_of(key));
}

// Puts a node that already exists on the stack, so the next append, insert or replace moves it
// like a new one.
void MutationWriter::push_root(ElementKey key) {
    state_.node_stack.push_back(state_.node_of(key));
}

}  // namespace corrin_native_dom
