// Percent-encoding with the URL standard's named code point sets, and percent-decoding.
#pragma once

#include <string>
#include <string_view>

namespace url {

// Each set includes the one before it, except that Fragment, Query and SpecialQuery branch from C0Control.
enum class PercentEncodeSet {
    C0Control,       // C0 controls and every byte above 0x7E
    Fragment,        // C0Control + space " < > `
    Query,           // C0Control + space " # < >
    SpecialQuery,    // Query + '
    Path,            // Query + ? ` { }
    Userinfo,        // Path + / : ; = @ [ \ ] ^ |
    Component,       // Userinfo + $ % & + ,
    FormUrlencoded,  // Component + ! ' ( ) ~
};

// Whether `byte` must be written as "%XX" under `set`.
bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set);

// Appends `input` to `out`, writing every byte in `set` as "%" and two upper-case hex digits.
// With `space_as_plus` a blank becomes "+" (the form encoding's rule).
void percent_encode_append(std::string& out, std::string_view input, PercentEncodeSet set,
                           bool space_as_plus = false);
std::string percent_encode(std::string_view input, PercentEncodeSet set, bool space_as_plus = false);

// Replaces each "%" followed by two hex digits by that byte; every other byte stays. The result
// may be any byte sequence, valid UTF-8 or not.
std::string percent_decode(std::string_view input);

}  // namespace url
