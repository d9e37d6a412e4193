/*
 * Turns a form into a navigation request. The controls the form owns are gathered in document
 * order, and the method, target and encoding are read from the submitting button first and the
 * form second. Method and URL scheme together decide whether the entries travel in the query or
 * the body, or whether nothing is sent. A button press and implicit submission from a field share
 * one path, which passes a submit event to the sink before sending. Ownership is read from the
 * document's form_owners map, so that map must be current before either is called.
 */
#include "vantor_dom/forms/form_submission.hpp"

#include <algorithm>
#include <array>

#include "url/form_urlencoded.hpp"
#include "url/percent_encoding.hpp"

namespace vantor_dom {

namespace {

// Folds only A to Z and compares other bytes exactly, so the result does not depend on the locale.
bool equals_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool attr_is(const Node& n, std::string_view name, std::string_view value) {
    const std::string* v = n.attr(name);
    return v && *v == value;
}

bool inside_datalist(const BaseDocument& document, const Node& n) {
    // The walk starts at the parent and ends at the node that has none, so the node itself is not
    // tested.
    for (std::optional<NodeId> up = n.parent; up; up = document.node(*up).parent) {
        if (document.node(*up).is_element_named("datalist")) {
            return true;
        }
    }
    return false;
}

bool is_checked(const ElementData& element) {
    const auto* checkbox = std::get_if<CheckboxData>(&element.special_data);
    return checkbox && checkbox->checked;
}

// The entries one candidate control contributes, appended to `out`.
void append_entries(const BaseDocument& document, const Node& n, NodeId submitter,
                    std::vector<dom_types::FormEntry>& out) {
    // The node must be an element, which build_form_entry_list makes sure of before calling.
    const ElementData& element = n.expect_element_data();
    if (inside_datalist(document, n) || element.has_attr("disabled")) {
        return;
    }
    bool is_input = element.name.local == "input";
    const std::string* type = element.attr("type");
    if (!is_input) {
        // Of the buttons, only the one that caused the submission adds its name and value.
        if ((element.name.local == "button" && n.id != submitter) || (type && *type == "image")) {
            return;
        }
    } else if (type) {
        if ((*type == "radio" || *type == "checkbox") && !is_checked(element)) {
            return;
        }
        if (*type == "image" || *type == "submit" || *type == "button") {
            return;
        }
    }
    // A control with a missing or empty name contributes nothing.
    const std::string* name = element.attr("name");
    if (!name || name->empty()) {
        return;
    }
    if (is_input && type) {
        if (*type == "file") {
            const auto* files = std::get_if<FileInputData>(&element.special_data);
            // A file input with no selection still sends one empty file entry under its name. With
            // several files, each becomes its own entry with the same name.
            if (!files || files->files.empty()) {
                out.push_back({*name, {dom_types::FormEntryEmptyFile{}}});
                return;
            }
            for (const auto& path : files->files) {
                out.push_back({*name, {dom_types::FormEntryFile{path}}});
            }
            return;
        }
        if (*type == "radio" || *type == "checkbox") {
            const std::string* value = element.attr("value");
            // A checked box or radio button without a value attribute submits "on".
            out.push_back({*name, dom_types::FormEntryValue::text(value ? *value : "on")});
            return;
        }
        // A hidden field with this name reports the encoding, whatever its value attribute says.
        if (*type == "hidden" && equals_ascii_ci(*name, "_charset_")) {
            out.push_back({*name, dom_types::FormEntryValue::text("UTF-8")});
            return;
        }
    }
    const auto* input = std::get_if<TextInputSpecificData>(&element.special_data);
    // The editor holds the current text, so it wins over the value attribute, and unfinished
    // input-method composition is left out. The attribute is the fallback for controls without an
    // editor; with neither, no entry is added.
    if (input && input->data && input->data->editor) {
        out.push_back(
            {*name, dom_types::FormEntryValue::text(input->data->editor->text_without_composition())});
    } else if (const std::string* value = element.attr("value")) {
        out.push_back({*name, dom_types::FormEntryValue::text(*value)});
    }
}

std::string urlencoded(const FormPairs& pairs) {
    return url::serialize_form_urlencoded(std::vector<url::FormPair>(pairs.begin(), pairs.end()));
}

void set_query(url::Url& target, std::string_view query) {
    // A leading "?" keeps an empty query as "?" rather than removing it.
    // Appended, not joined: GCC 12 at -O3 raises a false -Wrestrict on "?" + a temporary.
    std::string search = "?";
    search += query;
    target.set_search(search);
}

}  // namespace

// Unknown text gives Invalid rather than Get, which leaves the fallback to the caller; submit_form
// then uses Get.
FormMethod parse_form_method(std::string_view text) {
    if (equals_ascii_ci(text, "get")) {
        return FormMethod::Get;
    }
    if (equals_ascii_ci(text, "post")) {
        return FormMethod::Post;
    }
    if (equals_ascii_ci(text, "dialog")) {
        return FormMethod::Dialog;
    }
    return FormMethod::Invalid;
}

std::string_view form_encoding_keyword(FormEncoding encoding) {
    switch (encoding) {
        case FormEncoding::Multipart:
            return "multipart/form-data";
        case FormEncoding::TextPlain:
            return "text/plain";
        case FormEncoding::UrlEncoded:
            // Leaves the switch for the shared return below, which also ends the function for the
            // compiler.
            break;
    }
    return "application/x-www-form-urlencoded";
}

// Walks the whole document from node 0 with an explicit stack instead of recursion, so a deeply
// nested tree cannot exhaust the call stack. The full walk is needed because ownership comes from
// the map and not from nesting, so a control may sit outside the form's subtree.
std::vector<dom_types::FormEntry> build_form_entry_list(const BaseDocument& document, NodeId form,
                                                        NodeId submitter) {
    std::vector<dom_types::FormEntry> entries;
    std::vector<NodeId> stack;
    stack.reserve(32);
    stack.push_back(0);
    while (!stack.empty()) {
        const Node& n = document.node(stack.back());
        stack.pop_back();
        // Children are pushed in reverse so that the first one is popped first. This keeps the
        // entries in document order.
        stack.insert(stack.end(), n.children.rbegin(), n.children.rend());
        if (!n.is_element()) {
            continue;
        }
        auto owner = document.form_owners.find(n.id);
        if (owner != document.form_owners.end() && owner->second == form) {
            append_entries(document, n, submitter, entries);
        }
    }
    return entries;
}

// Turns each lone CR, lone LF and CR LF pair into one CR LF. "a\rb\r\nc\n" becomes
// "a\r\nb\r\nc\r\n".
std::string normalize_newlines_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            // Skips the LF of a pair that has already been written, which would otherwise produce
            // a second line break.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out += c;
        }
    }
    return out;
}

