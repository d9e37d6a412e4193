// Moving data through X selections in both directions, including the increments (INCR) by which
// data larger than one request travels.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace zindle::x11 {

// No single selection transfer is taken beyond this size.
constexpr std::size_t max_selection_bytes = 64 * 1024 * 1024;

struct SelectionData {
    Atom type = 0;
    std::string bytes;  // 8-bit data only
};

enum class SelectionFailure {
    Refused,   // the owner has no data of the asked-for kind
    NoAnswer,  // the owner did not answer (or finish) in time
    Unusable,  // the answer was malformed or too large
};

// Asks the owner of `selection` for `target` into `property` of `requestor` (which must select
// PropertyChangeMask) and waits for the answer. Each step of the owner may take up to `step_wait`,
// the whole transfer `total_wait`. Data that is not 8-bit or larger than `max_bytes` is unusable.
tl::expected<SelectionData, SelectionFailure> receive_selection(
    Display* display, Window requestor, Atom selection, Atom target, Atom property, Time time,
    std::size_t max_bytes = max_selection_bytes,
    std::chrono::milliseconds step_wait = std::chrono::milliseconds(1000),
    std::chrono::milliseconds total_wait = std::chrono::milliseconds(10000));

// The text we offer on the clipboard, shared by the clipboard handler (which sets it) and the
// pump (which serves it).
struct SelectionOffer {
    std::mutex mutex;
    std::optional<std::string> text;
    Time acquired = CurrentTime;  // the server time at which we took the selection
};

// The server's current time, read from the notice of an empty change to `property` of `window`
// (which must select PropertyChangeMask); CurrentTime when the notice does not come.
Time server_time(Display* display, Window window, Atom property);

struct SelectionAtoms {
    Atom clipboard, targets, multiple, atom_pair, timestamp, utf8_string, string, text, incr, property,
        time_property;
};

SelectionAtoms intern_selection_atoms(Display* display);

// Serves our clipboard text to other programs: answers their requests in the text's encodings,
// and carries on the transfers of large texts as their readers take the pieces.
class SelectionServer {
  public:
    SelectionServer(Display* display, std::shared_ptr<SelectionOffer> offer);

    const SelectionAtoms& atoms() const { return atoms_; }

    void handle_request(const XSelectionRequestEvent& request);
    void handle_clear(const XSelectionClearEvent& clear);
    // True when the event belonged to a transfer in progress (a reader took a piece).
    bool handle_property_notify(const XPropertyEvent& event);

  private:
    struct Transfer {
        Window requestor;
        Atom property;
        Atom type;
        std::string data;
        std::size_t offset;
        std::chrono::steady_clock::time_point last_step;
    };

    // Writes `text` (or what `target` asks about it) into `property`; false when refused.
    bool convert(Window requestor, Atom target, Atom property, const std::string& text, Time acquired);
    bool convert_multiple(Window requestor, Atom property, const std::string& text, Time acquired);
    void drop_stale_transfers();
    void stop_watching(Window requestor);

    Display* display_;
    std::shared_ptr<SelectionOffer> offer_;
    SelectionAtoms atoms_;
    // Bytes per piece of an incremental transfer; also the size above which one is used.
    std::size_t chunk_size_;
    std::vector<Transfer> transfers_;
};

}  // namespace zindle::x11
