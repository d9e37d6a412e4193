// An immutable, reference-counted byte buffer: copies share the bytes, never duplicate them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace support {

class SharedBytes {
  public:
    SharedBytes() = default;
    explicit SharedBytes(std::vector<std::uint8_t> bytes)
        : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))), id_(next_id()) {}
    static SharedBytes copy_of(std::span<const std::uint8_t> bytes) {
        return SharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
    static SharedBytes copy_of(std::string_view text) {
        return SharedBytes(std::vector<std::uint8_t>(text.begin(), text.end()));
    }

    std::span<const std::uint8_t> bytes() const {
        return bytes_ ? std::span<const std::uint8_t>(*bytes_) : std::span<const std::uint8_t>();
    }
    const std::uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
    bool empty() const { return size() == 0; }
    // Two handles are the same buffer when they share storage (cheap identity for caches).
    bool same_buffer(const SharedBytes& other) const { return bytes_ == other.bytes_; }
    const void* identity() const { return bytes_.get(); }
    // Unique in the process and never reused: two buffers of equal bytes still differ, copies of one
    // handle share it. Caches key by it, since an address can come back for other bytes. 0 when empty.
    std::uint64_t id() const { return id_; }

  private:
    static std::uint64_t next_id() {
        static std::atomic<std::uint64_t> counter{0};
        return counter.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::uint64_t id_ = 0;
};

}  // namespace support
