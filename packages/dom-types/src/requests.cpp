#include "dom_types/requests.hpp"

#include <system_error>

#include "support/utf8.hpp"

namespace dom_types {

std::string FormEntryValue::as_str() const {
    if (const auto* t = std::get_if<FormEntryText>(&value)) {
        return t->text;
    }
    if (const auto* f = std::get_if<FormEntryFile>(&value)) {
#ifdef _WIN32
        // Names are UTF-16 there: their UTF-8 form, or nothing for one that is not valid UTF-16.
        try {
            const std::u8string text = f->path.u8string();
            return std::string(text.begin(), text.end());
        } catch (const std::system_error&) {
            return std::string();
        }
#else
        const std::string& native = f->path.native();
        return support::is_valid_utf8(native) ? native : std::string();
#endif
    }
    return std::string();
}

FetchRequest FetchRequest::get(url::Url url) {
    return FetchRequest{std::move(url), "GET", "", {}, RequestBodyEmpty{}, nullptr};
}

}  // namespace dom_types
