// Timed comparison of the launcher's install path with the usual command-line peers, on a large
// package served from loopback:
//   download + SHA-256 verification + flush  vs  curl -s -o F URL && openssl sha256 F && sync F
//   extraction + executable check             vs  unzip -q (a few large files, and 20,000 small ones)
//   peak memory of a whole install of a package at the 1 GiB limit.
// The timed comparisons run in turns, the peer first in each round, and the medians are shown.
// Usage: core_install_bench [--size-mib N] [--memory-size-mib N] [--rounds N] [--keep DIR]
//                           [--baseline PATH]
//   --keep DIR       works in DIR (a new or an empty folder; one with content is refused) and
//                    leaves the packages, the installs and the peers' output there afterwards.
//   --baseline PATH  another build of this tool, or any program that takes its --install arguments
//                    (core_install_once of the Windows build run by Wine): its installs run in the
//                    same rounds, beside ours, so a change or another build is measured in one run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "http_server.hpp"
#include "install_once.hpp"
#include "korvane_launcher_core/package.hpp"

namespace fs = std::filesystem;
using namespace korvane_launcher_core;
using Clock = std::chrono::steady_clock;

namespace {

using core_bench::target;
constexpr std::uint64_t mib = 1024 * 1024;

// Incompressible bytes, quickly: a xorshift stream.
void write_random_file(const fs::path& path, std::uint64_t size, std::uint64_t seed) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block(mib / 8);
    std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (std::uint64_t written = 0; written < size; written += mib) {
        for (std::uint64_t& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(mib, size - written)));
    }
}

struct Package {
    fs::path zip;
    std::string manifest;
};

Package finish_package(zip_t* archive, const fs::path& zip_path, const fs::path& executable,
                       const std::string& version) {
    if (zip_close(archive) != 0) {
        std::fprintf(stderr, "zip_close failed\n");
        std::exit(1);
    }
    const std::string archive_sha = hash_file_sha256(zip_path).value();
    const std::string executable_sha = hash_file_sha256(executable).value();
    const std::uint64_t size = fs::file_size(zip_path);
    return Package{
        zip_path,
        fmt::format(
            R"({{"schema_version":1,"version":"{}","artifacts":{{"{}":{{"url":"{}.zip",)"
            R"("archive_sha256":"{}","executable":"bin/game.exe","executable_sha256":"{}","size":{}}}}}}})",
            version, target, version, archive_sha, executable_sha, size)};
}

// A stored ZIP of about `total` bytes: the executable and 64 MiB data files.
Package make_package(const fs::path& folder, const std::string& version, std::uint64_t total) {
    fs::create_directories(folder / "src");
    const fs::path executable = folder / "src/game.exe";
    write_random_file(executable, mib, 1);
    int error = 0;
    const fs::path zip_path = folder / (version + ".zip");
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    auto add = [&](const fs::path& file, const std::string& name) {
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    };
    add(executable, "bin/game.exe");
    // Room for the headers keeps the whole archive within the size asked for.
    const std::uint64_t data_total = total - mib - 64 * 1024;
    int part = 0;
    for (std::uint64_t placed = 0; placed < data_total; placed += 64 * mib, ++part) {
        const fs::path data = folder / fmt::format("src/data-{}.bin", part);
        write_random_file(data, std::min<std::uint64_t>(64 * mib, data_total - placed), 100 + part);
        add(data, fmt::format("data/{}.bin", part));
    }
    return finish_package(archive, zip_path, executable, version);
}

// A package at the entry limit: the executable and small files, where a flush per file would
// cost more than all the writing.
Package make_many_files_package(const fs::path& folder, const std::string& version, int entries) {
    fs::create_directories(folder / "src");
    const fs::path executable = folder / "src/game.exe";
    write_random_file(executable, 64 * 1024, 2);
    int error = 0;
    const fs::path zip_path = folder / (version + ".zip");
    zip_t* archive = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    zip_file_add(archive, "bin/game.exe", zip_source_file(archive, executable.c_str(), 0, -1),
                 ZIP_FL_ENC_UTF_8);
    // One buffer for every file's bytes: it goes back to the system afterwards, so the installs
    // forked from this process later do not start with it in their memory figures.
    constexpr std::size_t file_size = 2048;
    const std::size_t files = static_cast<std::size_t>(entries - 1);
    std::string contents(files * file_size, '\0');
    for (std::size_t i = 0; i < files; ++i) {
        char* bytes = contents.data() + i * file_size;
        fmt::format_to_n(bytes, file_size, "{:02048}", i);
        zip_file_add(archive, fmt::format("data/{}/{}.txt", i / 500, i).c_str(),
                     zip_source_buffer(archive, bytes, file_size, 0), ZIP_FL_ENC_UTF_8);
    }
    return finish_package(archive, zip_path, executable, version);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double run_timed(const std::string& command) {
    // Nothing another run left unwritten may land in this one's time.
    ::sync();
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "peer command failed: %s\n", command.c_str());
        std::exit(1);
    }
    return seconds_since(start);
}

