// An unbounded multi-producer, single-consumer channel.
//
// `send` fails once the receiver is gone; `recv` blocks until a value arrives and returns
// nothing once every sender is gone and the queue is empty.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace support {

namespace detail {
template <class T>
struct ChannelCore {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> queue;
    std::size_t senders = 0;
    bool receiver_alive = true;
};
}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
  public:
    Sender(const Sender& other) : core_(other.core_) { attach(); }
    Sender(Sender&& other) noexcept : core_(std::move(other.core_)) {}
    Sender& operator=(Sender other) noexcept {
        std::swap(core_, other.core_);
        return *this;
    }
    ~Sender() { detach(); }

    // Returns false (and drops the value) when the receiver no longer exists.
    bool send(T value) const {
        {
            std::lock_guard lock(core_->mutex);
            if (!core_->receiver_alive) {
                return false;
            }
            core_->queue.push_back(std::move(value));
        }
        core_->ready.notify_one();
        return true;
    }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) { attach(); }
    void attach() {
        std::lock_guard lock(core_->mutex);
        ++core_->senders;
    }
    void detach() {
        if (!core_) {
            return;
        }
        bool last = false;
        {
            std::lock_guard lock(core_->mutex);
            last = --core_->senders == 0;
        }
        if (last) {
            core_->ready.notify_all();
        }
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
class Receiver {
  public:
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&&) noexcept = default;
    // The channel this receiver held loses its receiver: its senders must see that, not queue forever.
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            core_ = std::move(other.core_);
        }
        return *this;
    }
    ~Receiver() { release(); }

    // Blocks for the next value; nothing once all senders are gone and the queue is drained.
    std::optional<T> recv() {
        std::unique_lock lock(core_->mutex);
        core_->ready.wait(lock, [&] { return !core_->queue.empty() || core_->senders == 0; });
        return pop_locked();
    }

    // Never blocks.
    std::optional<T> try_recv() {
        std::lock_guard lock(core_->mutex);
        return pop_locked();
    }

  private:
    template <class U>
    friend std::pair<Sender<U>, Receiver<U>> make_channel();
    explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
    void release() {
        if (core_) {
            std::lock_guard lock(core_->mutex);
            core_->receiver_alive = false;
            core_->queue.clear();
        }
        core_.reset();
    }
    std::optional<T> pop_locked() {
        if (core_->queue.empty()) {
            return std::nullopt;
        }
        std::optional<T> value(std::move(core_->queue.front()));
        core_->queue.pop_front();
        return value;
    }
    std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto core = std::make_shared<detail::ChannelCore<T>>();
    return {Sender<T>(core), Receiver<T>(core)};
}

}  // namespace support
