/*
 * Holds the one process-wide window state behind a mutex. Installing publishes a heap slot through
 * an atomic pointer, and each access returns a guard built from that slot's mutex and state, so
 * installation must come before the first access.
 */
#include "zindle/native_display.hpp"

#include <atomic>

#include "support/stop.hpp"

namespace zindle {

namespace {

struct NativeDisplaySlot {
    explicit NativeDisplaySlot(NativeDisplayState s) : state(std::move(s)) {}
    std::mutex mutex;
    NativeDisplayState state;
};

// Set once and never freed: the state lives until the process ends.
std::atomic<NativeDisplaySlot*> native_display_slot{nullptr};

}  // namespace

void set_native_display(NativeDisplayState state) {
    auto* slot = new NativeDisplaySlot(std::move(state));
    NativeDisplaySlot* expected = nullptr;
    // The exchange succeeds only while the pointer is still null, so of two racing installs
    // exactly one wins.
    if (!native_display_slot.compare_exchange_strong(expected, slot)) {
        support::stop("NATIVE_DISPLAY already set");
    }
}

NativeDisplayGuard native_display() {
    NativeDisplaySlot* slot = native_display_slot.load();
    if (slot == nullptr) {
        support::stop("Backend has not initialized NATIVE_DISPLAY yet.");
    }
    return NativeDisplayGuard(slot->mutex, slot->state);
}

}  // namespace zindle
