// The longhand table: name, inheritance and the grammar that computes each value.
#pragma once

#include <string_view>

#include "compute_context.hpp"
#include "css_engine/property.hpp"
#include "value_reader.hpp"

namespace css_engine::props {

// Reads the whole value and stores the computed result in ctx.style; false when invalid.
using ApplyFn = bool (*)(ValueReader& r, ComputeContext& ctx);
// Copies the property's computed value from one style to another (inherit and initial).
using CopyFn = void (*)(const ComputedStyle& from, ComputedStyle& to);

struct Longhand {
    PropertyId id;
    std::string_view name;
    bool inherited;
    ApplyFn apply;
    CopyFn copy;
};

const Longhand& longhand(PropertyId id);

// Checks a value against a longhand's grammar without a real element.
bool validate_longhand(PropertyId id, const ComponentValues& value);

}  // namespace css_engine::props
