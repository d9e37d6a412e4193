// The launcher's window content: the App component, rendered from the shared launcher state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "corrin/runtime.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"

namespace korvane_launcher_ui {

using korvane_launcher_core::SharedLauncher;

// The root component. Every render reads the shared state afresh.
corrin::VNode App(corrin::Scope& scope);

// A runtime whose root component is App, with the shared launcher as its root context.
std::unique_ptr<corrin::Runtime> make_launcher_runtime(const SharedLauncher& launcher);

// Installs the launcher as the root scope's context (replacing an earlier one).
void provide_root_launcher(corrin::Runtime& runtime, const SharedLauncher& launcher);
// Hook slot: the launcher found through the scopes on the first render, the same one after.
SharedLauncher use_shared_launcher(corrin::Scope& scope);
// Hook slot: registers the schedule callback as the launcher's redraw notifier on the first render.
void use_redraw_notifier(corrin::Scope& scope, const SharedLauncher& launcher,
                         std::function<void()> schedule);

// "512 B", "1.0 KB", "3.4 MB".
std::string format_byte_size(std::uint64_t bytes);

// The launcher's style sheet, byte for byte.
std::string_view launcher_stylesheet();

}  // namespace korvane_launcher_ui
