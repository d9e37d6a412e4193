#include "idna.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "punycode.hpp"
#include "support/stop.hpp"

namespace url {

namespace {

// UseSTD3ASCIIRules off, CheckBidi and CheckJoiners on, nontransitional processing.
const UIDNA* uts46() {
    static const std::unique_ptr<UIDNA, void (*)(UIDNA*)> instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                          UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        if (U_FAILURE(status) || idna == nullptr) {
            support::stop("url: ICU could not open its UTS #46 data");
        }
        return std::unique_ptr<UIDNA, void (*)(UIDNA*)>(idna, uidna_close);
    }();
    return instance.get();
}

// CheckHyphens and VerifyDnsLength are off for URLs, so these reports do not refuse a domain.
constexpr std::uint32_t ignored_errors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

bool is_plain_ascii_lowercasable(std::string_view domain) {
    if (!std::all_of(domain.begin(), domain.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return false;
    }
    std::size_t start = 0;
    while (start <= domain.size()) {
        const std::size_t dot = std::min(domain.find('.', start), domain.size());
        const std::string_view label = domain.substr(start, dot - start);
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' && label[2] == '-' &&
            label[3] == '-') {
            return false;
        }
        start = dot + 1;
    }
    return true;
}

using IcuConversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*,
                                  UErrorCode*);

// One ICU conversion of the whole domain, growing the output once when it does not fit. The
// status is left for the caller to judge.
std::string convert(IcuConversion conversion, std::string_view domain, UIDNAInfo& info, UErrorCode& status) {
    std::string result(std::max<std::size_t>(domain.size() * 4 + 16, 64), '\0');
    int32_t length = conversion(uts46(), domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                static_cast<int32_t>(result.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        info = UIDNA_INFO_INITIALIZER;
        result.resize(static_cast<std::size_t>(length));
        length = conversion(uts46(), domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                            static_cast<int32_t>(result.size()), &info, &status);
    }
    result.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return result;
}

// ICU refuses to encode labels of more than 1,000 code points, though with the DNS length checks
// off nothing limits a label. Its Unicode form has been through the same mapping and checks, so
// encoding each non-ASCII label of it gives the ASCII form ICU would have given.
std::optional<std::string> encode_long_labels(std::string_view domain) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::string unicode = convert(uidna_nameToUnicodeUTF8, domain, info, status);
    if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) {
        return std::nullopt;
    }
    std::string result;
    std::size_t start = 0;
    while (start <= unicode.size()) {
        const std::size_t dot = std::min(unicode.find('.', start), unicode.size());
        const std::string_view label = std::string_view(unicode).substr(start, dot - start);
        if (std::all_of(label.begin(), label.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            result += label;
        } else {
            std::optional<std::string> encoded = punycode_encode(label);
            if (!encoded) {
                return std::nullopt;
            }
            result += "xn--";
            result += *encoded;
        }
        if (dot < unicode.size()) {
            result += '.';
        }
        start = dot + 1;
    }
    return result;
}

// The longest text after "xn--" that ICU decodes; a longer one it reports as a punycode error.
constexpr std::size_t icu_decode_limit = 2000;

// The length of the label separator at `at` (the full stop and the three that map to it), or 0.
std::size_t separator_at(std::string_view domain, std::size_t at) {
    if (domain[at] == '.') {
        return 1;
    }
    for (const std::string_view dot : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
        if (domain.substr(at, dot.size()) == dot) {
            return dot.size();
        }
    }
    return 0;
}

struct DecodedLabels {
    std::string domain;                // with the long punycode labels decoded
    std::vector<std::string> decoded;  // those labels' texts
};

// Decodes the punycode labels longer than ICU decodes, so that ICU sees their text instead. Nothing
// when one of them is not a valid encoding or decodes to ASCII alone, which no such label may.
std::optional<DecodedLabels> decode_long_punycode_labels(std::string_view domain) {
    const auto is_ascii = [](std::string_view text) {
        return std::all_of(text.begin(), text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    };
    DecodedLabels result;
    std::size_t start = 0;
    std::size_t at = 0;
    for (;;) {
        std::size_t separator = 0;
        while (at < domain.size() && (separator = separator_at(domain, at)) == 0) {
            ++at;
        }
        std::string label(domain.substr(start, at - start));
        if (label.size() > 4 + icu_decode_limit && is_ascii(label)) {
            std::transform(label.begin(), label.end(), label.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
            if (label.starts_with("xn--")) {
                std::optional<std::string> text = punycode_decode(std::string_view(label).substr(4));
                if (!text || is_ascii(*text)) {
                    return std::nullopt;
                }
                result.decoded.push_back(*text);
                label = std::move(*text);
            }
        }
        result.domain += label;
        if (at == domain.size()) {
            return result;
        }
        result.domain += domain.substr(at, separator);
        at += separator;
        start = at;
    }
}

// A decoded punycode label must be in the form mapping gives, not merely map to a valid one.
bool is_mapped_form(const std::string& label) {
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    const std::string mapped = convert(uidna_nameToUnicodeUTF8, label, info, status);
    return U_SUCCESS(status) && mapped == label;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view raw_domain) {
    std::string result;
    if (raw_domain.size() > 0x10000000) {
        return std::nullopt;  // beyond what ICU's 32-bit lengths can carry once expanded
    }
    std::optional<DecodedLabels> labels = decode_long_punycode_labels(raw_domain);
    if (!labels) {
        return std::nullopt;
    }
    const std::string_view domain = labels->domain;
    if (is_plain_ascii_lowercasable(domain)) {
        // Plain ASCII without punycode labels maps to its lower-case form; no need to ask ICU.
        result.assign(domain);
        std::transform(result.begin(), result.end(), result.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    } else {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        result = convert(uidna_nameToASCII_UTF8, domain, info, status);
        if (status == U_INPUT_TOO_LONG_ERROR) {
            std::optional<std::string> encoded = encode_long_labels(domain);
            if (!encoded) {
                return std::nullopt;
            }
            result = std::move(*encoded);
        } else if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) {
            return std::nullopt;
        }
    }
    for (const std::string& label : labels->decoded) {
        if (!is_mapped_form(label)) {
            return std::nullopt;
        }
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace url
