// One render's output: template instances with their holes filled, and child components.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "corrin/mutation_sink.hpp"
#include "corrin/template.hpp"

namespace corrin {

struct VNode;
class Scope;
using ScopeId = std::size_t;

struct TextNode {
    std::string text;
};
struct Placeholder {};
// A list of nodes. When every child has a key, a new render matches children by key and moves
// the kept ones; otherwise children are matched by position.
struct Fragment {
    std::vector<VNode> children;  // empty: mounted as a placeholder
};
using DynamicNode = std::variant<TextNode, Placeholder, Fragment>;

// A child component with its properties bound. The same component function in the same place
// keeps its scope (hooks, contexts) from render to render.
struct ComponentCall {
    const void* type = nullptr;
    std::function<VNode(Scope&)> render;
    std::shared_ptr<const void> props;
    // Whether two property values are equal; equal properties skip the child's render. Null
    // when the properties cannot be compared: the child renders with its parent every time.
    bool (*props_equal)(const void*, const void*) = nullptr;
};

struct VNode {
    VNode() = default;
    explicit VNode(const Template* t) : tmpl(t) {}

    const Template* tmpl = nullptr;
    std::shared_ptr<const ComponentCall> component;  // in place of a template
    std::optional<std::string> key;                  // identity among keyed siblings
    std::vector<DynamicNode> nodes;                  // by the template's dynamic node index
    std::vector<AttributeValue> attrs;               // by the template's dynamic attribute index

    // Filled while mounted: the keys of the roots, of each dynamic node's mount (text,
    // placeholder) and of each element that carries dynamic attributes; a component's scope.
    std::vector<ElementKey> root_keys;
    std::vector<ElementKey> node_keys;
    std::vector<ElementKey> attr_keys;
    ScopeId scope = 0;
};

// A child component: `component(StatusCard, props)` renders StatusCard(scope, props) in a scope
// of its own whose parent is the scope that rendered this node.
template <class Props>
VNode component(VNode (*fn)(Scope&, const Props&), Props props,
                std::optional<std::string> key = std::nullopt) {
    auto call = std::make_shared<ComponentCall>();
    auto shared = std::make_shared<const Props>(std::move(props));
    call->type = reinterpret_cast<const void*>(fn);
    call->render = [fn, shared](Scope& scope) { return fn(scope, *shared); };
    call->props = shared;
    if constexpr (std::equality_comparable<Props>) {
        call->props_equal = [](const void* a, const void* b) {
            return *static_cast<const Props*>(a) == *static_cast<const Props*>(b);
        };
    }
    VNode node;
    node.component = std::move(call);
    node.key = std::move(key);
    return node;
}

inline VNode component(VNode (*fn)(Scope&), std::optional<std::string> key = std::nullopt) {
    struct NoProps {
        bool operator==(const NoProps&) const = default;
    };
    auto call = std::make_shared<ComponentCall>();
    call->type = reinterpret_cast<const void*>(fn);
    call->render = fn;
    call->props = std::make_shared<const NoProps>();
    call->props_equal = [](const void*, const void*) { return true; };
    VNode node;
    node.component = std::move(call);
    node.key = std::move(key);
    return node;
}

}  // namespace corrin
