// Messages a view's owner may send it between frames.
#pragma once

#include <cstdint>
#include <memory>

namespace vantor_shell_zindle {

struct ShellEvent {
    enum class Kind : std::uint8_t {
        Poll,     // poll the document
        Redraw,   // draw again
        Payload,  // something for the host; the view releases it unread
    };
    Kind kind = Kind::Poll;
    std::shared_ptr<const void> payload;
};

}  // namespace vantor_shell_zindle
