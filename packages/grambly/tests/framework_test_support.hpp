// A framework context over a recording back end and a stand-in window, installed on this thread.
#pragma once

#include <memory>
#include <vector>

#include "grambly/framework_context.hpp"
#include "recording_backend.hpp"

namespace grambly_test {

// The services capture this object's address, so it must stay in place and outlive any use of a
// context built from them.
struct FakeWindow {
    double clock = 1000.0;
    int order_quit_calls = 0;
    int schedule_update_calls = 0;
    int cancel_quit_calls = 0;
    float scale = 1.0f;
    std::pair<float, float> size{620, 330};

    // The closures read the fields when they are called, not when they are made: a test can change
    // `scale`, `size` or `clock` after the context is installed and the next query sees it.
    grambly::WindowServices services() {
        grambly::WindowServices s;
        s.screen_size = [this] { return size; };
        s.dpi_scale = [this] { return scale; };
        s.schedule_update = [this] { ++schedule_update_calls; };
        s.set_cursor_grab = [](bool) {};
        s.order_quit = [this] { ++order_quit_calls; };
        s.cancel_quit = [this] { ++cancel_quit_calls; };
        s.blocking_event_loop = [] { return false; };
        s.dropped_file_count = [] { return std::size_t{0}; };
        s.dropped_file_path = [](std::size_t) { return std::optional<std::filesystem::path>(); };
        s.dropped_file_bytes = [](std::size_t) { return std::optional<std::vector<std::uint8_t>>(); };
        s.now_seconds = [this] { return clock; };
        return s;
    }
};

// Installs a fresh context; the returned back end stays owned by the context.
inline RecordingBackend& install_test_context(FakeWindow& window, grambly::UpdateTrigger trigger = {}) {
    grambly::set_main_thread();
    auto backend = std::make_unique<RecordingBackend>();
    // Taken before the pointer is moved away. Moving a `unique_ptr` leaves the object at its
    // address, so the reference stays valid for as long as the context lives.
    RecordingBackend& recording = *backend;
    grambly::install_context(std::make_unique<grambly::FrameworkContext>(
        trigger, 10000, 5000, window.services(), std::move(backend)));
    // Drops whatever was recorded during set-up, so a test sees only the calls it caused itself.
    recording.calls.clear();
    return recording;
}

}  // namespace grambly_test
