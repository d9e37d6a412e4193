// Poll-shaped asynchronous results: a Waker is what a pending result calls when it may have become
// ready; a Deferred is computed when it is first polled.
#pragma once

#include <functional>
#include <optional>
#include <utility>

namespace corrin {

// Wakes whoever polled a pending result. Copies share nothing but the callback; waking may happen
// on any thread, so the callback must be safe to call from one.
class Waker {
  public:
    Waker() = default;
    explicit Waker(std::function<void()> wake) : wake_(std::move(wake)) {}
    void wake() const {
        if (wake_) {
            wake_();
        }
    }

  private:
    std::function<void()> wake_;
};

// A result that is ready the first time it is polled; its value is computed then.
template <class T>
class Deferred {
  public:
    explicit Deferred(std::function<T()> compute) : compute_(std::move(compute)) {}
    static Deferred ready(T value) {
        return Deferred([value = std::move(value)]() mutable { return std::move(value); });
    }
    // The value; polling once more after that is a programming error of the caller.
    std::optional<T> poll(const Waker* /*waker*/ = nullptr) {
        if (!compute_) {
            return std::nullopt;
        }
        auto compute = std::exchange(compute_, nullptr);
        return compute();
    }
    // Polls once and returns the value; for results that are ready at once, as all of these are.
    T get() { return *poll(); }

  private:
    std::function<T()> compute_;
};

}  // namespace corrin
