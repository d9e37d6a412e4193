/*
 * Turns CSS text into a tree of component values, reads rules and declarations out of that tree,
 * and writes values back as CSS or as a debug description. Text is preprocessed, tokenized, and
 * nested by TreeBuilder, so a whole block or function is one element of its parent's list. The
 * rule and declaration readers therefore scan one flat list and look for a ';' or '{}' at that
 * level alone. They move tokens out of the list they walk, which is why the public overloads
 * taking a const list copy it first. Malformed rules and declarations are dropped and reading goes
 * on behind them.
 */
#include "css_engine/syntax.hpp"

#include <cctype>

#include <fmt/format.h>

#include "css_engine/atom.hpp"

namespace css_engine {

// Expects text that has been through preprocess_css, as parse_component_values does; calling
// tokenize there instead would repeat that pass.
std::vector<Token> tokenize_preprocessed(std::string_view text);

bool ComponentValue::is_function(std::string_view name) const {
    return kind == Kind::Function && ascii_iequals(token.value, name);
}

// Leaves the token's offset and has_sign out of the comparison, so equal values from different
// places match, and "+5" equals "5". Children are compared recursively and in order.
bool operator==(const ComponentValue& a, const ComponentValue& b) {
    const Token& x = a.token;
    const Token& y = b.token;
    return a.kind == b.kind && x.type == y.type && x.value == y.value && x.number == y.number &&
           x.is_integer == y.is_integer && x.unit == y.unit && x.hash_is_id == y.hash_is_id &&
           a.children == b.children;
}

namespace {

// Meant for tokens that pass opens_block: the default branch answers for LeftCurly, but would also
// give RightCurly for a token that opens nothing.
TokenType closing_of(TokenType open) {
    switch (open) {
        case TokenType::LeftParen:
        case TokenType::Function:
            return TokenType::RightParen;
        case TokenType::LeftSquare:
            return TokenType::RightSquare;
        default:
            return TokenType::RightCurly;
    }
}

bool opens_block(TokenType t) {
    return t == TokenType::LeftParen || t == TokenType::LeftSquare || t == TokenType::LeftCurly ||
           t == TokenType::Function;
}

// Builds the component-value tree from a flat token list.
class TreeBuilder {
  public:
    // Tokens are moved into the tree: the caller hands over a list it no longer needs.
    explicit TreeBuilder(std::vector<Token>& tokens) : tokens_(tokens) {}

    ComponentValues run() {
        // Has to run before consume(), which moves the tokens out of the list.
        count_children();
        ComponentValues out;
        out.reserve(top_level_count_);
        // Relies on the tokenizer ending its list with Eof, which consume() is not called on here.
        // A stray closing token at this level becomes an ordinary value, so each pass advances
        // pos_ and the loop ends.
        while (tokens_[pos_].type != TokenType::Eof) {
            out.push_back(consume(0));
        }
        return out;
    }

  private:
    std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
    // For each token that opens a block, how many values the block holds, so every children
    // vector is allocated once at its final size.
    std::vector<std::uint32_t> child_counts_;
    std::uint32_t top_level_count_ = 0;

    // Walks the tokens with the same block matching as consume(), counting only.
    void count_children() {
        child_counts_.assign(tokens_.size(), 0);
        // Indexes of the blocks still open, innermost last. For "a(b c) d" the function at index 0
        // gets 3 children (b, whitespace, c), and the top level gets 3 values (the function,
        // whitespace, d).
        std::vector<std::size_t> open;
        for (std::size_t i = 0; tokens_[i].type != TokenType::Eof; ++i) {
            const TokenType type = tokens_[i].type;
            // Only the innermost block's own closer ends it and goes uncounted. A mismatched one,
            // such as ']' inside '(', is counted as a value because consume() keeps it as one. If
            // the two differed, the reserved sizes would be off.
            if (!open.empty() && type == closing_of(tokens_[open.back()].type)) {
                open.pop_back();
                continue;
            }
            ++(open.empty() ? top_level_count_ : child_counts_[open.back()]);
            if (opens_block(type)) {
                open.push_back(i);
            }
        }
    }

