#include "idna.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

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

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    if (domain.size() > 0x10000000) {
        return std::nullopt;  // beyond what ICU's 32-bit lengths can carry once expanded
    }
    if (is_plain_ascii_lowercasable(domain)) {
        // Plain ASCII without punycode labels maps to its lower-case form; no need to ask ICU.
        result.assign(domain);
        std::transform(result.begin(), result.end(), result.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    } else {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        result.resize(std::max<std::size_t>(domain.size() * 4 + 16, 64));
        int32_t length =
            uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()), result.data(),
                                   static_cast<int32_t>(result.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            info = UIDNA_INFO_INITIALIZER;
            result.resize(static_cast<std::size_t>(length));
            length =
                uidna_nameToASCII_UTF8(uts46(), domain.data(), static_cast<int32_t>(domain.size()),
                                       result.data(), static_cast<int32_t>(result.size()), &info, &status);
        }
        if (U_FAILURE(status) || (info.errors & ~ignored_errors) != 0) {
            return std::nullopt;
        }
        result.resize(static_cast<std::size_t>(length));
    }
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace url
