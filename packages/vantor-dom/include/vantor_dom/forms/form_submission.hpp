// Submitting a form: its controls collected into an entry list, method, action and encoding taken
// from the form or the submitting button, and one navigation request handed to the document's
// navigation provider. Also implicit submission, by Enter in a single-line text input.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dom_types/requests.hpp"
#include "vantor_dom/document.hpp"

namespace vantor_dom {

enum class FormMethod : std::uint8_t { Get, Post, Dialog, Invalid };
enum class FormEncoding : std::uint8_t { UrlEncoded, Multipart, TextPlain };

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// "get", "post" and "dialog" in any ASCII case; anything else is Invalid.
FormMethod parse_form_method(std::string_view text);
// Also the request's content type.
std::string_view form_encoding_keyword(FormEncoding encoding);

// The form's controls in tree order, as the submitter sees them; newlines as they are.
std::vector<dom_types::FormEntry> build_form_entry_list(const BaseDocument& document, NodeId form,
                                                        NodeId submitter);
// Every CR LF, lone CR and lone LF becomes CR LF.
std::string normalize_newlines_crlf(std::string_view text);
FormPairs form_entry_pairs_normalized(std::vector<dom_types::FormEntry> entries);
// "name=value" and CR LF per pair, nothing escaped.
std::string encode_text_plain(const FormPairs& pairs);
// The submitting button's override attribute (a button of type "submit" carrying it), else the
// form's own attribute, else none.
const std::string* submission_attribute(const BaseDocument& document, NodeId form,
                                        std::string_view form_attribute, NodeId submitter,
                                        std::string_view override_attribute);

// One navigation request, or none for the dialog method and schemes a method cannot reach. A
// caller without a submitting button passes the form as submitter.
void submit_form(BaseDocument& document, NodeId form, NodeId submitter);

// The controls of `form` whose type is one of the text-like types Enter submits from.
std::size_t count_implicit_submission_blockers(const std::unordered_map<NodeId, NodeId>& form_owners,
                                               NodeId form, const NodeTable& nodes);
// Enter in a single-line input: submits its form when it has no other blocking field, with a
// "submit" event carrying the pairs first.
void implicit_form_submission(BaseDocument& document, NodeId input, const EventSink& sink);
// A click on a submit button: submits its form owner, if it has one, as implicit submission does.
void submit_button_activated(BaseDocument& document, NodeId button, const EventSink& sink);

}  // namespace vantor_dom