    // Consumes one value: a single token, or an opener with everything up to its close. `depth` is
    // the number of blocks around it. The token at pos_ must not be Eof.
    ComponentValue consume(int depth) {
        ComponentValue v;
        v.token = std::move(tokens_[pos_++]);
        const TokenType type = v.token.type;
        if (!opens_block(type)) {
            return v;
        }
        v.kind = type == TokenType::Function ? ComponentValue::Kind::Function : ComponentValue::Kind::Block;
        TokenType close = closing_of(type);
        // Caps the recursion, here and in the functions that later recurse over the finished tree.
        // A block at the limit is kept but stays empty, and its content is skipped so that parsing
        // resumes after its close.
        if (depth >= kMaxNesting) {
            skip_to_close(close);
            return v;
        }
        // pos_ has already moved past the opener, so the opener's count is one index back.
        v.children.reserve(child_counts_[pos_ - 1]);
        for (;;) {
            const Token& n = tokens_[pos_];
            // End of input closes the block. pos_ stays on Eof, so each enclosing call sees it too
            // and returns in turn.
            if (n.type == TokenType::Eof) {
                return v;
            }
            if (n.type == close) {
                ++pos_;
                return v;
            }
            v.children.push_back(consume(depth + 1));
        }
    }

    // Drops everything up to the matching close without building values, iteratively.
    void skip_to_close(TokenType close) {
        // Closers still awaited, innermost last. An explicit stack replaces recursion, because
        // this runs exactly when nesting is already too deep. A closer that does not match the top
        // is passed over, as in "(a ] b)", where the ']' ends nothing.
        std::vector<TokenType> stack{close};
        while (!stack.empty()) {
            const Token& n = tokens_[pos_];
            if (n.type == TokenType::Eof) {
                return;
            }
            ++pos_;
            if (n.type == stack.back()) {
                stack.pop_back();
            } else if (opens_block(n.type)) {
                stack.push_back(closing_of(n.type));
            }
        }
    }
};

using Iter = ComponentValues::iterator;

// Consumes an at-rule starting at `it` (an AtKeyword token); its values are moved out.
AtRule consume_at_rule(Iter& it, Iter end) {
    AtRule rule;
    rule.name = std::move(it->token.value);
    // The prelude runs from here to the first ';' or '{}' block. Those inside parentheses or other
    // blocks sit in children, so they cannot end the rule.
    Iter first = ++it;
    while (it != end && !it->is_token(TokenType::Semicolon) && !it->is_block(TokenType::LeftCurly)) {
        ++it;
    }
    // Moving the elements leaves them in the vector as husks, so `it` and `end` stay valid.
    // Whitespace around the prelude is kept.
    rule.prelude.assign(std::make_move_iterator(first), std::make_move_iterator(it));
    if (it != end) {
        if (it->is_block(TokenType::LeftCurly)) {
            // Assigned only for a rule that has a '{}' block; one ending at ';' or at the end of
            // the list leaves the member as constructed.
            rule.block = std::move(it->children);
        }
        // Steps over the ';' or the block, leaving `it` at the first value after the rule.
        ++it;
    }
    return rule;
}

std::optional<QualifiedRule> consume_qualified_rule(Iter& it, Iter end) {
    Iter first = it;
    // Unlike an at-rule, a ';' does not stop this scan; it becomes part of the prelude.
    while (it != end && !it->is_block(TokenType::LeftCurly)) {
        ++it;
    }
    // Nothing has been moved yet, and `it` is at `end`, so the callers' loops finish after this
    // result.
    if (it == end) {
        return std::nullopt;
    }
    QualifiedRule rule;
    rule.prelude.assign(std::make_move_iterator(first), std::make_move_iterator(it));
    rule.block = std::move(it->children);
    ++it;
    return rule;  // EOF before the block: the rule is dropped
}

// Takes the rules' values out of `values`.
std::vector<Rule> consume_rule_list(ComponentValues& values, bool top_level) {
    std::vector<Rule> rules;
    Iter it = values.begin();
    Iter end = values.end();
    while (it != end) {
        if (it->is_whitespace()) {
            ++it;
            continue;
        }
        if (it->is_token(TokenType::Cdo) || it->is_token(TokenType::Cdc)) {
            // Inside a nested list these two tokens are not skipped. They fall through and begin
            // the prelude of a qualified rule.
            if (top_level) {
                ++it;
                continue;
            }
        }
        if (it->is_token(TokenType::AtKeyword)) {
            rules.emplace_back(consume_at_rule(it, end));
            continue;
        }
        if (auto q = consume_qualified_rule(it, end)) {
            rules.emplace_back(std::move(*q));
        }
    }
    return rules;
}

// The declaration from `begin` (its name) to `end`; its value tokens are moved out.
std::optional<Declaration> make_declaration(ComponentValues::iterator begin, ComponentValues::iterator end) {
    // begin points at the name ident.
    Declaration d;
    // The name is moved out before the colon is checked, so even a nullopt result leaves the
    // caller's token changed.
    d.name = std::move(begin->token.value);
    ComponentValues::iterator it = begin + 1;
    while (it != end && it->is_whitespace()) {
        ++it;
    }
    if (it == end || !it->is_token(TokenType::Colon)) {
        return std::nullopt;
    }
    ++it;
    while (it != end && it->is_whitespace()) {
        ++it;
    }
    // Stops at `it`, so a value made of nothing but whitespace ends up empty. An empty value is
    // still returned as a declaration.
    while (end != it && (end - 1)->is_whitespace()) {
        --end;
    }
    ComponentValues value(std::make_move_iterator(it), std::make_move_iterator(end));
    // A trailing "!" "important" (whitespace allowed between) marks importance.
    if (value.size() >= 2) {
        // Trailing whitespace is already gone, so the last element is the one that could be
        // "important".
        std::size_t last = value.size() - 1;
        if (value[last].is_token(TokenType::Ident) && value[last].token.is_ident("important")) {
            // Walks back over whitespace to the '!'. For "red ! important" the elements are red,
            // space, !, space, important: k goes from 4 to 3, element 2 is the '!', and erasing
            // from index 2 leaves red and a space.
            std::size_t k = last;
            while (k > 0 && value[k - 1].is_whitespace()) {
                --k;
            }
            if (k > 0 && value[k - 1].token.is_delim('!') &&
                value[k - 1].kind == ComponentValue::Kind::Token) {
                value.erase(value.begin() + static_cast<std::ptrdiff_t>(k - 1), value.end());
                // The whitespace that stood before the '!' is now at the end, so it needs trimming
                // again.
                value = trim_whitespace(std::move(value));
                d.important = true;
            }
        }
    }
    d.value = std::move(value);
    return d;
}

}  // namespace

// `pre` must stay alive while it is tokenized, since the tokenizer works on a view of it.
// TreeBuilder holds a reference to `tokens` and empties them into the result.
ComponentValues parse_component_values(std::string_view text) {
    std::string pre = preprocess_css(text);
    std::vector<Token> tokens = tokenize_preprocessed(pre);
    return TreeBuilder(tokens).run();
}

std::vector<Rule> parse_stylesheet_rules(std::string_view text) {
    ComponentValues values = parse_component_values(text);
    return consume_rule_list(values, true);
}

// Pays for a deep copy so the caller's values survive; use the rvalue overload when they are no
// longer needed.
std::vector<Rule> parse_rule_list(const ComponentValues& values) {
    ComponentValues copy = values;
    return consume_rule_list(copy, false);
}

std::vector<Rule> parse_rule_list(ComponentValues&& values) {
    return consume_rule_list(values, false);
}

// Succeeds only when the text holds exactly one rule, with whitespace allowed around it. "a{} b{}"
// gives nullopt, as does a qualified rule without a block.
std::optional<Rule> parse_one_rule(std::string_view text) {
    ComponentValues values = trim_whitespace(parse_component_values(text));
    if (values.empty()) {
        return std::nullopt;
    }
    Iter it = values.begin();
    std::optional<Rule> rule;
    if (it->is_token(TokenType::AtKeyword)) {
        rule = consume_at_rule(it, values.end());
    } else if (auto q = consume_qualified_rule(it, values.end())) {
        rule = std::move(*q);
    } else {
        return std::nullopt;
    }
    while (it != values.end() && it->is_whitespace()) {
        ++it;
    }
    if (it != values.end()) {
        return std::nullopt;  // extra input after the rule
    }
    return rule;
}

namespace {

// Takes the declarations' tokens out of `values`.
std::vector<Declaration> declarations_of(ComponentValues& values) {
    // Skips whitespace and ';', then handles one stretch up to the next ';' at a time.
    std::vector<Declaration> out;
    Iter it = values.begin();
    Iter end = values.end();
    while (it != end) {
        if (it->is_whitespace() || it->is_token(TokenType::Semicolon)) {
            ++it;
            continue;
        }
        if (it->is_token(TokenType::AtKeyword)) {
            // Consumed as a whole rule, so the content of its block is not mistaken for
            // declarations.
            consume_at_rule(it, end);  // not allowed here: dropped
            continue;
        }
        Iter start = it;
        while (it != end && !it->is_token(TokenType::Semicolon)) {
            ++it;
        }
        // A stretch that does not start with an identifier is dropped up to its ';'. In "*zoom: 1;
        // color: red" the first part is lost and color still comes through.
        if (start->is_token(TokenType::Ident)) {
            if (auto d = make_declaration(start, it)) {
                out.push_back(std::move(*d));
            }
        }
    }
    return out;
}

}  // namespace

std::vector<Declaration> parse_declaration_list(const ComponentValues& values) {
    ComponentValues copy = values;
    return declarations_of(copy);
}

std::vector<Declaration> parse_declaration_list(ComponentValues&& values) {
    return declarations_of(values);
}

std::vector<Declaration> parse_declaration_list(std::string_view text) {
    ComponentValues values = parse_component_values(text);
    return declarations_of(values);
}

// Treats the whole text as one declaration: a ';' does not end it but becomes part of the value.
std::optional<Declaration> parse_one_declaration(std::string_view text) {
    ComponentValues values = trim_whitespace(parse_component_values(text));
    if (values.empty() || !values.front().is_token(TokenType::Ident)) {
        return std::nullopt;
    }
    return make_declaration(values.begin(), values.end());
}

ComponentValues trim_whitespace(ComponentValues values) {
    std::size_t b = 0;
    while (b < values.size() && values[b].is_whitespace()) {
        ++b;
    }
    // Cannot go below b, so an all-whitespace list gives e == b == size and is emptied by the
    // front erase alone.
    std::size_t e = values.size();
    while (e > b && values[e - 1].is_whitespace()) {
        --e;
    }
    // The tail goes first, because erasing the front would shift the elements and make e wrong.
    // For space, a, space: b is 1 and e is 2.
    if (e < values.size()) {
        values.erase(values.begin() + static_cast<std::ptrdiff_t>(e), values.end());
    }
    if (b > 0) {
        values.erase(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(b));
    }
    return values;
}

// Returns one part more than there are commas at this level, so empty input gives one empty part
// and "a,,b" gives three with an empty middle. Commas inside functions or blocks do not split.
std::vector<ComponentValues> split_commas(const ComponentValues& values) {
    std::vector<ComponentValues> parts(1);
    for (const ComponentValue& v : values) {
        if (v.is_token(TokenType::Comma)) {
            parts.emplace_back();
        } else {
            parts.back().push_back(v);
        }
    }
    for (auto& p : parts) {
        p = trim_whitespace(std::move(p));
    }
    return parts;
}

namespace {

// Appends `s` with escapes where needed. With first_is_start, a digit that could not begin an
// identifier is escaped: "1a" becomes "\31 a" and "-1" becomes "-\31 ". The space ends the hex
// escape, so a following hex digit is not read into it. Bytes from 0x80 up are copied, which keeps
// multibyte characters whole.
void serialize_name_chars(std::string& out, std::string_view s, bool first_is_start) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        bool name = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' ||
                    (c >= '0' && c <= '9');
        if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\{:x} ", c);
        } else if (first_is_start && i == 0 && c >= '0' && c <= '9') {
            out += fmt::format("\\{:x} ", c);
        } else if (first_is_start && i == 1 && s[0] == '-' && c >= '0' && c <= '9') {
            out += fmt::format("\\{:x} ", c);
        } else if (name) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += static_cast<char>(c);
        }
    }
}

