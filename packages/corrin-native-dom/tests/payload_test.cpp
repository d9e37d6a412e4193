/*
 * Checks how host event records and files are presented to listeners. Records go into a std::any,
 * the converter turns each into the view for the requested kind, and the tests compare the view's
 * values with the fields that were set. Unsupported kinds and mismatched payloads are expected to
 * end the process. File objects are tested both with contents held in memory and with paths read
 * from disk, including missing, undecodable and unreadable ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#endif

#include "corrin_native_dom/native_events.hpp"
#include "corrin_native_dom/native_file_data.hpp"
#include "support/path_text.hpp"

namespace corrin_native_dom {
namespace {

using corrin::MouseButton;
using corrin::MouseButtons;

// The standard library sets whole seconds on Windows; the system's own call keeps the milliseconds.
void set_last_write_time(const std::filesystem::path& path,
                         std::chrono::sys_time<std::chrono::milliseconds> at) {
#ifdef _WIN32
    // FILETIME counts units of 100 ns from 1601, so one millisecond is 10'000 units, and the
    // constant moves the start from 1970 back to 1601.
    const auto ticks =
        static_cast<std::uint64_t>(at.time_since_epoch().count()) * 10'000 + 116'444'736'000'000'000;
    // The structure takes the low 32 bits first, then the high ones.
    const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE file = ::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The null pointers leave the creation and access times as they are. EXPECT rather than ASSERT
    // lets the handle be closed even when the call fails.
    EXPECT_TRUE(::SetFileTime(file, nullptr, nullptr, &written));
    ::CloseHandle(file);
#else
    std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(at));
#endif
}

TEST(NativeEventConverter, MouseAndPointerViewsOfAPointerRecord) {
    NativeEventConverter converter;
    dom_types::PointerEventData record;
    // Every coordinate differs from the others, so a view that mixes up two fields cannot pass.
    record.page_x = 10;
    record.page_y = 20;
    record.client_x = 11;
    record.client_y = 21;
    record.screen_x = 110;
    record.screen_y = 120;
    record.modifiers.bits = dom_types::Modifiers::kShift;
    record.pressure = 0.25;
    record.tilt_x = -5;
    record.twist = 300;
    record.button = 2;
    // Bits 1 and 4, that is primary and auxiliary. This is a set of held buttons, unlike the
    // single index in button, where 2 means secondary.
    record.buttons = 0x05;
    std::any native = record;

    auto mouse = converter.convert_mouse_data(native);
    // The third pair is fed by none of the fields set above and stays zero.
    EXPECT_EQ(mouse->coordinates(), (corrin::Coordinates{{110, 120}, {11, 21}, {0, 0}, {10, 20}}));
    EXPECT_EQ(mouse->modifiers().bits, corrin::Modifiers::kShift);
    EXPECT_EQ(mouse->trigger_button(), MouseButton::Secondary);
    EXPECT_EQ(mouse->held_buttons().bits, MouseButtons::kPrimary | MouseButtons::kAuxiliary);
    // The host's record stays reachable behind the view.
    ASSERT_NE(dynamic_cast<const NativeMouseData*>(mouse.get()), nullptr);

    auto pointer = converter.convert_pointer_data(native);
    // A record whose id was not set counts as a mouse, with pointer id 0 and a contact size of 1
    // by 1.
    EXPECT_EQ(pointer->pointer_id(), 0);
    EXPECT_EQ(pointer->pointer_type(), "mouse");
    EXPECT_EQ(pointer->width(), 1.0);
    EXPECT_EQ(pointer->height(), 1.0);
    EXPECT_EQ(pointer->pressure(), 0.25f);
    EXPECT_EQ(pointer->tilt_x(), -5);
    EXPECT_EQ(pointer->twist(), 300);
    EXPECT_EQ(pointer->page_coordinates(), (corrin::Point{10, 20}));

    // The touch id is wider than 32 bits, and the view keeps the low part: 0x1'0000'0007 becomes
    // 7.
    record.id = {dom_types::PointerKind::Touch, 0x1'0000'0007ull};
    auto touch = converter.convert_pointer_data(std::any(record));
    EXPECT_EQ(touch->pointer_id(), 7);
    EXPECT_EQ(touch->pointer_type(), "touch");
    record.id = {dom_types::PointerKind::Pen, 9};
    EXPECT_EQ(converter.convert_pointer_data(std::any(record))->pointer_type(), "pen");
    // A pen's own number is not passed on: 9 is reported as 0, as for the mouse.
    EXPECT_EQ(converter.convert_pointer_data(std::any(record))->pointer_id(), 0);
}

TEST(NativeEventConverter, ButtonTables) {
    struct Trigger {
        std::uint8_t dom;
        MouseButton button;
    };
    // The index order differs from the bit order: index 1 is auxiliary and 2 secondary, while in
    // the held set bit 2 is secondary and bit 4 auxiliary. An index past the table, such as 9,
    // maps to Unknown.
    for (auto [dom, button] : {Trigger{0, MouseButton::Primary}, Trigger{1, MouseButton::Auxiliary},
                               Trigger{2, MouseButton::Secondary}, Trigger{3, MouseButton::Fourth},
                               Trigger{4, MouseButton::Fifth}, Trigger{9, MouseButton::Unknown}}) {
        EXPECT_EQ(trigger_button_of(dom), button) << int(dom);
    }
    struct Held {
        std::uint8_t dom;
        std::uint8_t bits;
    };
    // The five low bits pass through unchanged. Higher ones fold into the single bit 0x20, so 0x40
    // gives 0x20 and 0x41 gives 0x21.
    for (auto [dom, bits] : {Held{0, 0}, Held{0x05, 0x05}, Held{0x1f, 0x1f}, Held{0x20, 0x20},
                             Held{0x40, 0x20}, Held{0x41, 0x21}}) {
        EXPECT_EQ(held_buttons_of(dom).bits, bits) << int(dom);
    }
}

TEST(NativeEventConverter, WheelKeyboardScrollFocusAndFormViews) {
    NativeEventConverter converter;
    dom_types::WheelEventData wheel;
    wheel.delta_x = 1.5;
    wheel.delta_y = -40;
    wheel.buttons = 0x02;
    auto w = converter.convert_wheel_data(std::any(wheel));
    // Pixels is the unit when the record names none.
    EXPECT_EQ(w->delta(), (corrin::WheelDelta{corrin::WheelUnit::Pixels, 1.5, -40, 0}));
    // A wheel event is not caused by a button, so there is no trigger even though one is held.
    EXPECT_EQ(w->trigger_button(), std::nullopt);
    EXPECT_EQ(w->held_buttons().bits, MouseButtons::kSecondary);
    wheel.delta_unit = dom_types::WheelDeltaUnit::Lines;
    EXPECT_EQ(converter.convert_wheel_data(std::any(wheel))->delta().unit, corrin::WheelUnit::Lines);

    dom_types::KeyEventData key;
    key.key = dom_types::Key::character("a");
    key.code = "KeyA";
    key.location = 3;
    key.repeat = true;
    key.modifiers.bits = dom_types::Modifiers::kControl;
    auto k = converter.convert_keyboard_data(std::any(key));
    EXPECT_EQ(k->key(), (corrin::KeyValue{corrin::KeyValue::Kind::Character, "a"}));
    EXPECT_EQ(k->code(), "KeyA");
    EXPECT_EQ(k->location(), 3);
    EXPECT_TRUE(k->is_auto_repeating());
    EXPECT_FALSE(k->is_composing());
    EXPECT_TRUE(k->modifiers().has(corrin::Modifiers::kControl));
    // Named keys and typed characters are told apart by kind, so "Enter" as a key is not the text
    // "Enter".
    key.key = dom_types::Key::named("Enter");
    EXPECT_EQ(converter.convert_keyboard_data(std::any(key))->key().kind, corrin::KeyValue::Kind::Named);

    // The fields run top, left, scroll width and height, client width and height; the six distinct
    // numbers pin that order.
    auto s = converter.convert_scroll_data(std::any(dom_types::ScrollEventData{4.5, 2, 300, 400, 50, 60}));
    EXPECT_EQ(s->scroll_top(), 4.5);
    EXPECT_EQ(s->scroll_left(), 2);
    EXPECT_EQ(s->scroll_width(), 300);
    EXPECT_EQ(s->scroll_height(), 400);
    EXPECT_EQ(s->client_width(), 50);
    EXPECT_EQ(s->client_height(), 60);

    EXPECT_NE(converter.convert_focus_data(std::any(42)), nullptr);  // whatever it was given

    // An input event carries just a value, while the submission below carries named values and
    // files.
    NativeFormData input("typed", {}, {});
    auto f = converter.convert_form_data(std::any(input));
    EXPECT_EQ(f->value(), "typed");
    EXPECT_TRUE(f->values().empty());
    EXPECT_TRUE(f->files().empty());
    EXPECT_TRUE(f->valid());
    // The path does not exist, so the size of 3 must come from the bytes supplied with it.
    NativeFormData submit({}, {{"user", "ana"}}, {{"/nowhere/a.txt", support::SharedBytes::copy_of("abc")}});
    auto g = converter.convert_form_data(std::any(submit));
    EXPECT_EQ(g->values(), (std::vector<std::pair<std::string, std::string>>{{"user", "ana"}}));
    ASSERT_EQ(g->files().size(), 1u);
    EXPECT_EQ(g->files()[0]->size(), 3u);
}

// EXPECT_DEATH runs its statement in a child process and matches the text against stderr as a
// regular expression. googletest runs suites whose names end in DeathTest ahead of the others.
TEST(NativeEventConverterDeathTest, UnsupportedKindsAndWrongPayloadsStop) {
    NativeEventConverter converter;
    std::any pointer = dom_types::PointerEventData{};
    EXPECT_DEATH(
        converter.convert_animation_data(pointer),
        "not implemented: todo: convert_animation_data in corrin-native. requires support in vantor");
    EXPECT_DEATH(converter.convert_visible_data(pointer),
                 "not implemented: todo: convert_visible_data in corrin-native. requires support in vantor");
    EXPECT_DEATH(converter.convert_keyboard_data(pointer), "not the data the listener asked for");
    EXPECT_DEATH(converter.convert_form_data(pointer), "not the data the listener asked for");
}

TEST(NativeFileData, NamesAndContentTypes) {
    struct Case {
        const char* path;
        const char* name;
        const char* type;
    };
    // The type depends on the last extension alone, without regard to case: "archive.tar.gz" is
    // looked up by gz and falls back to the generic type, as do names with no extension. A bare
    // root has an empty name.
    for (auto [path, name, type] : {
             Case{"/tmp/Holiday.JPG", "Holiday.JPG", "image/jpeg"},
             Case{"/tmp/archive.tar.gz", "archive.tar.gz", "application/octet-stream"},
             Case{"/tmp/README", "README", "application/octet-stream"},
             Case{"notes.TxT", "notes.TxT", "text/plain"},
             Case{"a.svg", "a.svg", "image/svg+xml"},
             Case{"data.json", "data.json", "application/json"},
             Case{"/", "", "application/octet-stream"},
         }) {
        NativeFileData file(path, std::nullopt);
        EXPECT_EQ(file.name(), name) << path;
        EXPECT_EQ(file.content_type(), type) << path;
    }
    // A name that does not decode: on Windows a lone surrogate, elsewhere a byte that is not UTF-8.
#ifdef _WIN32
    NativeFileData bad(std::filesystem::path(L"C:\\tmp\\bad\xD800.png"), std::nullopt);
#else
    NativeFileData bad("/tmp/bad\xff.png", std::nullopt);
#endif
    // The undecodable unit becomes U+FFFD, whose UTF-8 form is EF BF BD. The extension is still
    // recognised, so the type is unaffected.
    EXPECT_EQ(bad.name(), "bad\xEF\xBF\xBD.png");
    EXPECT_EQ(bad.content_type(), "image/png");
}

TEST(NativeFileData, SharedContentsAndFilesOnDisk) {
    // With contents supplied, size and text come from memory. No file stands behind the path, so
    // the modification time is 0.
    NativeFileData shared("/nowhere/at/all.bin", support::SharedBytes::copy_of("twelve bytes"));
    EXPECT_EQ(shared.size(), 12u);
    EXPECT_EQ(shared.last_modified(), 0u);
    EXPECT_EQ(shared.read_text().get().value(), "twelve bytes");

    // The clock value keeps the folders of separate runs apart.
    auto dir = std::filesystem::temp_directory_path() /
               ("corrin-file-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    auto path = dir / "hello.txt";
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // they are read.
    std::ofstream(path, std::ios::binary) << "hello";
    NativeFileData file(path, std::nullopt);
    EXPECT_EQ(file.size(), 5u);
    using namespace std::chrono_literals;
    set_last_write_time(path, std::chrono::sys_time<std::chrono::milliseconds>(1'700'000'000'123ms));
    // The file object was made before the time was set, so the time is read at the call and not at
    // construction. The 123 checks that milliseconds survive.
    EXPECT_EQ(file.last_modified(), 1'700'000'000'123u);
    EXPECT_EQ(file.read_bytes().get().value(), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));

    auto stream = file.byte_stream();
    // The whole file comes as one chunk, so the hint is exactly 1 before it and exactly 0 after.
    EXPECT_EQ(stream->size_hint(), (std::pair<std::size_t, std::optional<std::size_t>>{1, 1}));
    auto chunk = stream->next();
    // Two layers are checked: the outer says that the stream has not ended, the inner that the
    // read did not fail.
    ASSERT_TRUE(chunk && *chunk);
    EXPECT_EQ(chunk->value().size(), 5u);
    EXPECT_EQ(stream->size_hint(), (std::pair<std::size_t, std::optional<std::size_t>>{0, 0}));
    EXPECT_EQ(stream->next(), std::nullopt);

    // Opening for output truncates, so this replaces "hello". The byte C3 starts a two-byte
    // sequence, and 28 cannot continue it.
    std::ofstream(path, std::ios::binary) << "\xc3\x28";
    EXPECT_FALSE(file.read_text().get().has_value());  // not UTF-8

    NativeFileData missing(dir / "gone.txt", std::nullopt);
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(missing.last_modified(), 0u);
    EXPECT_FALSE(missing.read_bytes().get().has_value());
    auto failing = missing.byte_stream()->next();
    // A missing file makes the stream yield an error item instead of simply ending, so a reader
    // can tell it from an empty one.
    ASSERT_TRUE(failing);
    EXPECT_FALSE(failing->has_value());

    // A chosen path that has become a folder opens but cannot be read: an error for the page.
    NativeFileData folder(dir, std::nullopt);
    auto unread = folder.read_bytes().get();
    ASSERT_FALSE(unread.has_value());
#ifdef _WIN32
    // Windows refuses to open a folder as a file.
    EXPECT_EQ(unread.error(),
              "Could not open " + support::path_utf8_for_display(dir) + ": Permission denied");
#else
    // Here opening a folder succeeds and the read is what fails, hence the different wording.
    EXPECT_EQ(unread.error(), "Could not read " + dir.string() + ": Is a directory");
#endif
    EXPECT_FALSE(folder.read_text().get().has_value());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace corrin_native_dom
