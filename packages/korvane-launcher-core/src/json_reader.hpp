// A small pull reader for JSON text that knows where it is: every error names the line and column
// of the byte it stopped at. The record readers drive it field by field, which is what lets them
// report missing and repeated fields and describe the value that had the wrong kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace korvane_launcher_core::json {

enum class Kind { Object, Array, String, Number, True, False, Null };

// The error text, position included.
using Error = std::string;

template <class T>
using Result = tl::expected<T, Error>;

class Reader {
  public:
    // Arrays and objects nested this deep, the top level counted, are refused.
    static constexpr int depth_limit = 128;

    explicit Reader(std::string_view input) : input_(input) {}

    // The kind of the next value, after white space; nothing is consumed.
    Result<Kind> peek();

    Result<std::string> read_string();
    // The number's text, checked against the JSON grammar.
    Result<std::string_view> read_number();
    // Consumes true, false or null.
    Result<void> read_literal();

    // Objects: begin_object, then next_key until it gives nothing (the "}" is consumed then);
    // the value of each key is read or skipped before the next call.
    Result<void> begin_object();
    Result<std::optional<std::string>> next_key();

    // Arrays: begin_array, then next_element until false (the "]" is consumed then).
    Result<void> begin_array();
    Result<bool> next_element();

    Result<void> skip_value();

    // Consumes the next value and describes it for a wrong-kind message ("string \"x\"",
    // "integer `5`", "floating point `1.5`", "boolean `true`", "null", "sequence", "map").
    Result<std::string> describe_value();

    // Only white space may remain.
    Result<void> finish();

    // `message` followed by the position of the last byte read.
    Error error(std::string_view message) const;

  private:
    void skip_white_space();
    bool at_end() const { return pos_ >= input_.size(); }
    char current() const { return input_[pos_]; }
    Result<void> expect_literal(std::string_view word);
    Result<void> enter();
    Result<std::uint32_t> read_hex4();

    std::string_view input_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    // After "{" or "[" the first member has no comma before it.
    bool first_member_ = false;
};

// Reads an unsigned integer field; wrong kinds and out-of-range numbers get their messages.
Result<std::uint64_t> read_unsigned(Reader& reader, std::uint64_t max, std::string_view expected);

Result<std::string> read_string_field(Reader& reader);

// The standard "invalid type: ..., expected ..." message for the value at the reader.
Error invalid_type(Reader& reader, std::string_view expected);

// JSON string literal with the escapes a record writer needs.
std::string quote(std::string_view text);

}  // namespace korvane_launcher_core::json
