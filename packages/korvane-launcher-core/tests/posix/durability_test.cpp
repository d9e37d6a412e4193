// What survives a power cut: an Update runs in a process of its own under strace, and its flushes
// and renames must come in the order that keeps the disk consistent. Every installed file and
// folder is flushed before the version folder takes its name, and that name is flushed before the
// record that points at it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "release_fixture.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

std::string shell_quoted(const fs::path& path) {
    // Appended, not joined: GCC 12 at -O3 raises a false -Wrestrict on "'" + a temporary.
    std::string quoted = "'";
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

bool strace_can_trace(const fs::path& scratch) {
    const std::string command =
        "strace -f -qq -o " + shell_quoted(scratch / "probe.trace") + " true >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

struct TracedUpdate {
    std::string outcome;             // what the Update printed: "ok" or its message
    std::vector<std::string> calls;  // the traced system calls, in order
};

TracedUpdate traced_update(const ReleaseFixture& fixture, const std::string& name) {
    const fs::path trace = fixture.scratch.path / (name + ".trace");
    const fs::path output = fixture.scratch.path / (name + ".out");
    // -y shows the path behind every descriptor, so a flush names what it flushed. LeakSanitizer
    // cannot work in a traced process and fails it at exit, so a sanitizer build's child leaves
    // leaks to the other tests; elsewhere the option is ignored.
    const std::string command =
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -f -qq -y -s 4096 -e "
        "trace=fsync,fdatasync,syncfs,rename,renameat,renameat2 -o " +
        shell_quoted(trace) + " " + shell_quoted(KORVANE_UPDATE_ONCE_PATH) + " " +
        shell_quoted(fixture.config().release_url) + " " + shell_quoted(fixture.install_dir) + " >" +
        shell_quoted(output) + " 2>&1";
    (void)std::system(command.c_str());
    TracedUpdate traced{read_whole_file(output), {}};
    std::ifstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        traced.calls.push_back(line);
    }
    return traced;
}

// The first traced call at or after `from` that holds every one of `parts`.
std::size_t find_call(const std::vector<std::string>& calls, std::size_t from,
                      const std::vector<std::string>& parts) {
    for (std::size_t i = from; i < calls.size(); ++i) {
        bool all = true;
        for (const std::string& part : parts) {
            all = all && calls[i].find(part) != std::string::npos;
        }
        if (all) {
            return i;
        }
    }
    return calls.size();
}

// `path` between `open` and `close`, as the trace shows it. Built by appending: GCC 12 at -O3
// raises a false -Wrestrict on "<" + path.
std::string trace_text(std::string_view open, const fs::path& path, std::string_view close) {
    std::string text(open);
    text += path.string();
    text += close;
    return text;
}

std::size_t find_flush(const std::vector<std::string>& calls, std::size_t from, const fs::path& path) {
    return find_call(calls, from, {"sync(", trace_text("<", path, ">)"), "= 0"});
}

// Whether `path` was flushed before call `before`: by a flush of its own, or by one flush of the
// whole file system through a folder that holds it.
bool flushed_before(const std::vector<std::string>& calls, std::size_t before, const fs::path& path) {
    if (find_flush(calls, 0, path) < before) {
        return true;
    }
    for (fs::path folder = path; folder.has_relative_path(); folder = folder.parent_path()) {
        if (find_call(calls, 0, {"syncfs(", trace_text("<", folder, ">)"), "= 0"}) < before) {
            return true;
        }
    }
    return false;
}

// Checks the order of one Update that installed `release`.
void expect_durable_order(const TracedUpdate& traced, const fs::path& install_dir, const Release& release) {
    ASSERT_EQ(traced.outcome, "ok");
    const std::vector<std::string>& calls = traced.calls;
    const fs::path versions = install_dir / "versions";
    const std::size_t activation = find_call(calls, 0,
                                             {"rename", trace_text("\"", versions / ".installing-", ""),
                                              trace_text("\"", versions / release.version, "\"")});
    ASSERT_LT(activation, calls.size()) << "no activation rename traced";
    const std::string& line = calls[activation];
    const std::size_t start = line.find('"') + 1;
    const fs::path staging = line.substr(start, line.find('"', start) - start);

    // Every file and folder the package put into the staging folder, and the folder itself.
    std::set<fs::path> installed{staging};
    for (const ZipEntry& entry : release.entries) {
        fs::path relative = entry.name;
        if (entry.name.ends_with('/')) {
            relative = relative.parent_path();
        }
        for (fs::path part = relative; !part.empty(); part = part.parent_path()) {
            installed.insert(staging / part);
        }
    }
    for (const fs::path& path : installed) {
        EXPECT_TRUE(flushed_before(calls, activation, path))
            << path << " is not flushed before the activation";
    }
    const std::size_t record = find_call(
        calls, activation, {"rename", (install_dir / "current.json.tmp").string(), "current.json\""});
    ASSERT_LT(record, calls.size()) << "no record rename traced";
    EXPECT_LT(find_flush(calls, activation, versions), record)
        << "the versions folder is not flushed between the activation and the record";
}

}  // namespace

TEST(Durability, InstalledFilesReachTheDiskBeforeTheRecordNamesThem) {
    ReleaseFixture fixture;
    if (!strace_can_trace(fixture.scratch.path)) {
        GTEST_SKIP() << "strace cannot trace processes here";
    }
    Release release =
        make_release(fixture.scratch.path, "1.0.0", {{"data/levels/one.bin", std::string(70000, 'x')}});
    fixture.publish(release);
    {
        SCOPED_TRACE("fresh install");
        expect_durable_order(traced_update(fixture, "fresh"), fixture.install_dir, release);
    }
    // A repair installs the same version again, swapping the damaged folder out.
    write_whole_file(fixture.install_dir / "versions/1.0.0/bin/game.exe", "damaged");
    {
        SCOPED_TRACE("repair");
        expect_durable_order(traced_update(fixture, "repair"), fixture.install_dir, release);
    }
}
