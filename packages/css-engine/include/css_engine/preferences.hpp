// Named engine preferences, process-wide: "layout.grid.enabled", "layout.columns.enabled",
// "layout.unimplemented" (bool) and "layout.threads" (int, -1 for the engine's choice). The
// document sets them when it is built; the features they name are always compiled in here, so
// the values are kept for whoever reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace css_engine {

void set_bool_preference(std::string_view name, bool value);
void set_int_preference(std::string_view name, std::int32_t value);
// The value last set, or nullopt when the name was never set with that type.
std::optional<bool> bool_preference(std::string_view name);
std::optional<std::int32_t> int_preference(std::string_view name);

}  // namespace css_engine
