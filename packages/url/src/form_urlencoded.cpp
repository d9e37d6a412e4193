/*
 * Reads and writes form-encoded name/value pairs. Parsing cuts the input into raw names and values
 * first and decodes each one afterwards, so an escaped "&" or "=" is data and not a separator;
 * serialising encodes each text before the separators are put between them.
 */
#include "url/form_urlencoded.hpp"

#include <algorithm>

#include "support/utf8.hpp"
#include "url/percent_encoding.hpp"

namespace url {

namespace {

std::string decode_form_text(std::string_view text) {
    std::string spaced(text);
    // Done before percent-decoding, so that "%2B" still comes out as a real plus sign.
    std::replace(spaced.begin(), spaced.end(), '+', ' ');
    return support::utf8_with_replacement(percent_decode(spaced));
}

}  // namespace

std::vector<FormPair> parse_form_urlencoded(std::string_view input) {
    std::vector<FormPair> pairs;
    while (!input.empty()) {
        const std::size_t amp = input.find('&');
        const std::string_view piece = input.substr(0, amp);
        input = amp == input.npos ? std::string_view() : input.substr(amp + 1);
        if (piece.empty()) {
            continue;
        }
        const std::size_t eq = piece.find('=');
        const std::string_view name = piece.substr(0, eq);
        const std::string_view value = eq == piece.npos ? std::string_view() : piece.substr(eq + 1);
        pairs.emplace_back(decode_form_text(name), decode_form_text(value));
    }
    return pairs;
}

std::string form_urlencode(std::string_view text) {
    return percent_encode(support::utf8_with_replacement(text), PercentEncodeSet::FormUrlencoded, true);
}

std::string serialize_form_urlencoded(const std::vector<FormPair>& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Even a pair of empty texts writes "=", so out is empty only before the first pair.
        if (!out.empty()) {
            out += '&';
        }
        out += form_urlencode(name);
        out += '=';
        out += form_urlencode(value);
    }
    return out;
}

}  // namespace url