struct ChildRun {
    double download_seconds;
    double install_seconds;
    long peak_kib;
};

ChildRun install_in_child(const char* self, const std::string& release_url, const fs::path& install_dir,
                          const fs::path& report) {
    ::sync();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl(self, self, "--install", release_url.c_str(), install_dir.c_str(), report.c_str(), nullptr);
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "install child failed\n");
        std::exit(1);
    }
    ChildRun run{};
    std::ifstream(report) >> run.download_seconds >> run.install_seconds;
    run.peak_kib = usage.ru_maxrss;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--install") {
        return core_bench::install_once(argv[2], argv[3], argv[4]);
    }
    std::uint64_t size_mib = 512;
    std::uint64_t memory_size_mib = 1024;
    int rounds = 3;
    std::optional<fs::path> keep;
    std::optional<std::string> baseline;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size-mib") {
            size_mib = std::stoull(argv[i + 1]);
        } else if (option == "--memory-size-mib") {
            memory_size_mib = std::stoull(argv[i + 1]);
        } else if (option == "--rounds") {
            rounds = std::max(1, std::stoi(argv[i + 1]));
        } else if (option == "--keep") {
            keep = fs::absolute(argv[i + 1]);
        } else if (option == "--baseline") {
            baseline = fs::canonical(argv[i + 1]).string();
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    fs::path scratch;
    if (keep) {
        // The folder is the user's: one that holds anything is refused rather than emptied.
        std::error_code error;
        if (fs::exists(*keep, error) && (!fs::is_directory(*keep, error) || !fs::is_empty(*keep, error))) {
            std::fprintf(stderr, "--keep %s: not an empty folder; give a new or an empty one\n",
                         keep->c_str());
            return 2;
        }
        fs::create_directories(*keep, error);
        if (error) {
            std::fprintf(stderr, "--keep %s: %s\n", keep->c_str(), error.message().c_str());
            return 2;
        }
        scratch = *keep;
    } else {
        std::string pattern = (fs::temp_directory_path() / "core-bench-XXXXXX").string();
        scratch = ::mkdtemp(pattern.data());
    }
    const std::string self = fs::canonical("/proc/self/exe").string();

    std::printf("making packages (%llu MiB and %llu MiB)...\n", static_cast<unsigned long long>(size_mib),
                static_cast<unsigned long long>(memory_size_mib));
    const Package timed = make_package(scratch / "timed", "1.0.0", size_mib * mib);
    const Package large = make_package(scratch / "large", "2.0.0", memory_size_mib * mib);

    test_support::HttpServer server;
    auto serve = [&](const std::string& base, const Package& package, const std::string& version) {
        test_support::Route manifest;
        manifest.body = package.manifest;
        server.set_route(base + "/manifest.json", manifest);
        test_support::Route body;
        body.body_file = package.zip;
        server.set_route(base + "/" + version + ".zip", body);
    };
    serve("/timed", timed, "1.0.0");
    serve("/large", large, "2.0.0");
    const std::string timed_url = server.base_url() + "/timed";

    // Each round: the peers first, so both sides start with the package file in the page cache.
    std::vector<double> curl_seconds, unzip_seconds, unzip_synced_seconds, download_seconds, install_seconds;
    std::vector<double> base_download_seconds, base_install_seconds;
    ChildRun ours{};
    ChildRun base{};
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d of %d...\n", round + 1, rounds);
        const fs::path peer_zip = scratch / "peer.zip";
        fs::remove(peer_zip);
        curl_seconds.push_back(run_timed(
            fmt::format("curl -s -o '{0}' '{1}/1.0.0.zip' && openssl sha256 '{0}' > /dev/null && sync '{0}'",
                        peer_zip.string(), timed_url)));
        fs::remove_all(scratch / "peer-out");
        unzip_seconds.push_back(run_timed(
            fmt::format("unzip -q -o '{}' -d '{}'", timed.zip.string(), (scratch / "peer-out").string())));
        fs::remove_all(scratch / "install-timed");
        ours = install_in_child(self.c_str(), timed_url, scratch / "install-timed", scratch / "timed.txt");
        download_seconds.push_back(ours.download_seconds);
        install_seconds.push_back(ours.install_seconds);
        if (baseline) {
            fs::remove_all(scratch / "install-baseline");
            base = install_in_child(baseline->c_str(), timed_url, scratch / "install-baseline",
                                    scratch / "baseline.txt");
            base_download_seconds.push_back(base.download_seconds);
            base_install_seconds.push_back(base.install_seconds);
        }
        // The launcher flushes what it extracted before it activates it; unzip leaves that to the
        // system, so it also runs once followed by a flush of its file system.
        fs::remove_all(scratch / "peer-synced");
        unzip_synced_seconds.push_back(
            run_timed(fmt::format("unzip -q -o '{}' -d '{}' && sync -f '{}'", timed.zip.string(),
                                  (scratch / "peer-synced").string(), (scratch / "peer-synced").string())));
    }
    const ChildRun big = install_in_child(self.c_str(), server.base_url() + "/large",
                                          scratch / "install-large", scratch / "large.txt");
    ChildRun base_big{};
    if (baseline) {
        fs::remove_all(scratch / "install-large");
        base_big = install_in_child(baseline->c_str(), server.base_url() + "/large",
                                    scratch / "install-large", scratch / "large.txt");
    }
    // Made last, so the memory figures above never include what making it took.
    const Package many = make_many_files_package(scratch / "many", "3.0.0", 20'000);
    serve("/many", many, "3.0.0");
    std::vector<double> unzip_many_seconds, many_seconds, base_many_seconds;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(scratch / "peer-many");
        unzip_many_seconds.push_back(
            run_timed(fmt::format("unzip -q -o '{}' -d '{}' && sync -f '{}'", many.zip.string(),
                                  (scratch / "peer-many").string(), (scratch / "peer-many").string())));
        fs::remove_all(scratch / "install-many");
        many_seconds.push_back(install_in_child(self.c_str(), server.base_url() + "/many",
                                                scratch / "install-many", scratch / "many.txt")
                                   .install_seconds);
        if (baseline) {
            fs::remove_all(scratch / "install-many");
            base_many_seconds.push_back(install_in_child(baseline->c_str(), server.base_url() + "/many",
                                                         scratch / "install-many", scratch / "many.txt")
                                            .install_seconds);
        }
    }

    std::printf("\nmedians (and min-max) of %d rounds\n%-44s %10s %10s %7s%s\n", rounds, "", "launcher",
                "peer", "ratio", baseline ? "   baseline   ratio" : "");
    auto row = [&](const std::string& label, const std::vector<double>& launcher,
                   const std::vector<double>& peer, const std::vector<double>& before, const char* what) {
        std::printf("%-44s %9.2fs %9.2fs %7.2f", label.c_str(), median(launcher), median(peer),
                    median(launcher) / median(peer));
        if (baseline) {
            std::printf(" %9.2fs %7.2f", median(before), median(before) / median(peer));
        }
        std::printf("  (%s)\n", what);
        // A median alone hides a round that went astray, so each side's spread is shown under it.
        auto spread = [](const std::vector<double>& values) {
            const auto [low, high] = std::minmax_element(values.begin(), values.end());
            return fmt::format("{:.2f}-{:.2f}s", *low, *high);
        };
        std::printf("%-44s launcher %s, peer %s", "  min-max", spread(launcher).c_str(),
                    spread(peer).c_str());
        if (baseline) {
            std::printf(", baseline %s", spread(before).c_str());
        }
        std::printf("\n");
    };
    row(fmt::format("download + verification, {} MiB", size_mib), download_seconds, curl_seconds,
        base_download_seconds, "curl -s -o, openssl sha256, sync");
    row(fmt::format("extraction + executable check, {} MiB", size_mib), install_seconds, unzip_seconds,
        base_install_seconds, "unzip -q");
    row("", install_seconds, unzip_synced_seconds, base_install_seconds, "unzip -q, sync -f");
    row("extraction + executable check, 20,000 files", many_seconds, unzip_many_seconds, base_many_seconds,
        "unzip -q, sync -f");
    auto memory = [&](const ChildRun& launcher, const ChildRun& before, std::uint64_t package_mib) {
        std::printf("%-44s %8.1f MiB", "peak memory of a whole install", launcher.peak_kib / 1024.0);
        if (baseline) {
            std::printf(" (baseline %.1f MiB)", before.peak_kib / 1024.0);
        }
        std::printf(" (%llu MiB package)\n", static_cast<unsigned long long>(package_mib));
    };
    memory(ours, base, size_mib);
    memory(big, base_big, memory_size_mib);
    if (keep) {
        std::printf("kept in %s\n", keep->c_str());
    } else {
        fs::remove_all(scratch);
    }
    return 0;
}
