// A fixed-size byte buffer that starts all zero. It is taken with calloc rather than as a
// value-initialised vector: a large zeroed block comes straight from the system, and its pages stay
// unbacked until something writes them, so a big image that is filled sparsely (an atlas) costs
// only the rows it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

namespace support {

class ZeroedBytes {
  public:
    ZeroedBytes() = default;
    explicit ZeroedBytes(std::size_t size) : bytes_(allocate(size)), size_(size) {}

    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::span<std::uint8_t> span() { return {bytes_.get(), size_}; }
    std::span<const std::uint8_t> span() const { return {bytes_.get(), size_}; }

  private:
    struct Free {
        void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
    };
    static std::uint8_t* allocate(std::size_t size) {
        if (size == 0) {
            return nullptr;
        }
        auto* bytes = static_cast<std::uint8_t*>(std::calloc(size, 1));
        if (bytes == nullptr) {
            throw std::bad_alloc();
        }
        return bytes;
    }

    std::unique_ptr<std::uint8_t[], Free> bytes_;
    std::size_t size_ = 0;
};

}  // namespace support