// Reduces every entry to a pair of strings, for the submit event and for the formats that carry
// only text. A POST over http does not pass through here and keeps its original entries.
FormPairs form_entry_pairs_normalized(std::vector<dom_types::FormEntry> entries) {
    FormPairs pairs;
    pairs.reserve(entries.size());
    for (const auto& entry : entries) {
        pairs.emplace_back(normalize_newlines_crlf(entry.name),
                           normalize_newlines_crlf(entry.value.as_str()));
    }
    return pairs;
}

std::string encode_text_plain(const FormPairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        out += name;
        out += '=';
        out += value;
        out += "\r\n";
    }
    return out;
}

// Looks up a setting that a submit button may override, such as formaction over action. Only a
// button element with an explicit type of "submit" can override. For implicit submission the
// submitter is the form itself, so the form's own attribute is used. The result points into the
// node's attributes and is null when neither has one.
const std::string* submission_attribute(const BaseDocument& document, NodeId form,
                                        std::string_view form_attribute, NodeId submitter,
                                        std::string_view override_attribute) {
    const Node* button = document.nodes().get(submitter);
    if (button && button->is_element_named("button") && attr_is(*button, "type", "submit")) {
        if (const std::string* value = button->attr(override_attribute)) {
            return value;
        }
    }
    return document.node(form).attr(form_attribute);
}

