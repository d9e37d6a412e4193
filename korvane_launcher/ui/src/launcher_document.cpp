/*
 * Builds the launcher's native document and turns it back into HTML. The sheet and the mount
 * point's height go in before the first build, and the markup function writes that height into the
 * serialized mount tag, which would otherwise lack it.
 */
#include "korvane_launcher_ui/launcher_document.hpp"

#include <fmt/format.h>

#include <string>

#include "korvane_launcher_ui/app.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_dom/serialize.hpp"

namespace korvane_launcher_ui {

std::unique_ptr<corrin_native_dom::CorrinDocument> make_launcher_document(
    const korvane_launcher_core::SharedLauncher& launcher, vantor_dom::DocumentConfig config) {
    auto document = std::make_unique<corrin_native_dom::CorrinDocument>(make_launcher_runtime(launcher),
                                                                        std::move(config));
    {
        // The braces end the mutable borrow before initial_build works on the same document.
        auto guard = document->borrow_mut();
        guard->add_user_agent_stylesheet(std::string(launcher_stylesheet()));
        guard->mutate().set_style_property(document->main_node(), "height", mount_point_height);
    }
    document->initial_build();
    return document;
}

std::string launcher_markup(corrin_native_dom::CorrinDocument& document, vantor_dom::NodeId node) {
    const auto guard = document.borrow();
    std::string html = vantor_dom::outer_html(*guard, node);
    // The bridge writes the mount point with its id alone; the height is the node's own style.
    const std::string mount = "<main id=\"main\">";
    // When the tag is absent, as for a node below the mount point, the HTML is returned unchanged.
    if (const std::size_t at = html.find(mount); at != std::string::npos) {
        html.replace(at, mount.size(),
                     fmt::format("<main id=\"main\" style=\"height: {}\">", mount_point_height));
    }
    return html;
}

}  // namespace korvane_launcher_ui
