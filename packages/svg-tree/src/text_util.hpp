// Small text helpers shared by the reader's parsers.
#pragma once

#include <string>
#include <string_view>

namespace svg_tree::detail {

inline bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The result is a view into the caller's characters, so those must outlive it; text of white space
// alone gives an empty view.
inline std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Only A to Z change, whatever the locale, so the bytes of UTF-8 sequences pass through untouched.
inline std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

}  // namespace svg_tree::detail
