// The one write path into a document's tree. Every operation changes the node table at once and
// marks what the next resolve must redo; work that depends on a whole batch (title, style
// elements, form owners, the canvas flag) runs once when the mutator is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vantor_dom/document.hpp"

namespace vantor_dom {

enum class ElementTaskKind : std::uint8_t {
    LoadImage = 0,
    LoadLinkedStylesheet = 1,
    DropStylesheet = 2,
    CanvasSource = 3,
    FormControlSetup = 4,
};

// "input", "button", "select", "object", "output", "fieldset" and "textarea".
bool is_form_associated_name(std::string_view local);

class DocumentMutator {
  public:
    explicit DocumentMutator(BaseDocument& document);
    DocumentMutator(const DocumentMutator&) = delete;
    DocumentMutator& operator=(const DocumentMutator&) = delete;
    ~DocumentMutator();  // runs flush

    BaseDocument& document() { return doc_; }

    NodeId node_at_path(NodeId start, std::span<const std::uint8_t> path) const;
    void set_attribute(NodeId id, const QualName& name, const std::string& value);
    void set_node_text(NodeId id, const std::string& text);
    NodeId create_element(QualName name, std::vector<Attribute> attrs);
    void set_inner_html(NodeId id, const std::string& html);
    void append_children(NodeId parent, std::span<const NodeId> children);
    void clear_attribute(NodeId id, const QualName& name);
    NodeId deep_clone_node(NodeId id) { return doc_.deep_clone_node(id); }
    NodeId create_text_node(std::string text) { return doc_.create_text_node(std::move(text)); }
    void set_sub_document(NodeId id, std::unique_ptr<DocumentInterface> document) {
        doc_.set_sub_document(id, std::move(document));
    }
    void insert_nodes_after(NodeId anchor, std::span<const NodeId> nodes);
    void set_style_property(NodeId id, std::string_view name, std::string_view value);
    void remove_style_property(NodeId id, std::string_view name);
    NodeId create_comment_node() { return doc_.create_comment_node(); }
    void insert_nodes_before(NodeId anchor, std::span<const NodeId> nodes);
    void clear_sub_document(NodeId id) { doc_.clear_sub_document(id); }
    std::unique_ptr<Node> remove_node(NodeId id);

    // What the connection walks use; public for the input set-up and for tests of the walks.
    void connect_subtree(NodeId id);
    void disconnect_subtree(NodeId id);
    void process_pending_element_tasks();
    void apply_canvas_source(NodeId id);
    void invalidate_ancestor_paint_order(std::span<const NodeId> start);

    // Inspection for tests.
    std::optional<NodeId> title_element() const { return title_element_; }
    const std::unordered_set<NodeId>& changed_style_elements() const { return changed_style_elements_; }
    const std::unordered_set<NodeId>& changed_form_controls() const { return changed_form_controls_; }
    bool canvas_check_needed() const { return canvas_check_needed_; }

  private:
    void insert_children(NodeId parent, std::optional<NodeId> anchor, std::span<const NodeId> children);
    void remove_children(NodeId parent);
    void track_title_or_style(NodeId id);
    void note_attribute_change(NodeId id, const QualName& name);
    void setup_form_control(NodeId id);
    void set_text_input_value(TextInputSpecificData& input, std::string_view value);
    void flush();

    std::optional<NodeId> title_element_;
    std::vector<std::pair<ElementTaskKind, NodeId>> pending_element_tasks_;
    BaseDocument& doc_;
    std::unordered_set<NodeId> changed_style_elements_;
    std::unordered_set<NodeId> changed_form_controls_;
    bool canvas_check_needed_ = false;
};

}  // namespace vantor_dom
