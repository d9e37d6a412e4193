// Names that Windows reads otherwise, in a package's entries, in its executable path and in its
// version, each offered by the release service as the next release over an installed one. A whole
// Update runs in a process of its own (the Windows build's under Wine), given a time limit, since a
// name the system reads as another can hold an installation for ever: every one must be refused
// with its sentence, leave nothing anywhere, and keep the installed version as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>

#include <fmt/format.h>

#include "child_process.hpp"
#include "release_fixture.hpp"
#include "support/path_text.hpp"

using namespace korvane_launcher_core;
using namespace test_support;
namespace fs = std::filesystem;

namespace {

const std::string unsafe_path = "The release package contains an unsafe path.";
const std::string unsafe_executable = "The executable path in the manifest is unsafe.";
const std::string unsafe_version = "The release version contains unsafe characters.";

struct HostileCase {
    std::string version = "2.0.0";
    std::vector<ZipEntry> entries;  // beside the game and its data file
    // In place of bin/game.exe: the manifest names it, and the package holds the game there too.
    std::optional<std::string> executable;
    // Changes the written package (same lengths) before it is published.
    std::function<void(const fs::path&)> damage;
    std::string expected;  // the whole message, or its beginning when it ends with "*"
};

HostileCase with_entries(std::vector<ZipEntry> entries, std::string expected,
                         std::function<void(const fs::path&)> damage = {}) {
    HostileCase c;
    c.entries = std::move(entries);
    c.damage = std::move(damage);
    c.expected = std::move(expected);
    return c;
}

std::string describe(const HostileCase& c) {
    std::string text = "version " + c.version;
    for (const ZipEntry& entry : c.entries) {
        text += ", entry \"" + entry.name + "\"";
    }
    if (c.executable) {
        text += ", executable \"" + *c.executable + "\"";
    }
    return text;
}

// Writes the same bytes, once each, over the first occurrences of `from` (the local header, then
// the central directory).
std::function<void(const fs::path&)> rename_in_headers(std::string from, std::string to) {
    return [from, to](const fs::path& zip) {
        patch_file(zip, from, to);
        patch_file(zip, from, to);
    };
}

// The case's release: a small stand-in for the game at its place, a data file and the case's
// entries, stored, so that making forty of them takes no time.
Release hostile_release(const fs::path& zip, const HostileCase& c) {
    const std::string game = "a stand-in for the game";
    const std::string executable = c.executable.value_or("bin/game.exe");
    std::vector<ZipEntry> entries = {{executable, game, std::nullopt, false, true},
                                     {"data/readme.txt", "version " + c.version, std::nullopt, false, true}};
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    write_zip(zip, entries);
    if (c.damage) {
        c.damage(zip);
    }
    Release release;
    release.version = c.version;
    release.package = read_whole_file(zip);
    release.artifact = Artifact{"packages/" + c.version + "/game.zip",
                                sha256_hex(release.package),
                                executable,
                                sha256_hex(game),
                                release.package.size(),
                                std::nullopt};
    release.manifest = manifest_json(c.version, release.artifact);
    return release;
}

std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        names.insert(support::path_utf8_for_display(entry->path().filename()));
    }
    return names;
}

// Files below the folder, by their path relative to it.
std::set<std::string> files_below(const fs::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.insert(support::path_utf8_for_display(entry.path().lexically_relative(folder)));
        }
    }
    return files;
}

// The scratch folder's entries, less those that each case adds there on purpose: its own folder
// and its package.
std::set<std::string> scratch_names(const fs::path& scratch) {
    std::set<std::string> names = names_in(scratch);
    std::erase_if(names, [](const std::string& name) {
        return name.starts_with("case-") || (name.starts_with("package-") && name.ends_with(".zip"));
    });
    return names;
}

// One case under way: its Update runs in a process of its own, over a copy of the installation
// of 1.0.0, in a folder of its own beside a working folder of its own, against a release base of
// its own on the one server.
struct RunningCase {
    const HostileCase* c = nullptr;
    fs::path folder;
    fs::path install_dir;
    fs::path working_folder;  // where a name read as a relative path on a drive ("C:evil.txt") would land
    std::string record;
    std::unique_ptr<ChildProcess> update;
};

