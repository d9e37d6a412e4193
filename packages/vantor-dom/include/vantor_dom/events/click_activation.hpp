// The built-in behaviour of a click: links navigate, labels activate their control, checkboxes
// toggle, radio buttons check themselves, file inputs open the file dialog. The first activation
// up the ancestors applies; a second click of a series also brings "dblclick".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dom_types/shell_services.hpp"
#include "dom_types/ui_event.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

void handle_click(BaseDocument& document, NodeId target, const dom_types::PointerEventData& click,
                  const EventSink& sink);
// The payload of a click that no pointer made (a label's for its control, a key's): the main
// button of a mouse at the centre of the element's box, in document coordinates.
dom_types::PointerEventData click_at_centre(const BaseDocument& document, NodeId id,
                                            dom_types::Modifiers modifiers);
// Records the chosen files on a file input: its "value" (the first path), its file list and its
// label text (the file name, or how many were chosen). Returns the value text.
std::string set_file_input_files(BaseDocument& document, NodeId id,
                                 const std::vector<std::filesystem::path>& paths);
// The file dialog's filter from an "accept" attribute: its comma-separated pieces, untouched.
dom_types::FileDialogFilter parse_accept_filter(std::string_view accept);

}  // namespace vantor_dom
