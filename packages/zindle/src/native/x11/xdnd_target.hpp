// Files dropped on the main window by other programs, through the XDND protocol (version 5) as
// the receiving side: the window announces itself, answers the source's enter, position, leave
// and drop messages, and reads the dropped text/uri-list through the XdndSelection selection.
#pragma once

#include <X11/Xlib.h>

#include <deque>
#include <string>

#include "window_message.hpp"

namespace zindle::x11 {

class DropTarget {
  public:
    static constexpr long version = 5;
    // The lowest source version taken; earlier ones carry no timestamps or actions.
    static constexpr long oldest_version = 3;

    // Marks `window` as a drop target; `requestor` receives the dropped data and must select
    // PropertyChangeMask.
    DropTarget(Display* display, Window window, Window requestor);

    // Handles an XDND message sent to the window; false when the message is not XDND's. A drop
    // that delivered local files adds a Drop message to `out`.
    bool handle_client_message(const XClientMessageEvent& event, std::deque<WindowMessage>& out);

  private:
    bool owns_selection(Window source) const;
    void read_offered_types(const XClientMessageEvent& enter);
    void send_status(bool accept);
    void send_finished(bool accepted);
    void forget_source();

    Display* display_;
    Window window_;
    Window requestor_;
    Atom aware_, enter_, position_, status_, leave_, drop_, finished_, selection_, type_list_, action_copy_,
        uri_list_, property_;
    std::string host_name_;

    // The drag over the window, if any.
    Window source_ = 0;
    long source_version_ = 0;
    bool uri_list_offered_ = false;
};

}  // namespace zindle::x11