RunningCase start_case(ReleaseFixture& fixture, const HostileCase& c, std::size_t index) {
    RunningCase running;
    running.c = &c;
    running.folder = fixture.scratch.path / fmt::format("case-{}", index);
    running.install_dir = running.folder / "install";
    running.working_folder = running.folder / "cwd";
    fs::create_directories(running.working_folder);
    fs::copy(fixture.install_dir, running.install_dir, fs::copy_options::recursive);
    const std::string base = fmt::format("/case-{}", index);
    const std::string release_url = fixture.server.base_url() + base;
    // The copy's record names this case's release base, so that the installed 1.0.0 is this
    // configuration's own.
    InstalledRelease installed = load_installed_release(running.install_dir).value();
    installed.release_url = release_url;
    running.record = format_installed_release(installed);
    write_whole_file(running.install_dir / "current.json", running.record);

    const Release release =
        hostile_release(fixture.scratch.path / fmt::format("package-case-{}.zip", index), c);
    Route manifest;
    manifest.body = release.manifest;
    fixture.server.set_route(base + "/manifest.json", manifest);
    Route package;
    package.body = release.package;
    fixture.server.set_route(base + "/" + release.artifact.url, package);
    ChildSetup setup;
    setup.working_folder = running.working_folder;
    running.update = std::make_unique<ChildProcess>(
        support::utf8_path(KORVANE_UPDATE_ONCE_PATH),
        std::vector<std::string>{release_url, support::path_utf8_for_display(running.install_dir)}, setup);
    return running;
}

void expect_refused(RunningCase& running, const std::set<std::string>& installed_files) {
    const HostileCase& c = *running.c;
    SCOPED_TRACE(describe(c));
    // An Update takes a second or two, under Wine on a busy machine a few more.
    constexpr auto limit = std::chrono::seconds(90);
    const std::optional<int> status = running.update->wait_for(limit);
    if (!status) {
        running.update->kill();
        ADD_FAILURE() << "the Update had not ended after " << limit.count() << " seconds";
        return;
    }
    const std::string message = running.update->read_to_end();
    EXPECT_EQ(*status, 1);
    if (c.expected.ends_with('*')) {
        EXPECT_TRUE(message.starts_with(c.expected.substr(0, c.expected.size() - 1))) << message;
    } else {
        EXPECT_EQ(message, c.expected);
    }
    const fs::path installed = running.install_dir / "versions" / "1.0.0";
    EXPECT_EQ(read_whole_file(running.install_dir / "current.json"), running.record);
    EXPECT_EQ(files_below(installed), installed_files);
    EXPECT_EQ(read_whole_file(installed / "bin" / "game.exe"), fake_game_bytes());
    EXPECT_EQ(names_in(running.install_dir / "versions"), std::set<std::string>{"1.0.0"});
    EXPECT_EQ(names_in(running.install_dir / "downloads"), std::set<std::string>{});
    EXPECT_EQ(names_in(running.install_dir),
              (std::set<std::string>{"current.json", "downloads", "launcher.lock", "versions"}));
    EXPECT_EQ(names_in(running.working_folder), std::set<std::string>{});
    EXPECT_EQ(names_in(running.folder), (std::set<std::string>{"cwd", "install"}));
}

// A few cases at a time: each Update spends most of its time starting and waiting on the disk.
void expect_all_refused(const std::vector<HostileCase>& cases) {
    ReleaseFixture fixture;
    fixture.publish(make_release(fixture.scratch.path, "1.0.0"));
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    const std::set<std::string> installed_files = files_below(fixture.install_dir / "versions" / "1.0.0");
    const std::set<std::string> scratch_before = scratch_names(fixture.scratch.path);
    constexpr std::size_t at_once = 4;
    for (std::size_t first = 0; first < cases.size(); first += at_once) {
        std::vector<RunningCase> batch;
        for (std::size_t index = first; index < std::min(cases.size(), first + at_once); ++index) {
            batch.push_back(start_case(fixture, cases[index], index));
        }
        for (RunningCase& running : batch) {
            expect_refused(running, installed_files);
        }
    }
    // Nothing landed beside the cases' folders.
    EXPECT_EQ(scratch_names(fixture.scratch.path), scratch_before);
}

}  // namespace

