// A reference-counted cell with run-time borrow tracking, for records shared on one thread.
//
// Any number of shared borrows, or exactly one exclusive borrow, may be alive at a time;
// breaking that rule is a programmer error and stops the program. A borrow shares ownership of
// the value, so one that outlives every copy of its cell still reads a live value.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "support/stop.hpp"

namespace support {

template <class T>
class BorrowCell;

template <class T>
class Ref {
  public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : slot_(std::move(other.slot_)) {}
    ~Ref() {
        if (slot_) {
            --slot_->borrows;
        }
    }
    const T& operator*() const { return slot_->value; }
    const T* operator->() const { return &slot_->value; }
    const T& get() const { return slot_->value; }

  private:
    friend class BorrowCell<T>;
    explicit Ref(std::shared_ptr<typename BorrowCell<T>::Slot> slot) : slot_(std::move(slot)) {
        ++slot_->borrows;
    }
    std::shared_ptr<typename BorrowCell<T>::Slot> slot_;
};

template <class T>
class RefMut {
  public:
    RefMut(const RefMut&) = delete;
    RefMut& operator=(const RefMut&) = delete;
    RefMut(RefMut&& other) noexcept : slot_(std::move(other.slot_)) {}
    ~RefMut() {
        if (slot_) {
            slot_->borrows = 0;
        }
    }
    T& operator*() const { return slot_->value; }
    T* operator->() const { return &slot_->value; }
    T& get() const { return slot_->value; }

  private:
    friend class BorrowCell<T>;
    explicit RefMut(std::shared_ptr<typename BorrowCell<T>::Slot> slot) : slot_(std::move(slot)) {
        slot_->borrows = -1;
    }
    std::shared_ptr<typename BorrowCell<T>::Slot> slot_;
};

// Copies of a BorrowCell share one value (like a counted handle).
template <class T>
class BorrowCell {
  public:
    template <class... Args>
    static BorrowCell make(Args&&... args) {
        return BorrowCell(std::make_shared<Slot>(std::forward<Args>(args)...));
    }

    Ref<T> borrow() const {
        if (slot_->borrows < 0) {
            stop("already mutably borrowed");
        }
        return Ref<T>(slot_);
    }
    RefMut<T> borrow_mut() const {
        if (slot_->borrows != 0) {
            stop("already borrowed");
        }
        return RefMut<T>(slot_);
    }
    bool is_borrowed() const { return slot_->borrows != 0; }
    bool same_cell(const BorrowCell& other) const { return slot_ == other.slot_; }
    long use_count() const { return slot_.use_count(); }

  private:
    friend class Ref<T>;
    friend class RefMut<T>;
    struct Slot {
        template <class... Args>
        explicit Slot(Args&&... args) : value(std::forward<Args>(args)...) {}
        T value;
        std::int64_t borrows = 0;  // > 0 shared borrows, -1 exclusive
    };
    explicit BorrowCell(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
    std::shared_ptr<Slot> slot_;
};

}  // namespace support
