// Focus requests made by component handlers, applied by the bridge after the event or render
// that made them. Copies share one queue.
#pragma once

#include <vector>

#include "support/borrow_cell.hpp"
#include "vantor_dom/document.hpp"

namespace corrin_native_dom {

struct FocusRequest {
    vantor_dom::NodeId node = 0;
    bool focus = true;  // false: take the focus away from the node
    friend bool operator==(const FocusRequest&, const FocusRequest&) = default;
};

class PendingFocusQueue {
  public:
    PendingFocusQueue() : cell_(support::BorrowCell<std::vector<FocusRequest>>::make()) {}

    void push(FocusRequest request) const { cell_.borrow_mut()->push_back(request); }
    std::vector<FocusRequest> take_all() const { return std::exchange(*cell_.borrow_mut(), {}); }
    std::size_t size() const { return cell_.borrow()->size(); }
    bool same_queue(const PendingFocusQueue& other) const { return cell_.same_cell(other.cell_); }

  private:
    support::BorrowCell<std::vector<FocusRequest>> cell_;
};

}  // namespace corrin_native_dom
