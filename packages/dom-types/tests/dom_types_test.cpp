/*
 * Checks event naming and flags, the do-nothing host services, and the request builders.
 * Table-driven cases run through the public functions, and the expected values are written out by
 * hand, so a changed row in the event table shows up here. The host interfaces are instantiated
 * directly, which works because none of their operations is pure virtual.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "dom_types/dom_event.hpp"
#include "dom_types/shell_services.hpp"

namespace dom_types {
namespace {

// Covers repeated prefixes, and the near misses that must fail: a capital letter, a trailing
// space, an empty name and a prefix with nothing after it.
TEST(DomEventKind, FromNameStripsEveryLeadingOnAndMatchesExactly) {
    struct Case {
        const char* name;
        std::optional<DomEventKind> kind;
    } cases[] = {
        {"click", DomEventKind::Click},
        {"onclick", DomEventKind::Click},
        {"ononclick", DomEventKind::Click},
        {"onsubmit", DomEventKind::Submit},
        {"dblclick", DomEventKind::DoubleClick},
        {"focusout", DomEventKind::FocusOut},
        {"Click", std::nullopt},
        {"on", std::nullopt},
        {"", std::nullopt},
        {"applekeybinding", std::nullopt},
        {"onapplekeybinding", std::nullopt},
        {"click ", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dom_event_kind_from_name(c.name), c.kind) << c.name;
    }
}

// Lookup returns the first matching row, so this also fails if two kinds share a name or if a name
// begins with "on".
TEST(DomEventKind, NamesRoundTripForEveryNamedKind) {
    for (std::size_t i = 0; i < kDomEventKindCount; ++i) {
        auto kind = static_cast<DomEventKind>(i);
        // This kind has a name but lookup refuses it, so it can't make the round trip.
        if (kind == DomEventKind::AppleKeyBinding) {
            continue;
        }
        EXPECT_EQ(dom_event_kind_from_name(dom_event_kind_name(kind)), kind);
    }
}

// The cases include all four combinations of the two flags; AppleKeyBinding supplies the rare one,
// cancelable without bubbling.
TEST(DomEvent, BubblesAndCancelableComeFromTheKind) {
    PointerEventData p;
    struct Case {
        DomEventData data;
        bool bubbles, cancelable;
        std::string_view name;
    } cases[] = {
        {DomEventData::pointer(DomEventKind::MouseEnter, p), false, false, "mouseenter"},
        {DomEventData::pointer(DomEventKind::DoubleClick, p), true, true, "dblclick"},
        {DomEventData::input({}), true, false, "input"},
        {DomEventData::apple_key_binding("moveRight:"), false, true, "applekeybinding"},
        {DomEventData::focus(DomEventKind::FocusIn), true, false, "focusin"},
        {DomEventData::focus(DomEventKind::Blur), false, false, "blur"},
        {DomEventData::scroll({}), false, false, "scroll"},
        {DomEventData::submit({}), true, true, "submit"},
    };
    for (auto& c : cases) {
        auto event = DomEvent::make(7, c.data);
        EXPECT_EQ(event.target, 7u);
        EXPECT_EQ(event.bubbles, c.bubbles) << c.name;
        EXPECT_EQ(event.cancelable, c.cancelable) << c.name;
        EXPECT_EQ(event.name(), c.name);
    }
}

// Failure takes a different form per operation: an error for the clipboard, an empty list for the
// dialog and no value for the poll.
TEST(ShellServices, DefaultsDoNothingAndReportFailure) {
    ShellServices services;
    services.request_redraw();
    services.set_window_title("ignored");
    EXPECT_FALSE(services.get_clipboard_text().has_value());
    EXPECT_FALSE(services.set_clipboard_text("x").has_value());
    EXPECT_TRUE(services.open_file_dialog(true, std::nullopt).empty());
    EXPECT_FALSE(services.poll_file_selection().has_value());
}

}  // namespace
}  // namespace dom_types

#include "dom_types/providers.hpp"

namespace dom_types {
namespace {

TEST(Requests, BuildersAndFormValues) {
    auto base = url::Url::parse("https://www.korvane.example/a");
    // Stops the test here on a failed parse, since `base` is dereferenced from now on.
    ASSERT_TRUE(base);
    auto fetch = FetchRequest::get(*base);
    EXPECT_EQ(fetch.method, "GET");
    EXPECT_TRUE(std::holds_alternative<RequestBodyEmpty>(fetch.body));
    // Only the URL and content type are given, so the method starts as "GET" until the setter
    // replaces it. Both setters need an rvalue and return the request by value, which lets them
    // chain on a temporary.
    auto nav = NavigationRequest{*base, "text/plain"}.set_method("POST").set_body(
        std::vector<FormEntry>{{"q", FormEntryValue::text("x")}});
    EXPECT_EQ(nav.method, "POST");
    EXPECT_EQ(std::get<std::vector<FormEntry>>(nav.body).at(0).value.as_str(), "x");
#ifdef _WIN32
    // Windows names are UTF-16; one with a lone surrogate has no UTF-8 form.
    EXPECT_EQ(FormEntryValue{FormEntryFile{std::filesystem::path(L"C:\\\xD800.txt")}}.as_str(), "");
#else
    // The byte 0xFF never occurs in UTF-8, so the path has no text and the result falls back to
    // empty.
    EXPECT_EQ(FormEntryValue{FormEntryFile{"/tmp/\xff.txt"}}.as_str(), "");
#endif
    EXPECT_EQ(FormEntryValue{FormEntryFile{"/tmp/a.txt"}}.as_str(), "/tmp/a.txt");
    // A missing file gives the same empty string as an unreadable name, so the text alone can't
    // tell them apart.
    EXPECT_EQ(FormEntryValue{FormEntryEmptyFile{}}.as_str(), "");
}

TEST(Providers, DefaultNetworkProviderNeverCallsTheHandler) {
    struct Handler : FetchHandler {
        // Points at a flag outside the handler, because the provider takes ownership and the
        // handler is gone by the time the flag is checked.
        bool* called;
        explicit Handler(bool* c) : called(c) {}
        void bytes(std::string, support::SharedBytes) override { *called = true; }
    };
    bool called = false;
    NetworkProvider provider;
    provider.fetch(1, FetchRequest::get(*url::Url::parse("https://x.example/")),
                   std::make_unique<Handler>(&called));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace dom_types
