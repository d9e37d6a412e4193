// Focus, pressed (active) and hover state of a document, mirrored into the element state bits
// that the style engine matches for :focus, :active and :hover. Each change records a restyle
// snapshot first, so that the next style recalculation can find the selectors it affects. Also
// the two questions clicks on form labels and radio buttons ask of the document.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dom_types/shell_services.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

// The node and its layout ancestors, topmost first; ends quietly at a vacant layout parent.
std::vector<NodeId> layout_ancestors_from_root(const BaseDocument& document, NodeId id);

// Sets or clears a state bit on every node of the chain, each after its restyle snapshot; the
// next restyle finds from the snapshots what the change reaches.
void set_state_along(BaseDocument& document, std::span<const NodeId> chain, std::uint64_t bit, bool on);

// What moved the focus, which decides whether the focused element matches :focus-visible (and so
// draws the user-agent sheet's focus ring): the keyboard always shows where the focus went; a
// pointer only for an element that takes typed text, its caret being the focus's only sign
// otherwise; a script as the focus it replaces did, and with no focus before it, as the keyboard.
enum class FocusOrigin : std::uint8_t { Keyboard, Pointer, Script };

// Gives the node focus, blurring the old focus; false when the node already had it. Any live
// node may be named: focusability is a question for Tab navigation only.
bool set_focus_to(BaseDocument& document, NodeId id, FocusOrigin origin = FocusOrigin::Script);
// A key pressed while the focus was set by a pointer: the focused element matches :focus-visible
// from now on. True when that changed it; the caller asks for the redraw.
bool show_focus_ring(BaseDocument& document);
// Blurs the focused node, if any. A focused node that has left the table is forgotten quietly.
void clear_focus(BaseDocument& document);
// The focused node, else the root element, else nothing.
std::optional<NodeId> focus_or_root_element(const BaseDocument& document);
bool focus_is_text_input(const BaseDocument& document);
// Focusable elements in tree order (tabindex decides focusability only, not the order).
std::vector<NodeId> focusable_nodes(const BaseDocument& document);
// Moves focus to the next (or previous) focusable element, wrapping around, as the keyboard does;
// the node now focused.
std::optional<NodeId> focus_next_node(BaseDocument& document, bool backwards);

// The state changes on one node; a text input also turns the input method on or off. The caller
// takes the node's restyle snapshot first, as set_focus_to does.
void focus_node(Node& node, dom_types::ShellServices& shell, bool visible = true);
void blur_node(Node& node, dom_types::ShellServices& shell);

// Moves hover to the node a hit test found (nothing: the pointer is over no node), changing the
// hover bit only on the parts of the old and new layout chains that differ. `text_hit` tells
// whether the hit fell on text. True when the hover node changed. The caller, who knows the
// cursor the new node asks for, then sets it and asks for a redraw.
bool set_hover_to_hit(BaseDocument& document, std::optional<NodeId> hit, bool text_hit);

// Marks the hovered node's layout chain active (clearing an older active chain first); false
// when nothing is hovered.
bool activate_hovered_node(BaseDocument& document);
// Clears the active chain; whether there was one.
bool clear_active(BaseDocument& document);
// Clears the hover chain and the pointer's last point, resets the cursor and asks for a redraw;
// whether there was a hover node.
bool clear_hover(BaseDocument& document);

// The hovered and the active node's layout chains as they stand, each node with its slot's
// generation, so that a box rebuilt into a reused slot counts as a change.
std::vector<std::pair<NodeId, std::uint32_t>> state_chains(const BaseDocument& document);
// Box construction may move the hovered or active node under other boxes, or drop a generated box
// that was hovered: the hover and active bits then move to the chains as they now stand. The nodes
// keep their roles (only a pointer event moves them), so no transition event is due. The nodes
// whose bits changed get their restyle snapshots and a redraw is asked for; true when any did.
bool follow_state_chains(BaseDocument& document);

// Every checkbox or radio input whose "name" is `group` becomes checked exactly when it is `chosen`.
// The group spans the whole document.
void check_radio_in_group(BaseDocument& document, const std::string& group, NodeId chosen);
// The input a label stands for: the one its "for" names by id, else the first input inside it.
std::optional<NodeId> labelled_control(const BaseDocument& document, NodeId label);

}  // namespace vantor_dom
