// Tokens of CSS text, after input preprocessing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace css_engine {

enum class TokenType : std::uint8_t {
    Ident,
    Function,
    AtKeyword,
    Hash,
    String,
    BadString,
    Url,
    BadUrl,
    Delim,
    Number,
    Percentage,
    Dimension,
    Whitespace,
    Cdo,
    Cdc,
    Colon,
    Semicolon,
    Comma,
    LeftSquare,
    RightSquare,
    LeftParen,
    RightParen,
    LeftCurly,
    RightCurly,
    Eof,
};

struct Token {
    TokenType type = TokenType::Eof;
    // Ident, Function (name without "("), AtKeyword (without "@"), Hash (without "#"),
    // String, Url: the unescaped text. Delim: the code point as UTF-8.
    std::string value;
    // Number, Percentage, Dimension.
    double number = 0;
    bool is_integer = false;
    bool has_sign = false;  // written with a leading + or -
    std::string unit;       // Dimension only
    bool hash_is_id = false;
    // Byte offset of the token in the preprocessed input.
    std::uint32_t offset = 0;

    bool is(TokenType t) const { return type == t; }
    bool is_delim(char c) const { return type == TokenType::Delim && value.size() == 1 && value[0] == c; }
    bool is_ident(std::string_view name) const;  // ASCII case-insensitive
};

// Normalises newlines, NUL and invalid UTF-8 the way CSS input preprocessing asks.
std::string preprocess_css(std::string_view input);

// Tokenises the whole text; the last token is always Eof.
std::vector<Token> tokenize(std::string_view input);

// Debug form used in tests: one word per token, e.g. `ident(a) ws number(1,int)`.
std::string describe_tokens(const std::vector<Token>& tokens);

}  // namespace css_engine
