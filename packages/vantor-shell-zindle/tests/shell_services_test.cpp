/*
 * Checks how cursor kinds map to window shapes, and how ZindleShellServices turns its calls into
 * window requests, clipboard access and a redraw flag. The tests that touch the window first call
 * reset_window, because the request channel and the memory clipboard are shared by the whole
 * process. They then act on a new services object and drain the channel to read the requests in
 * the order they were sent. The cursor mapping and redraw tests skip that reset.
 */
#include <gtest/gtest.h>

#include "test_window.hpp"
#include "vantor_shell_zindle/cursor_mapping.hpp"
#include "vantor_shell_zindle/zindle_shell_services.hpp"

namespace {

using dom_types::CursorKind;
using vantor_shell_zindle::RedrawFlag;
using vantor_shell_zindle::ZindleShellServices;
using zindle::CursorIcon;

TEST(CursorMapping, KindsTheWindowHasNoShapeForFallBackToTheNearestOrTheArrow) {
    struct Case {
        int kind;
        CursorIcon icon;
    };
    // Kinds are plain numbers, cast to CursorKind in the loop. Several may share a shape: 8 and 9
    // both give Text, 17 and 29 both give EWResize, and 11 and 255 end at the arrow.
    const Case cases[] = {
        {0, CursorIcon::Default},     {1, CursorIcon::Default},     {2, CursorIcon::Help},
        {3, CursorIcon::Pointer},     {4, CursorIcon::Wait},        {7, CursorIcon::Crosshair},
        {8, CursorIcon::Text},        {9, CursorIcon::Text},        {11, CursorIcon::Default},
        {12, CursorIcon::Move},       {13, CursorIcon::NotAllowed}, {16, CursorIcon::Default},
        {17, CursorIcon::EWResize},   {21, CursorIcon::NSResize},   {23, CursorIcon::NESWResize},
        {22, CursorIcon::NWSEResize}, {29, CursorIcon::EWResize},   {30, CursorIcon::NSResize},
        {31, CursorIcon::Move},       {33, CursorIcon::Default},    {34, CursorIcon::Default},
        {35, CursorIcon::Move},       {36, CursorIcon::Default},    {255, CursorIcon::Default},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vantor_shell_zindle::cursor_icon_for(static_cast<CursorKind>(c.kind)), c.icon)
            << "kind " << c.kind;
    }
}

TEST(ZindleShellServices, EveryCursorChangeAlsoShowsThePointer) {
    auto& requests = vantor_shell_zindle::testing::reset_window();
    ZindleShellServices services{RedrawFlag()};
    services.set_cursor(CursorKind::Pointer);
    services.set_cursor(CursorKind::Default);
    auto sent = vantor_shell_zindle::testing::drain(requests);
    // Two calls give four requests, a ShowMouse before each SetMouseCursor. The assertion stops
    // the test before sent is indexed past its end.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(std::get<zindle::request::ShowMouse>(sent[0]).shown);
    EXPECT_EQ(std::get<zindle::request::SetMouseCursor>(sent[1]).icon, CursorIcon::Pointer);
    EXPECT_TRUE(std::get<zindle::request::ShowMouse>(sent[2]).shown);
    EXPECT_EQ(std::get<zindle::request::SetMouseCursor>(sent[3]).icon, CursorIcon::Default);
}

TEST(ZindleShellServices, TitleIsKeptAndInputMethodRequestsAreForwarded) {
    auto& requests = vantor_shell_zindle::testing::reset_window();
    ZindleShellServices services{RedrawFlag()};
    services.set_window_title("Another title");
    services.set_ime_enabled(true);
    services.set_ime_cursor_area(1, 2, 3, 4);
    auto sent = vantor_shell_zindle::testing::drain(requests);
    // Three calls leave two requests, so the title sends nothing through the channel. std::get
    // throws on another request type, which makes the order part of the check.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::get<zindle::request::SetImeEnabled>(sent[0]).enabled);
    EXPECT_EQ(std::get<zindle::request::SetImeCursorArea>(sent[1]).width, 3.0f);
}

TEST(ZindleShellServices, ClipboardWithoutTextIsAnErrorAndTextComesBack) {
    vantor_shell_zindle::testing::reset_window();
    ZindleShellServices services{RedrawFlag()};
    // The reset left the clipboard without text, and that must come back as an error, not as an
    // empty string.
    EXPECT_FALSE(services.get_clipboard_text().has_value());
    ASSERT_TRUE(services.set_clipboard_text("copied \xC3\xA9").has_value());
    EXPECT_EQ(services.get_clipboard_text().value(), "copied \xC3\xA9");
}

TEST(ZindleShellServices, RedrawRequestsSetTheSharedFlagOnce) {
    RedrawFlag view_handle;
    ZindleShellServices services{view_handle};
    services.request_redraw();
    services.request_redraw();
    // take() clears the flag as it reads it, so two requests collapse into one true followed by
    // false.
    EXPECT_TRUE(view_handle.take());
    EXPECT_FALSE(view_handle.take());
    EXPECT_FALSE(services.poll_file_selection().has_value());
}

}  // namespace
