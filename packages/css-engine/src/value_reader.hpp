// A cursor over a declaration's component values that skips whitespace between items.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "css_engine/atom.hpp"
#include "css_engine/syntax.hpp"

namespace css_engine {

// Walks a borrowed list by index; the list must outlive the reader and stay unmodified. Between
// calls i_ rests on a non-whitespace item or on the size, so trailing whitespace already counts as
// the end.
class ValueReader {
  public:
    explicit ValueReader(const ComponentValues& values) : v_(&values) { skip(); }

    bool at_end() const { return i_ >= v_->size(); }
    // Does no bounds check, so test at_end() first; the same holds for next().
    const ComponentValue& peek() const { return (*v_)[i_]; }
    // The reference points into the list, not the reader, so it stays usable after the cursor
    // moves on.
    const ComponentValue& next() {
        const ComponentValue& c = (*v_)[i_++];
        skip();
        return c;
    }
    std::size_t position() const { return i_; }
    // Does not skip whitespace again, so p should be a value that position() returned earlier.
    void rewind(std::size_t p) { i_ = p; }

    bool peek_ident(std::string_view name) const {
        return !at_end() && peek().is_token(TokenType::Ident) && peek().token.is_ident(name);
    }
    // Like the other take_ methods, moves only on a match, so a caller can try alternatives in
    // turn without rewinding.
    bool take_ident(std::string_view name) {
        if (peek_ident(name)) {
            next();
            return true;
        }
        return false;
    }
    bool take_comma() {
        if (!at_end() && peek().is_token(TokenType::Comma)) {
            next();
            return true;
        }
        return false;
    }
    bool take_delim(char c) {
        if (!at_end() && peek().kind == ComponentValue::Kind::Token && peek().token.is_delim(c)) {
            next();
            return true;
        }
        return false;
    }

    // Matches the next ident against a keyword table.
    template <class E>
    std::optional<E> keyword(std::initializer_list<std::pair<std::string_view, E>> table) {
        return keyword_in<E>(table);
    }
    template <class E, std::size_t N>
    std::optional<E> keyword(const std::pair<std::string_view, E> (&table)[N]) {
        return keyword_in<E>(table);
    }

  private:
    // Shared body of both keyword() overloads. The first matching entry wins, and a miss leaves
    // the cursor in place.
    template <class E, class Table>
    std::optional<E> keyword_in(const Table& table) {
        if (at_end() || !peek().is_token(TokenType::Ident)) {
            return std::nullopt;
        }
        for (const auto& [name, value] : table) {
            if (peek().token.is_ident(name)) {
                next();
                return value;
            }
        }
        return std::nullopt;
    }
    void skip() {
        while (i_ < v_->size() && (*v_)[i_].is_whitespace()) {
            ++i_;
        }
    }
    const ComponentValues* v_;
    std::size_t i_ = 0;
};

}  // namespace css_engine
