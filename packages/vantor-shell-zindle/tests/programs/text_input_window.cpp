// A text input in a real window on the X server named by DISPLAY, used the way a person would:
// xdotool clicks into it and types, drags across the text to select it, copies it to the X
// clipboard, where another client reads it, pastes what another client put there, and undoes. After
// each step the program reads the input's value from the document and, for the typed text, the
// window's pixels from the server. It exits with 0 when every check held; the failed checks go to
// standard error.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "grambly/framework_context.hpp"
#include "grambly/framework_stage.hpp"
#include "rich_text/font_collection.hpp"
#include "vantor_dom/document.hpp"
#include "vantor_dom/mutator.hpp"
#include "vantor_shell_zindle/vantor_view.hpp"

// Last: Xlib defines None, Bool and Always as macros, which the headers above use as names.
#include "real_window_support.hpp"
#include "x11_peer.hpp"

namespace {

using vantor_dom::NodeId;

constexpr int kWidth = 480;
constexpr int kHeight = 120;
const std::string kTitle = "text input window test";
// Away from the other tests' windows, which open at the origin of the same server: the screen's
// far corner, a margin inside its edges, set once the window is found.
int window_left = 0;
int window_top = 0;
// The input's border box in the window.
constexpr int kInputX = 40, kInputY = 40, kInputW = 400, kInputH = 40;

std::vector<std::string> failures;

void check(bool ok, const std::string& what) {
    if (!ok) {
        failures.push_back(what);
    }
}

vantor_dom::DocumentConfig config() {
    rich_text::FontCollection fonts({.system_fonts = false});
    std::FILE* file = std::fopen(KORVANE_OUTFIT_REGULAR, "rb");
    std::vector<std::uint8_t> bytes;
    if (file != nullptr) {
        std::uint8_t buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        std::fclose(file);
    }
    check(!bytes.empty(), "the Outfit face was read from " KORVANE_OUTFIT_REGULAR);
    fonts.register_fonts(support::SharedBytes(std::move(bytes)));
    vantor_dom::DocumentConfig c;
    c.font_context = rich_text::SharedFontContext(rich_text::FontContext(std::move(fonts)));
    return c;
}

NodeId build(vantor_dom::DocumentCell& cell) {
    auto guard = cell.borrow_mut();
    auto m = guard->mutate();
    using vantor_dom::QualName;
    const NodeId html = m.create_element(QualName::html("html"), {});
    const NodeId body = m.create_element(
        QualName::html("body"), {{QualName::html("style"), "margin: 0; background: rgb(221, 221, 221)"}});
    const NodeId input = m.create_element(
        QualName::html("input"),
        {{QualName::html("type"), "text"},
         {QualName::html("style"),
          fmt::format("position: absolute; left: {}px; top: {}px; width: {}px; height: {}px; box-sizing: "
                      "border-box; margin: 0; padding: 0 8px; border: 2px solid rgb(40, 40, 40); background: "
                      "white; color: black; font-family: Outfit; font-size: 20px; caret-color: transparent",
                      kInputX, kInputY, kInputW, kInputH)}});
    const NodeId top[] = {html};
    m.append_children(0, top);
    const NodeId under_html[] = {body};
    m.append_children(html, under_html);
    const NodeId under_body[] = {input};
    m.append_children(body, under_body);
    return input;
}

struct InputState {
    std::string text;
    std::string selected;
    bool focused = false;
};

InputState read_input(vantor_dom::DocumentCell& cell, NodeId input) {
    auto guard = cell.borrow();
    InputState state;
    state.focused = guard->focus_node_id == input;
    if (const vantor_dom::TextInputData* data = guard->node(input).text_input_data()) {
        state.text = std::string(data->editor->text());
        state.selected = std::string(data->editor->selected_text().value_or(""));
    }
    return state;
}

// The window's pixels in the input's content box, as another client sees them: 0xRRGGBB each.
std::vector<unsigned long> content_pixels(Display* display, Window window) {
    const int x = kInputX + 10, y = kInputY + 2, w = kInputW - 20, h = kInputH - 4;
    std::vector<unsigned long> out;
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (image == nullptr) {
        return out;
    }
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            out.push_back(XGetPixel(image, i, j) & 0xFFFFFF);
        }
    }
    XDestroyImage(image);
    return out;
}

