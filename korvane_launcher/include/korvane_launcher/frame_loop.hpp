// The launcher's main task, which the framework resumes once per frame: on its first run it starts
// the worker and builds the interface (component runtime, bridge document, document view); then,
// each frame until the game has started, it hands pending links to the launcher, feeds the
// window's input to the view, lets the document catch up and draws it.
#pragma once

#include <cstdint>
#include <memory>

#include "corrin_native_dom/corrin_document.hpp"
#include "grambly/task.hpp"
#include "korvane_launcher_core/config.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"
#include "vantor_dom/document.hpp"

namespace korvane_launcher {

grambly::Task launcher_main_loop(korvane_launcher_core::LauncherConfig config);

// The launcher's interface as a document, rendered once from the shared state: the component
// runtime with the launcher's root component over a bridge document with the launcher's fonts and
// style sheet.
std::unique_ptr<corrin_native_dom::CorrinDocument> make_launcher_document(
    const korvane_launcher_core::SharedLauncher& launcher);

// The launcher document's configuration: the system's fonts and the two embedded Outfit faces;
// everything else the document's defaults.
vantor_dom::DocumentConfig make_font_context();

// A window size as an unsigned value: negative and NaN give 0, values past the range the largest.
std::uint32_t saturate_to_u32(float value);

}  // namespace korvane_launcher
