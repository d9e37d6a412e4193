#include "dom_types/requests.hpp"

#include "support/utf8.hpp"

namespace dom_types {

std::string FormEntryValue::as_str() const {
    if (const auto* t = std::get_if<FormEntryText>(&value)) {
        return t->text;
    }
    if (const auto* f = std::get_if<FormEntryFile>(&value)) {
        const std::string& native = f->path.native();
        return support::is_valid_utf8(native) ? native : std::string();
    }
    return std::string();
}

FetchRequest FetchRequest::get(url::Url url) {
    return FetchRequest{std::move(url), "GET", "", {}, RequestBodyEmpty{}, nullptr};
}

}  // namespace dom_types
