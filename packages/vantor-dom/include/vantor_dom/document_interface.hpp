// What a host holds of a document: a plain document, a shared cell, or the component bridge's.
#pragma once

#include <array>
#include <cstdint>

#include "dom_types/ui_event.hpp"

namespace vantor_dom {

class BaseDocument;
class DocumentGuard;
class DocumentReadGuard;

// Distinct per implementing type.
using DocumentTypeId = std::array<std::uint64_t, 2>;

class DocumentInterface {
  public:
    virtual ~DocumentInterface() = default;
    virtual DocumentTypeId type_id() const = 0;
    // A shared (read) borrow; conflicting with a live exclusive borrow stops the program.
    virtual DocumentReadGuard borrow() = 0;
    // An exclusive (write) borrow; conflicting with any live borrow stops the program.
    virtual DocumentGuard borrow_mut() = 0;
    virtual void handle_ui_event(dom_types::UiEvent event) = 0;
    // True when something outside the document changed it since the last poll.
    virtual bool poll() = 0;
    virtual std::uint64_t id() const = 0;
};

}  // namespace vantor_dom
