// The process-wide window state shared between the run loop, message handling and the window
// functions. It is installed once by the run loop's start-up and lives until the process ends.
//
// Every access goes through native_display(), which holds the state's lock for as long as the
// returned guard lives. The lock is not re-entrant, and nothing holds it while the EventHandler
// is called, so handler code may use every window function.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/channel.hpp"
#include "zindle/clipboard_handler.hpp"
#include "zindle/window_request.hpp"

namespace zindle {

struct NativeDisplayState {
    explicit NativeDisplayState(support::Sender<WindowRequest> sender) : request_sender(std::move(sender)) {}

    support::Sender<WindowRequest> request_sender;
    // Ends the run loop's wait for window messages, so that a request sent from another thread
    // is seen at once; empty where the loop never waits. Called with the state locked.
    std::function<void()> wake_run_loop;
    std::vector<std::filesystem::path> dropped_paths;         // in drop order; only grows
    std::vector<std::vector<std::uint8_t>> dropped_contents;  // parallel to dropped_paths
    std::vector<std::string> pending_links;
    std::unique_ptr<ClipboardHandler> clipboard;
    std::int32_t window_x = 0;  // outer top-left corner on the screen, as last measured
    std::int32_t window_y = 0;
    std::int32_t client_width = 0;
    std::int32_t client_height = 0;
    float dpi_scale = 1.0f;
    bool quit_requested = false;  // a close was asked for and not cancelled
    bool quit_ordered = false;    // the run loop is to end
    bool blocking_event_loop = false;
    bool keep_shown_frame = false;  // for the pass being drawn; cleared at its end
    bool shown_frame_lost = true;
};

// The locked state. Keep it only for one read or write.
class NativeDisplayGuard {
  public:
    NativeDisplayGuard(std::mutex& mutex, NativeDisplayState& state) : lock_(mutex), state_(&state) {}
    NativeDisplayState* operator->() const { return state_; }
    NativeDisplayState& operator*() const { return *state_; }

  private:
    std::unique_lock<std::mutex> lock_;
    NativeDisplayState* state_;
};

// Installs the state; a second installation stops the program.
void set_native_display(NativeDisplayState state);

// Locks the state; stops the program when it has not been installed yet.
NativeDisplayGuard native_display();

}  // namespace zindle
