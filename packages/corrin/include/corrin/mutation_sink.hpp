// What the runtime writes a build or a re-render into. The document bridge implements it.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "corrin/template.hpp"

namespace corrin {

// Names an element, text node or placeholder the runtime has mounted; 0 is the mount root.
using ElementKey = std::size_t;

class ListenerCallback;

struct NoValue {
    friend bool operator==(const NoValue&, const NoValue&) = default;
};
struct ListenerValue {
    std::shared_ptr<ListenerCallback> callback;
    friend bool operator==(const ListenerValue& a, const ListenerValue& b) {
        return a.callback == b.callback;
    }
};
struct AnyValue {
    std::shared_ptr<std::any> value;
    friend bool operator==(const AnyValue& a, const AnyValue& b) { return a.value == b.value; }
};

// Text, Float, Int, Bool, Listener, Any, None, in this order.
using AttributeValue =
    std::variant<std::string, double, std::int64_t, bool, ListenerValue, AnyValue, NoValue>;

class MutationSink {
  public:
    virtual ~MutationSink() = default;
    virtual void append_children(ElementKey key, std::size_t m) = 0;
    virtual void assign_node_id(const Path& path, ElementKey key) = 0;
    virtual void create_placeholder(ElementKey key) = 0;
    virtual void create_text_node(std::string_view text, ElementKey key) = 0;
    virtual void load_template(const Template& tmpl, std::size_t root, ElementKey key) = 0;
    virtual void replace_node_with(ElementKey key, std::size_t m) = 0;
    virtual void replace_placeholder_with_nodes(const Path& path, std::size_t m) = 0;
    virtual void insert_nodes_after(ElementKey key, std::size_t m) = 0;
    virtual void insert_nodes_before(ElementKey key, std::size_t m) = 0;
    virtual void set_attribute(std::string_view name, const std::optional<std::string>& ns,
                               const AttributeValue& value, ElementKey key) = 0;
    virtual void set_node_text(std::string_view text, ElementKey key) = 0;
    virtual void create_event_listener(std::string_view name, ElementKey key) = 0;
    virtual void remove_event_listener(std::string_view name, ElementKey key) = 0;
    virtual void remove_node(ElementKey key) = 0;
    virtual void push_root(ElementKey key) = 0;
};

}  // namespace corrin
