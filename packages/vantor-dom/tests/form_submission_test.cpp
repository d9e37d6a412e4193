/*
 * Checks how a form's controls become name and value pairs, and when those pairs leave the page as
 * a navigation request. The tests build a small page around one form and put control state
 * straight into the nodes, without any layout. They then collect the entries, call submit_form, or
 * send an Enter key or a click. Results are read in two places: the submit events gathered by the
 * page's sink, and the requests recorded by its navigation provider. Both lists grow over a test,
 * so a second action needs a cleared queue or a count that allows for the first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "vantor_dom/events/click_activation.hpp"
#include "vantor_dom/events/keyboard.hpp"
#include "vantor_dom/focus.hpp"
#include "vantor_dom/forms/form_submission.hpp"

namespace vantor_dom {
namespace {

using Attrs = std::vector<Attribute>;
using Pairs = FormPairs;

Attribute attr(const char* name, const char* value) {
    return Attribute{QualName::plain(name), value};
}

// A page with one form, plus helpers that create controls together with their state. The sink
// captures this, so a copy of the object would still write to the queue of the original; tests use
// each page in place.
struct FormPage : testing::Page {
    NodeId form;
    std::vector<dom_types::DomEvent> queued;
    EventSink sink = [this](dom_types::DomEvent e) { queued.push_back(std::move(e)); };

    // The default action has both a query and a fragment, so a GET shows that the old query is
    // replaced and the fragment kept.
    explicit FormPage(Attrs form_attrs = {attr("action", "http://site.test/go?old=1#frag")}) {
        form = add(body, "form", std::move(form_attrs));
    }
    // The text goes into the editor and not into a value attribute, so the entries below prove
    // that the live text is read. A null type leaves the attribute off.
    NodeId text_input(NodeId parent, const char* name, const char* text, const char* type = "text") {
        Attrs attrs{attr("name", name)};
        if (type) {
            attrs.push_back(attr("type", type));
        }
        NodeId id = add(parent, "input", attrs);
        auto data = std::make_shared<TextInputData>(false);
        data->editor->set_text(text);
        // Set by hand, because these tests do not resolve the document and so build no boxes that
        // would create the state.
        doc.node(id).expect_element_data().special_data = TextInputSpecificData{data};
        return id;
    }
    // The checked state is given apart from the attributes: a box can count as checked without a
    // checked attribute, as after a user's click.
    NodeId checkbox(NodeId parent, Attrs attrs, bool checked) {
        NodeId id = add(parent, "input", std::move(attrs));
        doc.node(id).expect_element_data().special_data = CheckboxData{checked};
        return id;
    }
    // The submitter is the button that was used, or the form itself when there was none. The pairs
    // come out normalized, with CRLF line breaks and files as their paths.
    Pairs pairs(NodeId submitter) {
        return form_entry_pairs_normalized(build_form_entry_list(doc, form, submitter));
    }
    void enter(NodeId input) {
        set_focus_to(doc, input);
        // Events from an earlier key press must not count towards this one, as a test may press
        // Enter twice. The recorded requests are not cleared.
        queued.clear();
        dom_types::KeyEventData key;
        key.key = dom_types::Key::named("Enter");
        handle_key_down(doc, input, key, sink);
    }
    // Skips events of other kinds, such as those of the key or click itself, and checks that each
    // submit event is aimed at the form.
    std::vector<Pairs> submit_events() {
        std::vector<Pairs> out;
        for (auto& e : queued) {
            if (auto* data = e.data.get_if<dom_types::SubmitEventData>()) {
                EXPECT_EQ(e.target, form);
                out.push_back(data->entries);
            }
        }
        return out;
    }
};

TEST(FormEntries, WhichControlsCountAndWhatTheyGive) {
    FormPage page;
    NodeId f = page.form;
    // The single newline comes out as CRLF in the normalized pairs.
    page.text_input(f, "user", "ann\nlee");
    // A control with an empty name gives no pair.
    page.text_input(f, "", "no name");
    // No editor state is set here, so the text has to come from the value attribute.
    page.add(f, "input", {attr("name", "untyped"), attr("value", "v")});
    // The presence of disabled is what counts; the text "false" does not enable the control.
    page.add(f, "input", {attr("name", "gone"), attr("disabled", "false")});
    // A checked box without a value attribute gives "on"; the unchecked one after it gives
    // nothing.
    page.checkbox(f, {attr("type", "checkbox"), attr("name", "on1")}, true);
    page.checkbox(f, {attr("type", "checkbox"), attr("name", "off"), attr("value", "x")}, false);
    page.checkbox(f, {attr("type", "radio"), attr("name", "pick"), attr("value", "b")}, true);
    // A hidden input with this name reports the encoding, UTF-8, instead of its own value. The
    // name is recognised without regard to case and sent as it was written.
    page.add(f, "input", {attr("type", "hidden"), attr("name", "_CHARSET_"), attr("value", "latin1")});
    // A value that already has CRLF must not get a second carriage return.
    page.add(f, "input", {attr("type", "hidden"), attr("name", "token"), attr("value", "t\r\n")});
    NodeId files = page.add(f, "input", {attr("type", "file"), attr("name", "docs")});
    // Two chosen files give two pairs with the same name, in order; a file input with none chosen
    // gives one pair with an empty value.
    page.doc.node(files).expect_element_data().special_data =
        FileInputData{{"/home/u/a.txt", "/home/u/b.txt"}};
    page.add(f, "input", {attr("type", "file"), attr("name", "none")});
    NodeId submit_input =
        page.add(f, "input", {attr("type", "submit"), attr("name", "s"), attr("value", "1")});
    page.add(f, "input", {attr("type", "image"), attr("name", "img")});
    NodeId button = page.add(f, "button", {attr("type", "submit"), attr("name", "b"), attr("value", "go")});
    // A button that is not the submitter stays out of the list, even with a name and a value.
    page.add(f, "button", {attr("name", "other"), attr("value", "no")});
    // Controls inside a datalist are left out.
    NodeId list = page.add(f, "datalist");
    page.add(list, "input", {attr("name", "listed"), attr("value", "no")});
    page.add(f, "select", {attr("name", "sel"), attr("value", "s1")});
    page.add(f, "textarea", {attr("name", "area"), attr("type", "image")});
    // Its form attribute names no form on the page, so the control belongs to none and its pair
    // must not appear.
    NodeId outside =
        page.add(page.body, "input", {attr("name", "far"), attr("value", "x"), attr("form", "nope")});
    (void)outside;

    // Pairs follow the order of the controls in the tree, not their kind.
    const Pairs common = {{"user", "ann\r\nlee"},
                          {"untyped", "v"},
                          {"on1", "on"},
                          {"pick", "b"},
                          {"_CHARSET_", "UTF-8"},
                          {"token", "t\r\n"},
                          {"docs", "/home/u/a.txt"},
                          {"docs", "/home/u/b.txt"},
                          {"none", ""}};
    Pairs with_button = common;
    // The button stands before the select in the tree, so its pair comes before "sel" and not at
    // the end.
    with_button.emplace_back("b", "go");
    with_button.emplace_back("sel", "s1");
    Pairs without_button = common;
    without_button.emplace_back("sel", "s1");
    EXPECT_EQ(page.pairs(button), with_button);
    EXPECT_EQ(page.pairs(submit_input), without_button);
    EXPECT_EQ(page.pairs(page.form), without_button);

    // The list itself keeps newlines and files as they were collected.
    auto entries = build_form_entry_list(page.doc, page.form, page.form);
    EXPECT_EQ(entries[0].value.as_str(), "ann\nlee");
    // Counting from 0, entry 6 is the first of the two files and entry 8 is the file input with
    // nothing chosen.
    ASSERT_TRUE(std::holds_alternative<dom_types::FormEntryFile>(entries[6].value.value));
    EXPECT_TRUE(std::holds_alternative<dom_types::FormEntryEmptyFile>(entries[8].value.value));
}

TEST(FormEntries, CompositionIsLeftOut) {
    FormPage page;
    NodeId input = page.text_input(page.form, "q", "abc");
    auto& data =
        *std::get<TextInputSpecificData>(page.doc.node(input).expect_element_data().special_data).data;
    {
        // The font lock is held for this block alone and is released before the entries are built.
        auto fonts = page.doc.font_context().lock();
        data.set_preedit(*fonts, page.doc.layout_context(), "xy", std::nullopt);
    }
    // Makes sure the composition really is in the editor's text; otherwise the check below would
    // pass without proving anything.
    ASSERT_NE(data.editor->text(), "abc");
    EXPECT_EQ(page.pairs(page.form), (Pairs{{"q", "abc"}}));
}

TEST(FormText, NewlinesAndTextPlain) {
    // A lone CR, a lone LF and a CRLF each become one CRLF. LF followed by CR is two breaks, so
    // "\n\r" turns into two.
    EXPECT_EQ(normalize_newlines_crlf("a\rb\nc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
    EXPECT_EQ(encode_text_plain({}), "");
    // Nothing is escaped: the value "c=d" keeps its equals sign. Each line ends with CRLF, the
    // last one too, and an empty value still gets its "=".
    EXPECT_EQ(encode_text_plain({{"a b", "c=d"}, {"e", ""}}), "a b=c=d\r\ne=\r\n");
    EXPECT_EQ(parse_form_method("PoSt"), FormMethod::Post);
    EXPECT_EQ(parse_form_method("DIALOG"), FormMethod::Dialog);
    // Case is ignored but blanks are not trimmed, so " get" is no known method. The table below
    // shows an unknown method being sent as GET.
    EXPECT_EQ(parse_form_method(" get"), FormMethod::Invalid);
}

// Each submission as the navigation provider receives it.
TEST(FormSubmission, MethodsSchemesAndEncodings) {
    struct Case {
        Attrs form;
        Attrs button;  // a submitter when not empty
        // Empty when the submission must not navigate at all.
        std::optional<std::string> url;
        std::string method;
        std::string content_type;
        // True when the request carries the entry list itself. For a GET or a mailto address the
        // data is in the URL instead.
        bool entries_as_body = false;
    };
    const std::string kUrlEncoded = "application/x-www-form-urlencoded";
    // The page has two entries, "a b" with "x&y" and "n" with two lines. Encoded for a URL, the
    // blank becomes +, the ampersand %26 and the newline %0D%0A. A GET over http replaces the
    // action's query, while mailto appends to it. A POST over http leaves the URL alone, and one
    // to mailto puts the text in a body parameter. The dialog method, a POST to a data URL and the
    // ftp scheme give no request.
    const Case cases[] = {
        {{attr("action", "http://site.test/go?old=1#frag")},
         {},
         "http://site.test/go?a+b=x%26y&n=l1%0D%0Al2#frag",
         "GET",
         kUrlEncoded},
        {{attr("action", "http://site.test/go"), attr("method", "nonsense")},
         {},
         "http://site.test/go?a+b=x%26y&n=l1%0D%0Al2",
         "GET",
         kUrlEncoded},
        {{attr("action", "data:text/plain,hi")},
         {},
         "data:text/plain,hi?a+b=x%26y&n=l1%0D%0Al2",
         "GET",
         kUrlEncoded},
        {{attr("action", "https://site.test/p"), attr("method", "post"),
          attr("enctype", "multipart/form-data")},
         {},
         "https://site.test/p",
         "POST",
         "multipart/form-data",
         true},
        {{attr("action", "http://site.test/p"), attr("method", "post"), attr("enctype", "Text/Plain")},
         {},
         "http://site.test/p",
         "POST",
         kUrlEncoded,
         true},
        {{attr("action", "mailto:a@site.test?subject=hi")},
         {},
         "mailto:a@site.test?subject=hi&a+b=x%26y&n=l1%0D%0Al2",
         "GET",
         kUrlEncoded},
        {{attr("action", "mailto:a@site.test"), attr("method", "post"), attr("enctype", "text/plain")},
         {},
         "mailto:a@site.test?body=a%20b=x&y%0D%0An=l1%0D%0Al2%0D%0A",
         "POST",
         "text/plain"},
        {{attr("action", "mailto:a@site.test?subject=hi"), attr("method", "post"),
          attr("enctype", "text/plain")},
         {},
         "mailto:a@site.test?subject=hi&body=a%20b=x&y%0D%0An=l1%0D%0Al2%0D%0A",
         "POST",
         "text/plain"},
        {{attr("action", "mailto:a@site.test?"), attr("method", "post")},
         {},
         "mailto:a@site.test?&body=a+b=x%26y&n=l1%0D%0Al2",
         "POST",
         kUrlEncoded},
        {{attr("action", "http://site.test/p"), attr("method", "DIALOG")}, {}, std::nullopt, "", ""},
        {{attr("action", "data:text/plain,hi"), attr("method", "post")}, {}, std::nullopt, "", ""},
        {{attr("action", "ftp://site.test/x")}, {}, std::nullopt, "", ""},
        // A submit button's overrides win over the form's attributes.
        {{attr("action", "http://site.test/get"), attr("method", "get")},
         {attr("type", "submit"), attr("formmethod", "post"), attr("formaction", "http://site.test/post")},
         "http://site.test/post",
         "POST",
         kUrlEncoded,
         true},
        {{attr("action", "http://site.test/get"), attr("method", "get")},
         {attr("formmethod", "post")},  // no type: no override
         "http://site.test/get?a+b=x%26y&n=l1%0D%0Al2",
         "GET",
         kUrlEncoded},
    };
    for (const Case& c : cases) {
        FormPage page(c.form);
        page.text_input(page.form, "a b", "x&y");
        page.add(page.form, "input", {attr("name", "n"), attr("value", "l1\nl2")});
        // Without a button the form stands as its own submitter, so no overrides apply.
        NodeId submitter = page.form;
        if (!c.button.empty()) {
            // The buttons in the table have no name, so they add no pair and the body keeps two
            // entries.
            submitter = page.add(page.form, "button", c.button);
        }
        submit_form(page.doc, page.form, submitter);
        if (!c.url) {
            // The streamed text is evaluated only when the check fails, which means there is a
            // request, so front() is not called on an empty list.
            EXPECT_TRUE(page.navigation->requests.empty()) << page.navigation->requests.front().url.href();
            continue;
        }
        // Stops the test on a wrong count, since front() needs at least one request.
        ASSERT_EQ(page.navigation->requests.size(), 1u) << *c.url;
        const auto& request = page.navigation->requests.front();
        EXPECT_EQ(request.url.href(), *c.url);
        EXPECT_EQ(request.method, c.method) << *c.url;
        EXPECT_EQ(request.content_type, c.content_type) << *c.url;
        EXPECT_EQ(request.source_document, page.doc.id());
        const auto* entries = std::get_if<std::vector<dom_types::FormEntry>>(&request.body);
        EXPECT_EQ(entries != nullptr, c.entries_as_body) << *c.url;
        if (entries) {
            ASSERT_EQ(entries->size(), 2u);
            // Line breaks become CRLF when the pairs are written out as text; the entry list in
            // the body keeps them as collected.
            EXPECT_EQ((*entries)[1].value.as_str(), "l1\nl2");  // unnormalised
        }
    }
}

TEST(FormSubmission, EmptyFormsStillNavigate) {
    FormPage get_page({attr("action", "http://site.test/go")});
    submit_form(get_page.doc, get_page.form, get_page.form);
    ASSERT_EQ(get_page.navigation->requests.size(), 1u);
    // The query is set to an empty string, not removed, so the question mark stays.
    EXPECT_EQ(get_page.navigation->requests[0].url.href(), "http://site.test/go?");
    FormPage post_page({attr("action", "http://site.test/go"), attr("method", "post")});
    submit_form(post_page.doc, post_page.form, post_page.form);
    ASSERT_EQ(post_page.navigation->requests.size(), 1u);
    const auto* entries =
        std::get_if<std::vector<dom_types::FormEntry>>(&post_page.navigation->requests[0].body);
    // The body has to be an entry list with nothing in it, which is different from a body of
    // another kind.
    ASSERT_NE(entries, nullptr);
    EXPECT_TRUE(entries->empty());
}

TEST(ImplicitSubmission, EnterSubmitsAFormWithOneTextField) {
    FormPage page;
    NodeId field = page.text_input(page.form, "q", "find me");
    // This box has no checked state, so it also adds no pair to the event below.
    page.add(page.form, "input", {attr("type", "checkbox"), attr("name", "c")});  // no blocker
    page.add(page.form, "input", {attr("name", "untyped"), attr("value", "u")});  // no type: no blocker
    page.enter(field);
    EXPECT_EQ(page.submit_events(), (std::vector<Pairs>{{{"q", "find me"}, {"untyped", "u"}}}));
    ASSERT_EQ(page.navigation->requests.size(), 1u);
    // The default action's old=1 is gone, the pairs have taken its place and the fragment is kept.
    EXPECT_EQ(page.navigation->requests[0].url.href(), "http://site.test/go?q=find+me&untyped=u#frag");
}

TEST(ImplicitSubmission, TwoTextFieldsBlockAndAnInputWithoutFormDoesNothing) {
    FormPage page;
    NodeId first = page.text_input(page.form, "a", "1");
    // An email field counts as a text field here, so the form has two and no submit button, and
    // Enter does nothing.
    page.text_input(page.form, "b", "2", "email");
    page.enter(first);
    EXPECT_TRUE(page.submit_events().empty());
    EXPECT_TRUE(page.navigation->requests.empty());

    // The field sits in the body and has no form attribute, so there is no form to submit.
    NodeId loose = page.text_input(page.body, "c", "3");
    page.enter(loose);
    EXPECT_TRUE(page.submit_events().empty());
    EXPECT_TRUE(page.navigation->requests.empty());
}

// A removed sibling no longer counts, and is no vacant entry to stumble on.
TEST(ImplicitSubmission, EnterAfterASiblingWasRemoved) {
    FormPage page;
    NodeId keep = page.text_input(page.form, "a", "1");
    NodeId drop = page.text_input(page.form, "b", "2");
    // With both fields present Enter would be blocked, as in the test above, so a submission
    // proves that the removed one is no longer counted.
    page.remove(drop);
    page.enter(keep);
    EXPECT_EQ(page.submit_events(), (std::vector<Pairs>{{{"a", "1"}}}));
    EXPECT_EQ(page.navigation->requests.size(), 1u);
}

// Which clicked elements submit, as the request reaches the provider during the click.
TEST(ClickSubmission, SubmitButtonsAndTheirLookAlikes) {
    struct Case {
        const char* element;
        Attrs attrs;
        bool submits;
    };
    // A button without a type submits unless it has command or commandfor; an explicit submit type
    // wins over those. An input submits when its type is exactly "submit", so a capital letter, a
    // missing type or the disabled attribute prevents it.
    const Case cases[] = {
        {"button", {}, true},
        {"button", {attr("type", "submit")}, true},
        {"button", {attr("type", "button")}, false},
        {"button", {attr("type", "reset")}, false},
        {"button", {attr("commandfor", "x")}, false},
        {"button", {attr("command", "toggle-popover")}, false},
        {"button", {attr("type", "submit"), attr("commandfor", "x")}, true},
        {"input", {attr("type", "submit")}, true},
        {"input", {attr("type", "Submit")}, false},
        {"input", {attr("type", "submit"), attr("disabled", "")}, false},
        {"input", {}, false},
    };
    for (const Case& c : cases) {
        FormPage page;
        page.text_input(page.form, "q", "x y");
        NodeId target = page.add(page.form, c.element, c.attrs);
        // Set by hand, since handle_click is called directly, with no pointer events before it.
        page.doc.clicks.click_count = 1;
        handle_click(page.doc, target, {}, page.sink);
        // Labels a failure with the element and its number of attributes.
        std::string what = std::string(c.element) + " #" + std::to_string(c.attrs.size());
        if (!c.submits) {
            // Both lists are checked, as neither an event without a request nor a request without
            // an event would be right.
            EXPECT_TRUE(page.submit_events().empty()) << what;
            EXPECT_TRUE(page.navigation->requests.empty()) << what;
            continue;
        }
        EXPECT_EQ(page.submit_events(), (std::vector<Pairs>{{{"q", "x y"}}})) << what;
        ASSERT_EQ(page.navigation->requests.size(), 1u) << what;
        EXPECT_EQ(page.navigation->requests[0].url.href(), "http://site.test/go?q=x+y#frag");
    }
}

TEST(ClickSubmission, FromInsideTheButtonWithItsOverridesAndNeverWithoutAForm) {
    FormPage page({attr("action", "http://site.test/get")});
    NodeId button = page.add(
        page.form, "button",
        {attr("formmethod", "post"), attr("type", "submit"), attr("name", "go"), attr("value", "now")});
    // The link has no href, so it must not take the click for itself.
    NodeId bare_link = page.add(button, "a");
    NodeId text = page.add_text(bare_link, "Send");
    // The click lands on the text node and has to find its way up through the link to the button.
    handle_click(page.doc, text, {}, page.sink);
    // The button is the submitter, so its own name and value make up the only pair.
    EXPECT_EQ(page.submit_events(), (std::vector<Pairs>{{{"go", "now"}}}));
    ASSERT_EQ(page.navigation->requests.size(), 1u);
    // The form has no method and would send a GET; the POST comes from the button's formmethod.
    EXPECT_EQ(page.navigation->requests[0].method, "POST");

    // A button outside any form submits nothing, and its click leaves no event in the queue
    // either.
    NodeId loose = page.add(page.body, "button");
    page.queued.clear();
    handle_click(page.doc, loose, {}, page.sink);
    EXPECT_TRUE(page.queued.empty());
    // Still the one request from the first click, since the recorded requests are not cleared in
    // between.
    EXPECT_EQ(page.navigation->requests.size(), 1u);
}

}  // namespace
}  // namespace vantor_dom