TEST(HostileNames, EntriesThatWindowsReadsAsOtherNamesOrDevices) {
    std::vector<HostileCase> cases;
    for (const char* name :
         {// A drive inside the path, where the join on Windows would start over.
          "a/C:/evil.txt", "a/D:/evil.txt", "C:evil.txt",
          // Trailing dots and spaces, which Windows drops: ".. " all but "..".
          ".. /.. /x.txt", "a/.. /.. /x.txt", "notes.txt.", "space.txt ", "dots./x.txt",
          // Devices, in any letter case and with any extension: no file would be written.
          "data/NUL", "data/nul.txt", "data/aux.txt", "COM9.dat", "data/Con.log", "data/CONIN$",
          "data/conout$.txt", "data/lpt1.txt", "data/LPT0", "data/com\xC2\xB9.txt", "data/prn .log",
          // Streams, wildcards, quoting and control characters.
          "data/a:stream.txt", "data/a?.txt", "data/a*.txt", "data/a|b.txt", "data/<a>.txt", "data/\"a\".txt",
          "data/tab\there.txt"}) {
        cases.push_back(with_entries({{name, "hostile"}}, unsafe_path));
    }
    // Two names flagged as UTF-8 that hold encoded surrogates, which Windows would make one file.
    cases.push_back(
        with_entries({{"x\xED\xA0\x80.txt", "first"}, {"x\xED\xA0\x81.txt", "second"}}, unsafe_path));
    // A Unicode path field, which the ZIP reader takes in place of the harmless name it was made for.
    ZipEntry renamed("data/ok.txt", "x", std::nullopt, false, true);
    renamed.unicode_path = UnicodePathField{"a/C:/evil.txt", "data/ok.txt"};
    cases.push_back(with_entries({renamed}, unsafe_path));
    // An overlong form of "/".
    cases.push_back(with_entries({{"a\xC0\xAF"
                                   "b.txt",
                                   "x"}},
                                 unsafe_path));
    // Stray bytes under the flag, which the ZIP reader refuses itself.
    cases.push_back(with_entries({{"data/x\xC3\xA9.txt", "x"}}, "Invalid ZIP package: *",
                                 rename_in_headers("data/x\xC3\xA9.txt", "data/x\x80\xFF.txt")));
    // A NUL in a name, hidden from a scan that reads a second directory in the comment.
    cases.push_back(with_entries({{"aXb/x.txt", "x", std::nullopt, false, true}},
                                 "Invalid ZIP package: it holds more than one central directory",
                                 [](const fs::path& zip) {
                                     hide_directory_copy_in_comment(zip);
                                     rename_in_headers("aXb/x.txt", std::string("a\0b/x.txt", 9))(zip);
                                 }));
    expect_all_refused(cases);
}

TEST(HostileNames, ExecutablePathsAndVersionsThatWindowsReadsOtherwise) {
    std::vector<HostileCase> cases;
    for (const char* executable :
         {"bin/game.exe.", "bin/game.exe ", "bin/NUL.exe", "bin/com1", "a/D:/game.exe"}) {
        HostileCase c;
        c.executable = executable;
        c.expected = unsafe_executable;
        cases.push_back(c);
    }
    // "1.0.0." is the installed "1.0.0" to Windows: it would be overwritten in place.
    for (const char* version : {"1.0.0.", "1.0.0 ", "...", "CON", "nul", "Com1", "aux.2", "LPT9.0"}) {
        HostileCase c;
        c.version = version;
        c.expected = unsafe_version;
        cases.push_back(c);
    }
    expect_all_refused(cases);
}
