// Turns the runtime's mutations into document mutations for one render pass.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "corrin/mutation_sink.hpp"
#include "corrin_native_dom/corrin_state.hpp"
#include "support/borrow_cell.hpp"
#include "vantor_dom/mutator.hpp"

namespace corrin_native_dom {

// What a component hands under "__webview_document" to host a separate document on an element;
// the first write takes the document out, so later writes of the same value do nothing.
struct SubDocumentValue {
    std::shared_ptr<support::BorrowCell<std::unique_ptr<vantor_dom::BaseDocument>>> cell;
};

class MutationWriter final : public corrin::MutationSink {
  public:
    MutationWriter(vantor_dom::DocumentMutator& mutator, CorrinState& state)
        : mutator_(mutator), state_(state) {}

    void append_children(ElementKey key, std::size_t m) override;
    void assign_node_id(const corrin::Path& path, ElementKey key) override;
    void create_placeholder(ElementKey key) override;
    void create_text_node(std::string_view text, ElementKey key) override;
    void load_template(const corrin::Template& tmpl, std::size_t root, ElementKey key) override;
    void replace_node_with(ElementKey key, std::size_t m) override;
    void replace_placeholder_with_nodes(const corrin::Path& path, std::size_t m) override;
    void insert_nodes_after(ElementKey key, std::size_t m) override;
    void insert_nodes_before(ElementKey key, std::size_t m) override;
    void set_attribute(std::string_view name, const std::optional<std::string>& ns,
                       const corrin::AttributeValue& value, ElementKey key) override;
    void set_node_text(std::string_view text, ElementKey key) override;
    void create_event_listener(std::string_view name, ElementKey key) override;
    void remove_event_listener(std::string_view name, ElementKey key) override;
    void remove_node(ElementKey key) override;
    void push_root(ElementKey key) override;

  private:
    std::vector<NodeId> pop(std::size_t m);
    NodeId top() const;
    void apply_attribute(std::string_view name, const std::optional<std::string>& ns,
                         const std::optional<std::string>& value, bool falsy, NodeId node);
    NodeId create_template_node(const corrin::TemplateNode& node);
    void remove_with_release(NodeId node);

    vantor_dom::DocumentMutator& mutator_;
    CorrinState& state_;
};

// The text a number attribute is written with: shortest round-trip form, no exponent, no ".0".
std::string format_attribute_float(double value);

}  // namespace corrin_native_dom
