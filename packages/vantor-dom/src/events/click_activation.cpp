/*
 * Carries out the default effect of a click by climbing from the clicked node through its parents
 * until an element acts on the click or stops it, then sends a double click if the click count is
 * two. Links navigate, submit buttons hand over to form submission, and labels run the same climb
 * again from their control. Check boxes, radio buttons and file inputs are changed in the document
 * first, so the input event given to the sink reports the new state. The event driver shares the
 * file-setting step for selections that reach it as UI events.
 */
#include "vantor_dom/events/click_activation.hpp"

#include "support/utf8.hpp"
#include "vantor_dom/events/pointer_actions.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/forms/form_submission.hpp"

namespace vantor_dom {

namespace {

using dom_types::DomEvent;
using dom_types::DomEventData;
using dom_types::DomEventKind;
using dom_types::PointerEventData;

bool has_text_input(const Node& node) {
    const auto* element = node.element_data();
    return element && std::holds_alternative<TextInputSpecificData>(element->special_data);
}

// The elements a label can stand for.
bool is_labelable(const Node& node) {
    // An input without a type attribute counts as labelable; only the exact type "hidden" rules
    // one out.
    if (node.is_element_named("input")) {
        const auto* type = node.attr("type");
        return !type || *type != "hidden";
    }
    return node.is_element_named("button") || node.is_element_named("select") ||
           node.is_element_named("textarea") || node.is_element_named("meter") ||
           node.is_element_named("output") || node.is_element_named("progress");
}

void queue_input(const EventSink& sink, NodeId id, std::string value,
                 std::vector<dom_types::SelectedFile> files = {}) {
    sink(DomEvent::make(id, DomEventData::input({std::move(value), std::move(files)})));
}

void activate_checkbox(BaseDocument& document, NodeId id, const EventSink& sink) {
    auto* checkbox = std::get_if<CheckboxData>(&document.node(id).expect_element_data().special_data);
    bool checked = false;
    if (checkbox) {
        // The flip comes before the event is queued, so its value is the new state: a checked box
        // becomes unchecked and reports "false". An element that carries no CheckboxData reports
        // "false" too.
        checkbox->checked = !checkbox->checked;
        checked = checkbox->checked;
    }
    queue_input(sink, id, checked ? "true" : "false");
    dispatch_focus_change_events(document, FocusChange::set_to(id), sink);
}

void activate_radio(BaseDocument& document, NodeId id, const EventSink& sink) {
    auto& element = document.node(id).expect_element_data();
    if (const auto* name = element.attr("name")) {
        check_radio_in_group(document, *name, id);
    } else if (auto* radio = std::get_if<CheckboxData>(&element.special_data)) {
        // Without a name the radio button is a group of its own.
        radio->checked = true;
    }
    queue_input(sink, id, "true");
    dispatch_focus_change_events(document, FocusChange::set_to(id), sink);
}

void choose_files(BaseDocument& document, NodeId id, const EventSink& sink) {
    const auto& element = document.node(id).expect_element_data();
    bool multiple = element.has_attr("multiple");
    std::optional<dom_types::FileDialogFilter> filter;
    if (const auto* accept = element.attr("accept")) {
        filter = parse_accept_filter(*accept);
    }
    auto paths = document.shell_services().open_file_dialog(multiple, filter);
    if (paths.empty()) {
        return;
    }
    // This must run before the loop below, which moves the paths out of the vector. A cancelled
    // dialog has returned by now, which also meets this call's need for at least one path.
    std::string value = set_file_input_files(document, id, paths);
    std::vector<dom_types::SelectedFile> files;
    for (auto& path : paths) {
        files.push_back({std::move(path), std::nullopt});
    }
    queue_input(sink, id, std::move(value), std::move(files));
    document.shell_services().request_redraw();
}

void navigate(BaseDocument& document, const url::Url& url) {
    dom_types::NavigationRequest request{url, "text/plain"};
    request.source_document = document.id();
    document.navigation_provider().navigate_to(std::move(request));
}

// Declared ahead because the two functions call each other: a label found by run_click starts a
// second run_click from its control.
void activate_label_control(BaseDocument& document, NodeId control, const PointerEventData& click,
                            const EventSink& sink);

// Tells run_click whether it started from the user's click or from a label's control. Without it,
// a control nested in its own label could climb back to that label and activate itself without
// end.
enum class Origin : bool { Click, Label };

void run_click(BaseDocument& document, NodeId target, const PointerEventData& click, const EventSink& sink,
               Origin origin) {
    std::optional<NodeId> current = target;
    while (current) {
        const Node& node = document.node(*current);
        // Text and other non-element nodes can be hit but never act, so the climb passes through
        // them to the parent.
        if (!node.is_element()) {
            current = node.parent;
            continue;
        }
        // The check is repeated at each ancestor, so a click on a span inside a disabled button
        // stops at the button. A text input also ends the climb, which keeps a click in it from
        // triggering a label or link around it.
        if (node.attr("disabled") || has_text_input(node)) {
            break;
        }
        const std::string* type = node.attr("type");
        if (node.is_element_named("a")) {
            // A link whose href does not resolve still ends the climb, without navigating. An
            // anchor without href is treated like plain content, and its parent is tried next.
            if (const auto* href = node.attr("href")) {
                if (auto url = document.resolve_url(*href)) {
                    navigate(document, *url);
                }
                break;
            }
        } else if (node.is_element_named("label")) {
            // A label reached from the control a label activated stands for that control already.
            if (origin == Origin::Label) {
                break;
            }
            // A label with no control lets the climb go on, while one whose control cannot be
            // labelled ends it with no effect.
            if (auto control = labelled_control(document, node.id)) {
                const Node& c = document.node(*control);
                if (is_labelable(c) && !c.is_element_named("label")) {
                    activate_label_control(document, *control, click, sink);
                }
                break;
            }
        } else if (node.is_element_named("input") && type) {
            if (*type == "checkbox") {
                activate_checkbox(document, node.id, sink);
                break;
            }
            if (*type == "radio") {
                activate_radio(document, node.id, sink);
                break;
            }
            if (*type == "submit") {
                submit_button_activated(document, node.id, sink);
                break;
            }
            if (*type == "file") {
                choose_files(document, node.id, sink);
                break;
            }
        } else if (node.is_element_named("button")) {
            // Either test is enough to submit. Any other button does nothing here, and the climb
            // continues with its parent.
            if (node.expect_element_data().is_submit_button() || (type && *type == "submit")) {
                submit_button_activated(document, node.id, sink);
                break;
            }
        }
        current = node.parent;
    }
    // Reached however the climb ended, so a double click on a disabled element or plain text is
    // reported as well. It is aimed at the node the run started from, not at the ancestor that
    // acted.
    if (document.clicks.click_count == 2) {
        sink(DomEvent::make(target, DomEventData::pointer(DomEventKind::DoubleClick, click)));
    }
}

void activate_label_control(BaseDocument& document, NodeId control, const PointerEventData& click,
                            const EventSink& sink) {
    run_click(document, control, click_at_centre(document, control, click.modifiers), sink, Origin::Label);
}

}  // namespace

PointerEventData click_at_centre(const BaseDocument& document, NodeId id, dom_types::Modifiers modifiers) {
    const Node& c = document.node(id);
    // Half the laid-out size is the offset inside the node: a box 200 wide and 40 high asks for
    // the position of (100, 20).
    auto [x, y] = c.absolute_position(c.final_layout.size.width / 2, c.final_layout.size.height / 2);
    PointerEventData synthetic;
    synthetic.id = {dom_types::PointerKind::Mouse, 0};
    synthetic.is_primary = true;
    synthetic.page_x = synthetic.screen_x = synthetic.client_x = x;
    synthetic.page_y = synthetic.screen_y = synthetic.client_y = y;
    synthetic.modifiers = modifiers;
    return synthetic;
}

// Stores the paths in the input, updates its visible text and returns the first path as the
// input's value. The list must not be empty, since front() is read without a check, and the node
// must be an element.
std::string set_file_input_files(BaseDocument& document, NodeId id,
                                 const std::vector<std::filesystem::path>& paths) {
    Node& node = document.node(id);
    auto& element = node.expect_element_data();
    std::string value = support::utf8_with_replacement(paths.front().native());
    element.attrs.set(QualName::html("value"), value);
    element.special_data = FileInputData{paths};
    // One path such as /tmp/notes.txt shows as "notes.txt", while three paths show as "3 Files
    // Selected".
    std::string label = paths.size() == 1 ? support::utf8_with_replacement(paths.front().filename().native())
                                          : std::to_string(paths.size()) + " Files Selected";
    // Every file input holds a label element whose text names the choice.
    if (node.children.size() >= 2) {
        const Node& label_element = document.node(node.children[1]);
        if (!label_element.children.empty()) {
            if (auto* text = document.node(label_element.children.front()).text_data()) {
                text->content = std::move(label);
            }
        }
    }
    return value;
}

void handle_click(BaseDocument& document, NodeId target, const PointerEventData& click,
                  const EventSink& sink) {
    run_click(document, target, click, sink, Origin::Click);
}

dom_types::FileDialogFilter parse_accept_filter(std::string_view accept) {
    dom_types::FileDialogFilter filter{"Accepted files", {}};
    while (true) {
        auto comma = accept.find(',');
        // For ".png,.jpg" the first pass finds the comma at 4, stores ".png" and drops five
        // characters. The second finds no comma, and substr with npos then takes the whole rest,
        // ".jpg", before the loop ends.
        filter.extensions.emplace_back(accept.substr(0, comma));
        if (comma == std::string_view::npos) {
            break;
        }
        accept.remove_prefix(comma + 1);
    }
    return filter;
}

}  // namespace vantor_dom
