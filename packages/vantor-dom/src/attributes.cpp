/*
 * Linear searches over an ordered attribute list: writes and removals match the whole qualified
 * name, lookups the local name alone.
 */
#include "vantor_dom/attributes.hpp"

#include <algorithm>

namespace vantor_dom {

void Attributes::set(const QualName& name, std::string value) {
    for (auto& attr : inner) {
        if (attr.name == name) {
            // Overwriting in place keeps the attribute's position.
            attr.value = std::move(value);
            return;
        }
    }
    inner.push_back(Attribute{name, std::move(value)});
}

const std::string* Attributes::get(std::string_view local) const {
    for (const auto& attr : inner) {
        if (attr.name.local == local) {
            // Points into the list itself, so a later append or removal can leave it dangling.
            return &attr.value;
        }
    }
    return nullptr;
}

bool Attributes::remove(const QualName& name) {
    auto it = std::find_if(inner.begin(), inner.end(), [&](const Attribute& a) { return a.name == name; });
    if (it == inner.end()) {
        return false;
    }
    inner.erase(it);
    return true;
}

}  // namespace vantor_dom
