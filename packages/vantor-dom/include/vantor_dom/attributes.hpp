// An element's attributes in document order. Several may share a local name; lookups by local
// name always find the first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vantor_dom/qual_name.hpp"

namespace vantor_dom {

struct Attribute {
    QualName name;
    std::string value;
    friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct Attributes {
    std::vector<Attribute> inner;

    // Replaces the value of the first attribute with this exact qualified name (keeping its
    // position), else appends a new attribute.
    void set(const QualName& name, std::string value);
    // The value of the first attribute with this local name.
    const std::string* get(std::string_view local) const;
    bool has(std::string_view local) const { return get(local) != nullptr; }
    // Removes the first attribute with this exact qualified name; false when there is none.
    bool remove(const QualName& name);
    friend bool operator==(const Attributes&, const Attributes&) = default;
};

}  // namespace vantor_dom
