// Names that Windows reads otherwise, in a package's entries, in its executable path and in its
// version, each offered by the release service as the next release over an installed one. A whole
// Update runs in a process of its own (the Windows build's under Wine), given a time limit, since a
// name the system reads as another can hold an installation for ever: every one must be refused
// with its sentence, leave nothing anywhere, and keep the installed version as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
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

Release hostile_release(const fs::path& scratch, const HostileCase& c) {
    std::vector<ZipEntry> entries = c.entries;
    if (c.executable) {
        entries.push_back({*c.executable, fake_game_bytes()});
    }
    Release release = make_release(scratch, c.version, entries);
    if (c.damage || c.executable) {
        const fs::path zip = scratch / "hostile.zip";
        write_whole_file(zip, release.package);
        if (c.damage) {
            c.damage(zip);
        }
        release.package = read_whole_file(zip);
        release.artifact.archive_sha256 = sha256_hex(release.package);
        release.artifact.size = release.package.size();
        if (c.executable) {
            release.artifact.executable = *c.executable;
        }
        release.manifest = manifest_json(release.version, release.artifact);
        fs::remove(zip);
    }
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

// An Update to the case's release over an installed 1.0.0, in a process of its own.
void expect_refused(const HostileCase& c) {
    SCOPED_TRACE(describe(c));
    ReleaseFixture fixture;
    // Where a name the system reads as a relative path on a drive ("C:evil.txt") would land.
    const fs::path working_folder = fixture.scratch.path / "cwd";
    fs::create_directory(working_folder);
    fixture.publish(make_release(fixture.scratch.path, "1.0.0"));
    ASSERT_EQ(fixture.update(), LauncherStatus(status::Ready{"1.0.0", true}));
    const std::string record = fixture.record_bytes();
    const fs::path installed = fixture.install_dir / "versions" / "1.0.0";
    const std::set<std::string> installed_files = files_below(installed);
    const std::set<std::string> scratch_before = names_in(fixture.scratch.path);

    fixture.publish(hostile_release(fixture.scratch.path, c));
    ChildSetup setup;
    setup.working_folder = working_folder;
    ChildProcess update(support::utf8_path(KORVANE_UPDATE_ONCE_PATH),
                        {fixture.config().release_url, support::path_utf8_for_display(fixture.install_dir)},
                        setup);
    // An Update takes a second or two, under Wine on a busy machine a few more.
    constexpr auto limit = std::chrono::seconds(60);
    const std::optional<int> status = update.wait_for(limit);
    if (!status) {
        update.kill();
        ADD_FAILURE() << "the Update had not ended after " << limit.count() << " seconds";
        return;
    }
    const std::string message = update.read_to_end();
    EXPECT_EQ(*status, 1);
    if (c.expected.ends_with('*')) {
        EXPECT_TRUE(message.starts_with(c.expected.substr(0, c.expected.size() - 1))) << message;
    } else {
        EXPECT_EQ(message, c.expected);
    }
    EXPECT_EQ(fixture.record_bytes(), record);
    EXPECT_EQ(files_below(installed), installed_files);
    EXPECT_EQ(read_whole_file(installed / "bin" / "game.exe"), fake_game_bytes());
    EXPECT_EQ(names_in(fixture.install_dir / "versions"), std::set<std::string>{"1.0.0"});
    EXPECT_EQ(names_in(fixture.install_dir / "downloads"), std::set<std::string>{});
    EXPECT_EQ(names_in(fixture.install_dir),
              (std::set<std::string>{"current.json", "downloads", "launcher.lock", "versions"}));
    EXPECT_EQ(names_in(working_folder), std::set<std::string>{});
    std::set<std::string> scratch_after = names_in(fixture.scratch.path);
    for (const std::string& name : scratch_before) {
        scratch_after.erase(name);
    }
    EXPECT_EQ(scratch_after, std::set<std::string>{"package-" + c.version + ".zip"});
}

void expect_all_refused(const std::vector<HostileCase>& cases) {
    for (const HostileCase& c : cases) {
        expect_refused(c);
    }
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