// Columns of the content box that hold a dark pixel: where the glyphs are.
std::vector<bool> inked_columns(const std::vector<unsigned long>& pixels) {
    const int w = kInputW - 20;
    std::vector<bool> inked(static_cast<std::size_t>(w), false);
    for (std::size_t p = 0; p < pixels.size(); ++p) {
        const unsigned long v = pixels[p];
        const unsigned long darkest = std::min({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF});
        if (darkest < 100) {
            inked[p % static_cast<std::size_t>(w)] = true;
        }
    }
    return inked;
}

void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const pid_t pid = zindle::testing::spawn(args);
    int status = 0;
    check(pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0,
          fmt::format("xdotool {} ran", args[1]));
}

// Screen coordinates of a point of the window.
std::string sx(int x) {
    return std::to_string(window_left + x);
}
std::string sy(int y) {
    return std::to_string(window_top + y);
}

grambly::Task main_task() {
    vantor_dom::DocumentCell cell(config());
    const NodeId input = build(cell);
    auto shell_events = support::make_channel<vantor_shell_zindle::ShellEvent>();
    auto view = vantor_shell_zindle::VantorView::create(std::make_unique<vantor_dom::DocumentCell>(cell),
                                                        std::move(shell_events), grambly::gl_access().backend,
                                                        kWidth, kHeight);
    const std::size_t subscriber = grambly::register_input_subscriber();
    zindle::testing::Observer observer;
    auto draw = [&] {
        grambly::clear_background(grambly::FrameworkColor{0, 0, 0, 1});
        grambly::replay_input_events(*view, subscriber);
        view->update();
        grambly::gl_access().flush();
        view->draw_with_ctx_at(grambly::gl_access().backend, 0, 0);
    };
    // At most ten seconds of frames, at the paced 60 a second, for each step to show.
    constexpr int kPatience = 600;

    for (int i = 0; i < 3; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    const auto windows = observer.windows_named(kTitle);
    check(windows.size() == 1, "the window was found by its title");
    if (windows.empty()) {
        co_return;
    }
    const Window window = windows[0];
    constexpr int kMargin = 48;
    const int screen = DefaultScreen(observer.display());
    window_left = std::max(0, DisplayWidth(observer.display(), screen) - kWidth - kMargin);
    window_top = std::max(0, DisplayHeight(observer.display(), screen) - kHeight - kMargin);
    XMoveWindow(observer.display(), window, window_left, window_top);
    XRaiseWindow(observer.display(), window);
    XSetInputFocus(observer.display(), window, RevertToPointerRoot, CurrentTime);
    XSync(observer.display(), False);
    for (int i = 0; i < 10; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    const std::vector<unsigned long> empty = content_pixels(observer.display(), window);
    const std::vector<bool> empty_ink = inked_columns(empty);
    check(!empty.empty() && std::count(empty_ink.begin(), empty_ink.end(), true) == 0,
          "the empty input shows no ink");

    // A click into the input and typing.
    const std::string typed = "Korvane 42";
    xdotool({"mousemove", sx(kInputX + kInputW / 2), sy(kInputY + kInputH / 2), "click", "1"});
    xdotool({"type", "--delay", "30", typed});
    for (int i = 0; i < kPatience && read_input(cell, input).text != typed; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    InputState state = read_input(cell, input);
    check(state.focused, "the click gave the input the focus");
    check(state.text == typed, fmt::format("typing gave \"{}\", not \"{}\"", state.text, typed));
    for (int i = 0; i < 10; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    const std::vector<bool> ink = inked_columns(content_pixels(observer.display(), window));
    const auto first = std::find(ink.begin(), ink.end(), true);
    const auto last = std::find(ink.rbegin(), ink.rend(), true);
    const long inked = std::count(ink.begin(), ink.end(), true);
    // Ten glyphs at 20 px take about a hundred columns from the content box's left edge; the rest
    // of the field stays white.
    check(inked > 40, fmt::format("the typed text shows as ink ({} columns)", inked));
    check(first != ink.end() && first - ink.begin() < 10, "the text starts at the content box's left");
    check(last != ink.rend() && ink.rend() - last < 200, "the text ends well before the field does");

    // A drag from the right of the text to the field's left edge selects all of it.
    xdotool({"mousemove", sx(kInputX + kInputW - 20), sy(kInputY + kInputH / 2), "mousedown", "1",
             "mousemove", sx(kInputX + kInputW / 2), sy(kInputY + kInputH / 2), "mousemove", sx(kInputX + 3),
             sy(kInputY + kInputH / 2), "mouseup", "1"});
    for (int i = 0; i < kPatience && read_input(cell, input).selected != typed; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    state = read_input(cell, input);
    check(state.selected == typed, fmt::format("the drag selected \"{}\"", state.selected));

    // Copy: another client reads the X clipboard while the window serves it.
    xdotool({"key", "ctrl+c"});
    const Atom clipboard = XInternAtom(observer.display(), "CLIPBOARD", False);
    for (int i = 0; i < kPatience && XGetSelectionOwner(observer.display(), clipboard) == 0; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    const Window ours = XGetSelectionOwner(observer.display(), clipboard);
    check(ours != 0, "the copy took the clipboard");
    std::future<std::optional<zindle::testing::Peer::Offer>> copied = std::async(std::launch::async, [] {
        zindle::testing::Peer reader;
        return reader.read(reader.atom("CLIPBOARD"), reader.atom("UTF8_STRING"));
    });
    for (int i = 0; i < kPatience && copied.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
         ++i) {
        draw();
        co_await grambly::next_frame();
    }
    const auto offer = copied.valid() ? copied.get() : std::nullopt;
    check(offer && offer->data == typed,
          fmt::format("another client read \"{}\" from the clipboard", offer ? offer->data : "(nothing)"));

    // Paste what another client put on the clipboard over the selection.
    const std::string theirs = "pasted \u00e9";
    std::atomic<bool> pasted{false};
    std::future<void> owner = std::async(std::launch::async, [&] {
        zindle::testing::Peer peer;
        peer.offers[peer.atom("UTF8_STRING")] = {peer.atom("UTF8_STRING"), theirs};
        peer.own(peer.atom("CLIPBOARD"));
        peer.serve_until([&] { return pasted.load(); }, std::chrono::seconds(15));
    });
    // The other client takes the clipboard, and the window hears that it lost it.
    for (int i = 0; i < kPatience && XGetSelectionOwner(observer.display(), clipboard) == ours; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    for (int i = 0; i < 10; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    xdotool({"key", "ctrl+v"});
    for (int i = 0; i < kPatience && read_input(cell, input).text != theirs; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    pasted = true;
    owner.wait();
    state = read_input(cell, input);
    check(state.text == theirs, fmt::format("the paste gave \"{}\"", state.text));

    // Undo takes the paste back, redo puts it in again.
    xdotool({"key", "ctrl+z"});
    for (int i = 0; i < kPatience && read_input(cell, input).text != typed; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    check(read_input(cell, input).text == typed,
          fmt::format("undo gave \"{}\"", read_input(cell, input).text));
    xdotool({"key", "ctrl+shift+z"});
    for (int i = 0; i < kPatience && read_input(cell, input).text != theirs; ++i) {
        draw();
        co_await grambly::next_frame();
    }
    check(read_input(cell, input).text == theirs,
          fmt::format("redo gave \"{}\"", read_input(cell, input).text));
}

}  // namespace

int main() {
    if (!zindle::testing::have_display()) {
        std::fputs("no DISPLAY: skipped\n", stderr);
        return 0;
    }
    grambly::FrameworkConf conf;
    conf.window.title = kTitle;
    conf.window.width = kWidth;
    conf.window.height = kHeight;
    conf.window.window_resizable = false;
    grambly::start(conf, [] { return main_task(); });
    for (const std::string& f : failures) {
        std::fprintf(stderr, "check failed: %s\n", f.c_str());
    }
    return failures.empty() ? 0 : 1;
}
