// CSS syntax: component values, rules and declarations with the standard error recovery.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "css_engine/token.hpp"

namespace css_engine {

// A preserved token, a function with its arguments, or a (), [] or {} block.
struct ComponentValue {
    enum class Kind : std::uint8_t { Token, Function, Block };
    Kind kind = Kind::Token;
    // Token: the token. Function: type Function, value = name. Block: the opening token.
    Token token;
    std::vector<ComponentValue> children;

    bool is_token(TokenType t) const { return kind == Kind::Token && token.type == t; }
    bool is_whitespace() const { return is_token(TokenType::Whitespace); }
    bool is_function(std::string_view name) const;  // ASCII case-insensitive
    bool is_block(TokenType open) const { return kind == Kind::Block && token.type == open; }
    // Equal in meaning: positions in the source are not compared.
    friend bool operator==(const ComponentValue& a, const ComponentValue& b);
};
using ComponentValues = std::vector<ComponentValue>;

struct Declaration {
    std::string name;
    ComponentValues value;  // without the !important marker, trimmed of whitespace
    bool important = false;
};

struct AtRule {
    std::string name;  // without "@"
    ComponentValues prelude;
    std::optional<ComponentValues> block;  // contents of the {} block
};

struct QualifiedRule {
    ComponentValues prelude;
    ComponentValues block;  // contents of the {} block
};

using Rule = std::variant<AtRule, QualifiedRule>;

// Blocks nested deeper than this are dropped with their contents, so hostile input cannot
// exhaust the stack.
constexpr int kMaxNesting = 256;

ComponentValues parse_component_values(std::string_view text);

// A top-level style sheet: CDO and CDC are skipped.
std::vector<Rule> parse_stylesheet_rules(std::string_view text);
// The contents of an at-rule block such as @media: a nested rule list.
std::vector<Rule> parse_rule_list(const ComponentValues& values);
// The same, taking the values over instead of copying them.
std::vector<Rule> parse_rule_list(ComponentValues&& values);
std::optional<Rule> parse_one_rule(std::string_view text);

// Declarations of a style block or a style attribute; at-rules inside are dropped.
std::vector<Declaration> parse_declaration_list(const ComponentValues& values);
// The same, taking the values over instead of copying them.
std::vector<Declaration> parse_declaration_list(ComponentValues&& values);
std::vector<Declaration> parse_declaration_list(std::string_view text);
std::optional<Declaration> parse_one_declaration(std::string_view text);

// Helpers for grammar code.
ComponentValues trim_whitespace(ComponentValues values);
// Splits on top-level commas; each part is trimmed.
std::vector<ComponentValues> split_commas(const ComponentValues& values);

// Serialisation of component values back to CSS text.
std::string serialize(const ComponentValues& values);
std::string serialize(const ComponentValue& value);
std::string serialize_identifier(std::string_view ident);
std::string serialize_string(std::string_view text);

// Debug form used in tests.
std::string describe(const ComponentValues& values);

}  // namespace css_engine
