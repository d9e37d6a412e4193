/*
 * Keeps the custom-paint sources in one map shared by the process, each access made under its
 * mutex.
 */
#include "pictorel_nimbragl/custom_paint.hpp"

namespace pictorel_nimbragl {

CustomPaintRegistry::Map& CustomPaintRegistry::init() {
    // Made on the first call, which the language keeps to one thread.
    static Map map;
    return map;
}

std::shared_ptr<CustomPaintSource> CustomPaintRegistry::get(std::uint64_t source_id) {
    Map& map = init();
    std::lock_guard lock(map.mutex);
    const auto found = map.sources.find(source_id);
    // The copied handle keeps a source alive if it is removed meanwhile.
    return found == map.sources.end() ? nullptr : found->second;
}

void CustomPaintRegistry::insert(std::uint64_t source_id, std::shared_ptr<CustomPaintSource> source) {
    Map& map = init();
    std::lock_guard lock(map.mutex);
    map.sources[source_id] = std::move(source);
}

void CustomPaintRegistry::remove(std::uint64_t source_id) {
    Map& map = init();
    std::lock_guard lock(map.mutex);
    map.sources.erase(source_id);
}

}  // namespace pictorel_nimbragl
