// A sink that writes each mutation as one line of text: for tests and for tracing renders.
#pragma once

#include <fmt/format.h>

#include <string>
#include <vector>

#include "corrin/mutation_sink.hpp"

namespace corrin {

// Turns the calls a renderer makes on a sink into a list of text lines, one per call and in call
// order, so that a whole build or re-render can be compared as plain strings. Each override
// formats its arguments and appends to the shared log; attribute values and paths first pass
// through two free helpers. Nothing is applied to a document, and no key, count or path is
// checked.
inline std::string describe(const AttributeValue& v) {
    struct V {
        // The quotes keep Text "5" apart from Int 5, and Text "true" apart from Bool true; the
        // content is not escaped.
        std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
        std::string operator()(double d) const { return fmt::format("{}", d); }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const ListenerValue&) const { return "listener"; }
        std::string operator()(const AnyValue&) const { return "any"; }
        std::string operator()(const NoValue&) const { return "none"; }
    };
    return std::visit(V{}, v);
}

// Child indices joined by commas: {0, 2} gives "[0,2]", and an empty path gives "[]".
inline std::string path_text(const Path& p) {
    std::string s = "[";
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (i) {
            s += ',';
        }
        // Path elements are uint8_t; to_string promotes them to int, so index 65 prints as "65"
        // and not as a character.
        s += std::to_string(p[i]);
    }
    return s + "]";
}

// The log only grows here; a caller that wants the lines of one pass clears it beforehand.
struct RecordingSink : MutationSink {
    std::vector<std::string> log;
    void append_children(ElementKey key, std::size_t m) override {
        log.push_back(fmt::format("append {} {}", key, m));
    }
    void assign_node_id(const Path& path, ElementKey key) override {
        log.push_back(fmt::format("assign {} {}", path_text(path), key));
    }
    void create_placeholder(ElementKey key) override { log.push_back(fmt::format("placeholder {}", key)); }
    void create_text_node(std::string_view text, ElementKey key) override {
        log.push_back(fmt::format("text \"{}\" {}", text, key));
    }
    // The template is left out of the line, so loads from different templates with equal root and
    // key read the same.
    void load_template(const Template&, std::size_t root, ElementKey key) override {
        log.push_back(fmt::format("load {} {}", root, key));
    }
    void replace_node_with(ElementKey key, std::size_t m) override {
        log.push_back(fmt::format("replace {} {}", key, m));
    }
    void replace_placeholder_with_nodes(const Path& path, std::size_t m) override {
        log.push_back(fmt::format("replace-placeholder {} {}", path_text(path), m));
    }
    void insert_nodes_after(ElementKey key, std::size_t m) override {
        log.push_back(fmt::format("after {} {}", key, m));
    }
    void insert_nodes_before(ElementKey key, std::size_t m) override {
        log.push_back(fmt::format("before {} {}", key, m));
    }
    void set_attribute(std::string_view name, const std::optional<std::string>& ns,
                       const AttributeValue& value, ElementKey key) override {
        // With namespace "xlink", name "href", Text "#a" and key 4 the line is: attr xlink:href
        // "#a" 4. Without a namespace, the prefix and its colon vanish.
        log.push_back(fmt::format("attr {}{} {} {}", ns ? *ns + ":" : "", name, describe(value), key));
    }
    void set_node_text(std::string_view text, ElementKey key) override {
        log.push_back(fmt::format("set-text \"{}\" {}", text, key));
    }
    void create_event_listener(std::string_view name, ElementKey key) override {
        log.push_back(fmt::format("listen {} {}", name, key));
    }
    void remove_event_listener(std::string_view name, ElementKey key) override {
        log.push_back(fmt::format("unlisten {} {}", name, key));
    }
    void remove_node(ElementKey key) override { log.push_back(fmt::format("remove {}", key)); }
    void push_root(ElementKey key) override { log.push_back(fmt::format("push {}", key)); }
};

}  // namespace corrin