std::string format_number(double n, bool integer) {
    // Within these bounds every integer is exact in a double and fits long long. Larger ones take
    // the general path and may come out with an exponent.
    if (integer && n >= -9.0e15 && n <= 9.0e15) {
        return fmt::format("{}", static_cast<long long>(n));
    }
    return fmt::format("{}", n);
}

void serialize_into(std::string& out, const ComponentValue& v);

void serialize_list_into(std::string& out, const ComponentValues& values) {
    for (const auto& v : values) {
        serialize_into(out, v);
    }
}

void serialize_into(std::string& out, const ComponentValue& v) {
    const Token& t = v.token;
    // Functions and blocks get their closing bracket from here, so one that was cut off by the end
    // of input is written closed.
    if (v.kind == ComponentValue::Kind::Function) {
        out += serialize_identifier(t.value);
        out += '(';
        serialize_list_into(out, v.children);
        out += ')';
        return;
    }
    if (v.kind == ComponentValue::Kind::Block) {
        char open = t.type == TokenType::LeftParen ? '(' : t.type == TokenType::LeftSquare ? '[' : '{';
        char close = open == '(' ? ')' : open == '[' ? ']' : '}';
        out += open;
        serialize_list_into(out, v.children);
        out += close;
        return;
    }
    switch (t.type) {
        case TokenType::Ident:
            out += serialize_identifier(t.value);
            break;
        // TreeBuilder gives every function token Kind::Function, so this case serves values built
        // some other way.
        case TokenType::Function:
            out += serialize_identifier(t.value) + "(";
            break;
        case TokenType::AtKeyword:
            out += '@';
            out += serialize_identifier(t.value);
            break;
        case TokenType::Hash:
            out += '#';
            // "#1a" is not an id and is written as it stands. Escaping its digit as for an
            // identifier would make it read back as an id.
            if (t.hash_is_id) {
                out += serialize_identifier(t.value);
            } else {
                serialize_name_chars(out, t.value, false);
            }
            break;
        case TokenType::String:
            out += serialize_string(t.value);
            break;
        case TokenType::BadString:
            // A quote followed directly by a newline tokenizes as a bad string again.
            out += "\"\n";
            break;
        case TokenType::Url:
            // Written quoted, so it reads back as a url function holding a string, not as a Url
            // token.
            out += "url(" + serialize_string(t.value) + ")";
            break;
        case TokenType::BadUrl:
            out += "url(\\)";
            break;
        case TokenType::Delim:
            out += t.value;
            break;
        case TokenType::Number:
            out += format_number(t.number, t.is_integer);
            break;
        case TokenType::Percentage:
            out += format_number(t.number, t.is_integer) + "%";
            break;
        case TokenType::Dimension: {
            out += format_number(t.number, t.is_integer);
            // A unit such as "e3" would read back as an exponent.
            if (!t.unit.empty() && (t.unit[0] == 'e' || t.unit[0] == 'E') && t.unit.size() > 1 &&
                (std::isdigit(static_cast<unsigned char>(t.unit[1])) || t.unit[1] == '-')) {
                // Number 1 with unit "e3" becomes "1\65 3". The rest of the unit is written
                // without the start-of-name rule, since the escape already begins the name.
                out += fmt::format("\\{:x} ", static_cast<unsigned char>(t.unit[0]));
                serialize_name_chars(out, std::string_view(t.unit).substr(1), false);
            } else {
                out += serialize_identifier(t.unit);
            }
            break;
        }
        case TokenType::Whitespace:
            out += ' ';
            break;
        case TokenType::Cdo:
            out += "<!--";
            break;
        case TokenType::Cdc:
            out += "-->";
            break;
        case TokenType::Colon:
            out += ':';
            break;
        case TokenType::Semicolon:
            out += ';';
            break;
        case TokenType::Comma:
            out += ',';
            break;
        case TokenType::LeftSquare:
            out += '[';
            break;
        case TokenType::RightSquare:
            out += ']';
            break;
        case TokenType::LeftParen:
            out += '(';
            break;
        case TokenType::RightParen:
            out += ')';
            break;
        case TokenType::LeftCurly:
            out += '{';
            break;
        case TokenType::RightCurly:
            out += '}';
            break;
        case TokenType::Eof:
            break;
    }
}

