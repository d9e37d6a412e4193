/*
 * Keeps a process-wide table of named preferences, each a bool or a 32-bit integer. The public
 * setters and getters go through set and get, which hold the registry's mutex for the whole
 * access, so they may be called from several threads.
 */
#include "css_engine/preferences.hpp"

#include <map>
#include <mutex>
#include <string>
#include <variant>

namespace css_engine {
namespace {

using Value = std::variant<bool, std::int32_t>;

struct Registry {
    std::mutex lock;
    std::map<std::string, Value, std::less<>> values;
};

Registry& registry() {
    static Registry r;
    return r;
}

void set(std::string_view name, Value v) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // Replaces an earlier value even when its type differs.
    r.values.insert_or_assign(std::string(name), v);
}

template <class T>
std::optional<T> get(std::string_view name) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.values.find(name);
    // Types are not converted: a name last set as an integer reads as nullopt through
    // bool_preference.
    if (it == r.values.end() || !std::holds_alternative<T>(it->second))
        return std::nullopt;
    return std::get<T>(it->second);
}

}  // namespace

void set_bool_preference(std::string_view name, bool value) {
    set(name, value);
}
void set_int_preference(std::string_view name, std::int32_t value) {
    set(name, value);
}
std::optional<bool> bool_preference(std::string_view name) {
    return get<bool>(name);
}
std::optional<std::int32_t> int_preference(std::string_view name) {
    return get<std::int32_t>(name);
}

}  // namespace css_engine
