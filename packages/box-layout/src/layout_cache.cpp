/*
 * Keeps layout results by request and answers later requests that match them. Each entry sits in a
 * numbered slot; put keeps the list sorted with one entry per slot, so get and forget_final look
 * for the final layout at the front alone. store picks the slot from the modes and, for
 * measurements, from the known and available sizes, while get searches just the slots of the same
 * kind, so a measurement never stands in for a full layout. Content-size results have two slots of
 * their own and a stricter comparison.
 */
#include "box_layout/layout_cache.hpp"

#include <algorithm>
#include <cmath>

namespace box_layout {

namespace {

bool roughly_equal(const AvailableSpace& a, const AvailableSpace& b) {
    if (a.kind() != b.kind())
        return false;
    if (!a.is_definite())
        return true;
    // The tolerance is absolute: two differing floats of 1 or more lie at least this far apart, so
    // it forgives rounding only in smaller values.
    return std::fabs(*a.value() - *b.value()) < 1.1920929e-7f;
}

bool axis_matches(std::optional<float> known, std::optional<float> entry_known, float cached_size,
                  const AvailableSpace& available, const AvailableSpace& entry_available) {
    // A known size may also equal the size the entry came out with: if measuring with no known
    // width gave 120, a request that knows the width as 120 reuses it. The reverse fails: an
    // unknown size matches only an entry where it was unknown too.
    bool known_ok = known == entry_known || (known && *known == cached_size);
    if (!known_ok)
        return false;
    // A known size settles the axis, so the available space matters only where the size is
    // unknown.
    return known || roughly_equal(available, entry_available);
}

std::size_t measurement_slot(const OptionalSize& known, const Size<AvailableSpace>& available) {
    bool w = known.width.has_value();
    bool h = known.height.has_value();
    bool min_w = available.width.is_min_content();
    bool min_h = available.height.is_min_content();
    if (w && h)
        return 0;
    if (w)
        return min_h ? 2 : 1;
    if (h)
        return min_w ? 4 : 3;
    if (min_w && min_h)
        return 8;
    if (min_w)
        return 7;
    if (min_h)
        return 6;
    // With nothing known and no min-content side, measurements land here whatever the space: one
    // at 300 wide is replaced by a later one at 400.
    return 5;
}

}  // namespace

bool LayoutCache::matches(const Entry& e, const LayoutRequest& request) {
    const OptionalSize& known = request.known_dimensions;
    const Size<AvailableSpace>& available = request.available_space;
    return e.parent == request.parent_size &&
           e.collapsible.start == request.vertical_margins_are_collapsible.start &&
           e.collapsible.end == request.vertical_margins_are_collapsible.end &&
           axis_matches(known.width, e.known.width, e.result.size.width, available.width,
                        e.available.width) &&
           axis_matches(known.height, e.known.height, e.result.size.height, available.height,
                        e.available.height);
}

std::optional<LayoutResult> LayoutCache::get(const LayoutRequest& request) const {
    if (request.sizing_mode == SizingMode::ContentSize) {
        if (request.run_mode != RunMode::ComputeSize)
            return std::nullopt;
        for (const Entry& entry : entries_) {
            if (entry.slot >= kFirstContentSizeSlot && entry.axis == request.axis &&
                entry.known == request.known_dimensions && entry.available == request.available_space &&
                entry.parent == request.parent_size) {
                return LayoutResult::from_size(entry.result.size);
            }
        }
        return std::nullopt;
    }
    switch (request.run_mode) {
        case RunMode::PerformLayout:
            if (!entries_.empty() && entries_.front().slot == kFinalSlot &&
                matches(entries_.front(), request))
                return entries_.front().result;
            return std::nullopt;
        case RunMode::ComputeSize:
            for (const Entry& entry : entries_) {
                if (entry.slot < kFirstMeasurementSlot || entry.slot >= kFirstContentSizeSlot)
                    continue;
                // An entry for both axes serves a request for one, but not the other way round.
                bool axis_ok = entry.axis == RequestedAxis::Both || entry.axis == request.axis;
                if (axis_ok && matches(entry, request)) {
                    return entry.result;
                }
            }
            return std::nullopt;
        case RunMode::PerformHiddenLayout:
            return std::nullopt;
    }
    return std::nullopt;
}

void LayoutCache::put(Entry entry) {
    // Finds either this slot's entry, which is replaced, or the place where inserting keeps the
    // order.
    auto at = std::lower_bound(entries_.begin(), entries_.end(), entry.slot,
                               [](const Entry& e, std::uint8_t slot) { return e.slot < slot; });
    if (at != entries_.end() && at->slot == entry.slot) {
        *at = entry;
    } else {
        entries_.insert(at, entry);
    }
}

void LayoutCache::store(const LayoutRequest& request, const LayoutResult& result) {
    if (request.sizing_mode == SizingMode::ContentSize) {
        if (request.run_mode != RunMode::ComputeSize)
            return;
        empty_ = false;
        put(Entry{request.known_dimensions,
                  request.available_space,
                  LayoutResult::from_size(result.size),
                  request.axis,
                  {false, false},
                  request.parent_size,
                  static_cast<std::uint8_t>(kFirstContentSizeSlot + next_content_size_)});
        // The two slots alternate, so a third store overwrites the first.
        next_content_size_ = static_cast<std::uint8_t>((next_content_size_ + 1) % 2);
        return;
    }
    const OptionalSize& known = request.known_dimensions;
    const Size<AvailableSpace>& available = request.available_space;
    // Hidden layout clears this flag too without adding an entry, so a false empty_ does not prove
    // that entries_ holds something.
    empty_ = false;
    switch (request.run_mode) {
        case RunMode::PerformLayout:
            put(Entry{known, available, result, RequestedAxis::Both, request.vertical_margins_are_collapsible,
                      request.parent_size, kFinalSlot});
            break;
        case RunMode::ComputeSize:
            put(Entry{known, available, result, request.axis, request.vertical_margins_are_collapsible,
                      request.parent_size,
                      static_cast<std::uint8_t>(kFirstMeasurementSlot + measurement_slot(known, available))});
            break;
        case RunMode::PerformHiddenLayout:
            break;
    }
}

// Measurements stay usable, and empty_ keeps its value even if the list is now empty.
void LayoutCache::forget_final() {
    if (!entries_.empty() && entries_.front().slot == kFinalSlot)
        entries_.erase(entries_.begin());
}

void LayoutCache::clear() {
    entries_.clear();
    next_content_size_ = 0;
    empty_ = true;
}

}  // namespace box_layout