// Joins the values with spaces and nests children in square brackets: "f(a,b)" gives
// "function(f)[ident(a) , ident(b)]".
void describe_into(std::string& out, const ComponentValues& values) {
    bool first = true;
    for (const auto& v : values) {
        if (!first) {
            out += ' ';
        }
        first = false;
        if (v.kind == ComponentValue::Kind::Token) {
            out += describe_tokens({v.token});
        } else if (v.kind == ComponentValue::Kind::Function) {
            out += "function(" + v.token.value + ")[";
            describe_into(out, v.children);
            out += ']';
        } else {
            out += v.token.type == TokenType::LeftParen    ? "()["
                   : v.token.type == TokenType::LeftSquare ? "[]["
                                                           : "{}[";
            describe_into(out, v.children);
            out += ']';
        }
    }
}

}  // namespace

std::string serialize_identifier(std::string_view ident) {
    std::string out;
    // A lone '-' would tokenize as a delimiter, so it is escaped.
    if (ident == "-") {
        return "\\-";
    }
    serialize_name_chars(out, ident, true);
    return out;
}

std::string serialize_string(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        // A raw newline would turn the string into a bad string on reading, so it is written as
        // "\a ". Double quotes are used throughout, so a single quote needs no escape.
        if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\{:x} ", c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// Adds no separators: the spacing comes from the Whitespace values in the list.
std::string serialize(const ComponentValues& values) {
    std::string out;
    serialize_list_into(out, values);
    return out;
}

std::string serialize(const ComponentValue& value) {
    std::string out;
    serialize_into(out, value);
    return out;
}

std::string describe(const ComponentValues& values) {
    std::string out;
    describe_into(out, values);
    return out;
}

}  // namespace css_engine
