// The window layer's services the framework calls, gathered in one record so that the framework's
// frame and input logic can run against a stand-in window in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace grambly {

struct WindowServices {
    std::function<std::pair<float, float>()> screen_size;
    std::function<float()> dpi_scale;
    std::function<void()> schedule_update;
    std::function<void(bool)> set_cursor_grab;
    std::function<void()> order_quit;
    std::function<void()> cancel_quit;
    std::function<bool()> blocking_event_loop;
    std::function<std::size_t()> dropped_file_count;
    std::function<std::optional<std::filesystem::path>(std::size_t)> dropped_file_path;
    std::function<std::optional<std::vector<std::uint8_t>>(std::size_t)> dropped_file_bytes;
    std::function<double()> now_seconds;
    // The clipboard the UI toolkit copies to and pastes from; absent in a window without one.
    std::function<std::optional<std::string>()> clipboard_get;
    std::function<void(std::string_view)> clipboard_set;

    // The real window layer's functions.
    static WindowServices window_layer();
};

}  // namespace grambly
