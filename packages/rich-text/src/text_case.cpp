/*
 * Maps text to upper or lower case by a locale's rules through ICU. Both public functions share
 * map_case, which replaces ill-formed UTF-8 first and returns that unmapped text when ICU fails.
 */
#include <rich_text/text_case.hpp>

#include <unicode/ucasemap.h>

#include <memory>

#include "text_boundaries.hpp"

namespace rich_text {

namespace {

struct CaseMapDeleter {
    void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

using MapFn = int32_t (*)(const UCaseMap*, char*, int32_t, const char*, int32_t, UErrorCode*);

std::string map_case(std::string_view text, std::string_view locale, MapFn fn) {
    std::string source = detail::sanitize_utf8(text);
    std::string loc(locale);
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapDeleter> map(ucasemap_open(loc.c_str(), 0, &err));
    if (U_FAILURE(err)) {
        return source;
    }
    std::string out(source.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        err = U_ZERO_ERROR;
        int32_t n =
            fn(map.get(), out.data(), int32_t(out.size()), source.data(), int32_t(source.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU returns the full length needed, so the second attempt fits. A result
            // that fills the buffer to its last byte raises only a not-terminated warning, which
            // U_FAILURE does not count.
            out.assign(std::size_t(n), '\0');
            continue;
        }
        if (U_FAILURE(err)) {
            return source;
        }
        out.resize(std::size_t(n));
        return out;
    }
    return source;
}

}  // namespace

std::string to_upper_case(std::string_view text, std::string_view locale) {
    return map_case(text, locale, ucasemap_utf8ToUpper);
}

std::string to_lower_case(std::string_view text, std::string_view locale) {
    return map_case(text, locale, ucasemap_utf8ToLower);
}

}  // namespace rich_text