void submit_form(BaseDocument& document, NodeId form, NodeId submitter) {
    if (!document.node(form).is_element()) {
        return;
    }
    std::vector<dom_types::FormEntry> entries = build_form_entry_list(document, form, submitter);
    const std::string* method_text = submission_attribute(document, form, "method", submitter, "formmethod");
    FormMethod method = method_text ? parse_form_method(*method_text) : FormMethod::Get;
    if (method == FormMethod::Invalid) {
        method = FormMethod::Get;
    }
    const std::string* action = submission_attribute(document, form, "action", submitter, "formaction");
    // An action that does not resolve makes no request.
    std::optional<url::Url> target = document.resolve_url(action ? *action : std::string_view());
    if (!target) {
        return;
    }
    const std::string* enctype = submission_attribute(document, form, "enctype", submitter, "formenctype");
    // The comparison is exact, and a missing or unknown enctype falls back to URL encoding.
    FormEncoding encoding = !enctype                            ? FormEncoding::UrlEncoded
                            : *enctype == "multipart/form-data" ? FormEncoding::Multipart
                            : *enctype == "text/plain"          ? FormEncoding::TextPlain
                                                                : FormEncoding::UrlEncoded;
    const std::string scheme = target->scheme();
    bool http = scheme == "http" || scheme == "https";
    dom_types::RequestBody body = dom_types::RequestBodyEmpty{};
    dom_types::HttpMethod request_method = "GET";
    // The form's entries replace any query the action already had, so "?a=1" in the action is
    // lost. The chosen encoding plays no part in building the query.
    if (method == FormMethod::Get && (http || scheme == "data")) {
        set_query(*target, urlencoded(form_entry_pairs_normalized(std::move(entries))));
    } else if (method == FormMethod::Get && scheme == "mailto") {
        // Unlike the http case, the existing query of a mailto link is kept. With "subject=Hi" the
        // result is "subject=Hi&" followed by the entries.
        std::string query = target->query().value_or("");
        if (!query.empty()) {
            query += '&';
        }
        set_query(*target, query + urlencoded(form_entry_pairs_normalized(std::move(entries))));
    } else if (method == FormMethod::Post && http) {
        // The entries go into the body as they are, files included, and the encoding travels
        // beside them as a keyword in the request. Each branch moves entries at most once, so none
        // of them sees an emptied list.
        body = std::move(entries);
        request_method = "POST";
    } else if (method == FormMethod::Post && scheme == "mailto") {
        // A mailto target has nowhere to put a request body, so the encoded entries become a
        // "body" field in the query, after any fields already there.
        FormPairs pairs = form_entry_pairs_normalized(std::move(entries));
        std::string encoded = encoding == FormEncoding::TextPlain
                                  ? url::percent_encode(encode_text_plain(pairs), url::PercentEncodeSet::Path)
                                  : urlencoded(pairs);
        std::string query = target->query() ? *target->query() + "&" : std::string();
        set_query(*target, query + "body=" + encoded);
        request_method = "POST";
    } else {
        // The dialog method and all other combinations of method and scheme end here without
        // navigating.
        return;
    }
    // The target is moved from here on, so its scheme and query must have been read by now.
    dom_types::NavigationRequest request{std::move(*target), std::string(form_encoding_keyword(encoding))};
    request.source_document = document.id();
    document.navigation_provider().navigate_to(
        std::move(request).set_body(std::move(body)).set_method(std::move(request_method)));
}

// Counts the form's controls whose type attribute is one of the listed text-like kinds. The
// comparison is exact, and controls without a type attribute are not counted. The order of the map
// does not matter for a count.
std::size_t count_implicit_submission_blockers(const std::unordered_map<NodeId, NodeId>& form_owners,
                                               NodeId form, const NodeTable& nodes) {
    static constexpr std::array<std::string_view, 12> kBlockingTypes = {
        "text", "search", "url",  "tel",  "email",          "password",
        "date", "month",  "week", "time", "datetime-local", "number"};
    std::size_t count = 0;
    for (const auto& [control, owner] : form_owners) {
        if (owner != form) {
            continue;
        }
        const Node& n = nodes[control];
        const std::string* type = n.is_element() ? n.attr("type") : nullptr;
        if (type && std::find(kBlockingTypes.begin(), kBlockingTypes.end(), *type) != kBlockingTypes.end()) {
            ++count;
        }
    }
    return count;
}

namespace {

// The "submit" event is only queued: the request leaves first, so a listener cannot cancel it.
void announce_and_submit(BaseDocument& document, NodeId form, NodeId submitter, const EventSink& sink) {
    // The entries are collected once for the event and again inside submit_form, because the pairs
    // made here are moved into the event.
    FormPairs pairs = form_entry_pairs_normalized(build_form_entry_list(document, form, submitter));
    sink(dom_types::DomEvent::make(form, dom_types::DomEventData::submit({std::move(pairs)})));
    submit_form(document, form, submitter);
}

}  // namespace

void implicit_form_submission(BaseDocument& document, NodeId input, const EventSink& sink) {
    auto owner = document.form_owners.find(input);
    if (owner == document.form_owners.end()) {
        return;
    }
    NodeId form = owner->second;
    // One such field still lets the form submit, as in a single search box, but two or more stop
    // it.
    if (count_implicit_submission_blockers(document.form_owners, form, document.nodes()) > 1) {
        return;
    }
    // The form stands in as its own submitter, so no button adds an entry or overrides the form's
    // attributes.
    announce_and_submit(document, form, form, sink);
}

// A button that belongs to no form does nothing. Otherwise the button is passed on as the
// submitter, so its own name and value can be included.
void submit_button_activated(BaseDocument& document, NodeId button, const EventSink& sink) {
    auto owner = document.form_owners.find(button);
    if (owner != document.form_owners.end()) {
        announce_and_submit(document, owner->second, button, sink);
    }
}

}  // namespace vantor_dom
