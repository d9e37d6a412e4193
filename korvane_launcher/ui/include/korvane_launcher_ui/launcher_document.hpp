// The launcher's interface as the document its window shows.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "corrin_native_dom/corrin_document.hpp"
#include "korvane_launcher_core/shared_launcher.hpp"
#include "vantor_dom/document.hpp"

namespace korvane_launcher_ui {

// The height of the bridge's mount point, which would otherwise be as tall as its content, leaving
// the sheet's "height: 100%" rules below it nothing to resolve against. Pages that show the
// launcher's document elsewhere give their mount point the same height.
inline constexpr std::string_view mount_point_height = "100%";

// The component runtime with App over a bridge document made with `config`: the launcher's sheet
// after the built-in one, the mount point filling the viewport, rendered once from the shared state.
std::unique_ptr<corrin_native_dom::CorrinDocument> make_launcher_document(
    const korvane_launcher_core::SharedLauncher& launcher, vantor_dom::DocumentConfig config);

// The markup of `node` and its subtree for a page that shows the launcher's document in another
// engine: the mount point, when inside, carries its height as a style attribute.
std::string launcher_markup(corrin_native_dom::CorrinDocument& document, vantor_dom::NodeId node);

}  // namespace korvane_launcher_ui
