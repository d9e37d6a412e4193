// A file input in a component document hosted by the view: a click through the view opens the
// desktop's dialog (a stand-in program found first in PATH, as the real one would be), and the
// component's input listener reads the chosen files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../test_window.hpp"
#include "corrin/runtime.hpp"
#include "corrin_native_dom/corrin_document.hpp"
#include "rich_text/font_collection.hpp"
#include "vantor_shell_zindle/vantor_view.hpp"

namespace {

namespace fs = std::filesystem;
using namespace corrin::markup;

// Plain copies of what the listener read from one file, so that a test can check them after the
// event is over.
struct ReadFile {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t last_modified = 0;
    std::string content_type;
    std::string path;
    std::string text;  // or the read error
    bool text_ok = false;
    // Size of the first chunk only. It stays 0 when the stream gives an error or no chunk.
    std::size_t stream_chunk = 0;
};

// Filled by the component's listener through a reference, so it must outlive the runtime. The
// count grows over all events, while value and files describe the latest one.
struct Listener {
    int calls = 0;
    std::string value;
    std::vector<ReadFile> files;
};

// The template is static because each VNode holds a pointer to it. Its one dynamic attribute,
// oninput, is filled by the single entry of v.attrs in make_runtime.
const corrin::Template& file_template() {
    static const corrin::Template t(
        {el("input", {attr("type", "file"), attr("multiple", ""), attr("accept", ".txt,.csv"),
                      attr("style", "display: block; width: 240px; height: 30px"), dyn_attr("oninput")})});
    return t;
}

std::unique_ptr<corrin::Runtime> make_runtime(Listener& seen) {
    return std::make_unique<corrin::Runtime>([&seen](corrin::Scope& scope) {
        corrin::VNode v(&file_template());
        v.attrs = {scope.listener([&seen](corrin::RuntimeEvent& event) {
            auto form = event.form_data();
            ++seen.calls;
            seen.value = form->value();
            // Without this, a second event would add its files to those of the first.
            seen.files.clear();
            for (const auto& file : form->files()) {
                ReadFile read;
                read.name = file->name();
                read.size = file->size();
                read.last_modified = file->last_modified();
                read.content_type = file->content_type();
                read.path = file->path().string();
                auto text = file->read_text().get();
                read.text_ok = text.has_value();
                read.text = text ? *text : text.error();
                auto stream = file->byte_stream();
                // Two layers must both hold a value before the size may be read: the outcome of
                // next() and the chunk inside it.
                if (auto chunk = stream->next(); chunk && chunk->has_value()) {
                    read.stream_chunk = (*chunk)->size();
                }
                seen.files.push_back(std::move(read));
            }
        })};
        return v;
    });
}

// Gives the time in whole milliseconds, the unit the listener's last_modified is compared in. The
// integer division drops the rest: 5 s and 1999999 ns give 5001.
std::uint64_t modified_ms(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

class FileInputThroughTheView : public ::testing::Test {
  protected:
    void SetUp() override {
        vantor_shell_zindle::testing::reset_window();
        folder_ = fs::temp_directory_path() / ("vantor-file-input-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "bin");
        const char* path = ::getenv("PATH");
        // The old value is copied before setenv runs, which may invalidate the pointer from
        // getenv. A null pointer must not reach std::string, so an absent PATH becomes an empty
        // string.
        old_path_ = path ? path : "";
        ::setenv("PATH", ((folder_ / "bin").string() + ":" + old_path_).c_str(), 1);

        vantor_dom::DocumentConfig config;
        // Leaving out the system fonts keeps the layout independent of what the machine has
        // installed.
        config.font_context = rich_text::SharedFontContext(
            rich_text::FontContext(rich_text::FontCollection({.system_fonts = false})));
        auto doc =
            std::make_unique<corrin_native_dom::CorrinDocument>(make_runtime(seen_), std::move(config));
        // Builds the component's nodes now, because click_input looks for the input among the main
        // node's children.
        doc->initial_build();
        // The view takes ownership of the document below, so this raw pointer is valid only until
        // view_ is reset.
        document_ = doc.get();
        // A scale of 1 makes layout coordinates equal to window coordinates, and the constant
        // clock keeps real time out of the test.
        vantor_shell_zindle::ViewHost host{[] { return 1.0f; },
                                           [] { return std::chrono::steady_clock::time_point(); }};
        view_ = vantor_shell_zindle::VantorView::with_renderer(
            std::move(doc), support::make_channel<vantor_shell_zindle::ShellEvent>(),
            pictorel_nimbragl::WindowRenderer::create_empty({}), 620, 330, host);
    }
    void TearDown() override {
        // The view goes first, while the folder and the seen_ member its listener writes to still
        // exist.
        view_.reset();
        ::setenv("PATH", old_path_.c_str(), 1);
        fs::remove_all(folder_);
    }

    // The stand-in answers with `answer` on its output and exits with `status`, recording its
    // arguments one per NUL.
    void stand_in(const std::string& answer, int status) {
        std::ofstream(folder_ / "answer", std::ios::binary) << answer;
        const fs::path program = folder_ / "bin" / "zenity";
        // Each stream closes with its statement, so the answer and the script are complete before
        // a click starts the program.
        std::ofstream(program) << "#!/bin/sh\n"
                               << "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '"
                               << (folder_ / "args").string() << "'\ncat '" << (folder_ / "answer").string()
                               << "'\nexit " << status << "\n";
        fs::permissions(program, fs::perms::owner_all);
    }
    std::vector<std::string> recorded_args() {
        std::ifstream in(folder_ / "args", std::ios::binary);
        std::vector<std::string> args;
        // One recorded argument ends in a newline, so only NUL can mark where an argument stops.
        for (std::string arg; std::getline(in, arg, '\0');) {
            args.push_back(arg);
        }
        return args;
    }
    fs::path write(const std::string& name, const std::string& contents) {
        std::ofstream(folder_ / name, std::ios::binary) << contents;
        return folder_ / name;
    }

    // A press and release over the input's middle, as the window reports them.
    void click_input() {
        // A failed ASSERT here returns from this helper only; the calling test goes on and fails
        // at its own checks too.
        float x = 0, y = 0;
        {
            // The inner scope ends the mutable borrow before the view handles the mouse events on
            // the same document.
            auto guard = document_->borrow_mut();
            // No frame has been drawn yet, so the layout is resolved here; final_layout is read
            // just below.
            guard->resolve(0);
            const auto& main = guard->node(document_->main_node());
            ASSERT_EQ(main.children.size(), 1u);
            const auto& input = guard->node(main.children[0]);
            ASSERT_TRUE(input.is_element_named("input"));
            // The offsets are local to the input and come back as window coordinates. A box of 240
            // by 30 is hit at its local point (120, 15).
            std::tie(x, y) = input.absolute_position(input.final_layout.size.width / 2,
                                                     input.final_layout.size.height / 2);
            ASSERT_GT(input.final_layout.size.width, 0);
        }
        view_->mouse_motion(x, y);
        view_->mouse_button_down(zindle::MouseButton::Left, x, y);
        view_->mouse_button_up(zindle::MouseButton::Left, x, y);
        // The tests check the listener's results right after this call, so the dialog's answer
        // must have been delivered by the time it returns.
        view_->update();
    }
    // An absent value attribute and an empty one both read as an empty string.
    std::string input_value() {
        auto guard = document_->borrow();
        const auto* value = guard->node(guard->node(document_->main_node()).children[0]).attr("value");
        return value ? *value : std::string();
    }

    fs::path folder_;
    std::string old_path_;
    Listener seen_;
    corrin_native_dom::CorrinDocument* document_ = nullptr;
    std::unique_ptr<vantor_shell_zindle::VantorView> view_;
};

TEST_F(FileInputThroughTheView, ChosenFilesReachTheComponentListenerWithTheirContents) {
    // The last letter is two bytes in UTF-8, so the size is 11 + 7 + 2 + 1 = 21 bytes, not 20.
    const fs::path notes = write("notes.txt", "first line\nsecond \xC3\xA9\n");
    // The upper-case extension must still match the accept list's ".csv" and give the type
    // text/csv.
    const fs::path table = write("Table.CSV", "a,b\n1,2\n");
    // The length is given because the literal holds a NUL, which would otherwise end the string
    // after two bytes. 0xFF never occurs in UTF-8, so reading this file as text must fail, while
    // its size and stream still work.
    const fs::path binary = write("blob.txt", std::string("\xFF\xFE\x00\x01", 4));
    stand_in(notes.string() + "\n" + table.string() + "\n" + binary.string() + "\n", 0);

    click_input();
    EXPECT_EQ(recorded_args(), (std::vector<std::string>{"--file-selection", "--multiple", "--separator=\n",
                                                         "--file-filter=Accepted files | *.[tT][xX][tT] "
                                                         "*.[cC][sS][vV]"}));
    // Three files arrive in one event, and the input's value is the first path alone.
    ASSERT_EQ(seen_.calls, 1);
    EXPECT_EQ(seen_.value, notes.string());
    EXPECT_EQ(input_value(), notes.string());
    ASSERT_EQ(seen_.files.size(), 3u);

    struct Expected {
        fs::path path;
        std::string name, type;
        std::uint64_t size;
        bool text_ok;
        std::string text;
    };
    const Expected expected[] = {
        {notes, "notes.txt", "text/plain", 21, true, "first line\nsecond \xC3\xA9\n"},
        {table, "Table.CSV", "text/csv", 8, true, "a,b\n1,2\n"},
        {binary, "blob.txt", "text/plain", 4, false, ""},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const ReadFile& got = seen_.files[i];
        const Expected& want = expected[i];
        EXPECT_EQ(got.path, want.path.string());
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.content_type, want.type) << want.name;
        EXPECT_EQ(got.size, want.size) << want.name;
        // These files are small enough for the first chunk to hold the whole content, even of the
        // one that is not text.
        EXPECT_EQ(got.stream_chunk, want.size) << want.name;
        EXPECT_EQ(got.last_modified, modified_ms(want.path)) << want.name;
        EXPECT_EQ(got.text_ok, want.text_ok) << want.name;
        if (want.text_ok) {
            EXPECT_EQ(got.text, want.text);
        } else {
            EXPECT_FALSE(got.text.empty()) << "a read failure names its reason";
        }
    }
}

TEST_F(FileInputThroughTheView, ACancelledDialogOrAVanishedFileLeavesNoFalseData) {
    // Cancelled: the listener hears nothing and the input keeps no value.
    stand_in("", 1);
    click_input();
    EXPECT_EQ(seen_.calls, 0);
    EXPECT_EQ(input_value(), "");

    // A file removed between the choice and the read: its size and time are 0, its read fails.
    const fs::path gone = write("gone.txt", "soon gone");
    stand_in(gone.string() + "\n", 0);
    fs::remove(gone);
    click_input();
    // The count is 1 and not 2 because the cancelled dialog sent no event. It also shows that the
    // same input can open a dialog again after a cancel.
    ASSERT_EQ(seen_.calls, 1);
    ASSERT_EQ(seen_.files.size(), 1u);
    EXPECT_EQ(seen_.files[0].name, "gone.txt");
    EXPECT_EQ(seen_.files[0].size, 0u);
    EXPECT_EQ(seen_.files[0].last_modified, 0u);
    EXPECT_FALSE(seen_.files[0].text_ok);
    EXPECT_EQ(seen_.files[0].stream_chunk, 0u);
}

}  // namespace
