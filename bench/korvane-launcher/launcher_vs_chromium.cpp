// Times the launcher's window against Chromium showing the same page as an
// application window (--app=file://...), on the same X server, both measured the same way from
// outside the process:
//   first frame  process start until the window's pixels show the interface: the last change of
//                the window's image before it stays the same for four seconds showing the
//                interface (at most 1 % of its pixels apart from the reference screenshot);
//   memory       5 s after the first frame, the proportional set size (PSS) of the whole process
//                tree, as the kernel gives it and split into anonymous, file-backed and shared-memory
//                parts. The file-backed part moves with whatever else on the machine maps the same
//                libraries (the software GL driver's compiler is shared by every program drawing
//                with it), so the tree's pages are also counted in two ways that do not: the PSS
//                it would have if only it and the X server (SERVER_PID) ran, and each resident page
//                counted once, however many processes map it;
//   idle CPU     CPU seconds per second of the whole process tree over the 5 s that follow;
//   motion CPU   the same over 3 s in which the pointer moves over an empty part of the window
//                (about 120 moves a second), where nothing on screen changes.
// For the launcher it also reads its per-frame draw log (KORVANE_VANTOR_DRAW_LOG): the frames drawn
// over the motion period, and the view's own time per unchanged frame over 2 s more in which the
// pointer crosses between two parts of the window that look alike (the footer and the margin
// beside it), so that each crossing moves the hover and draws a frame that shows nothing new.
//
//   launcher_vs_chromium LAUNCHER PAGE.html REFERENCE.png [RUNS [SERVER_PID]]
// Needs DISPLAY; runs the two in turn, RUNS times each (default 5), and prints each run, then the
// minimum, median and maximum of each figure. Counting pages needs the right to read page frame
// numbers (CAP_SYS_ADMIN); without it those lines show -1.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};

std::optional<Image> read_png(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return std::nullopt;
    }
    png.format = PNG_FORMAT_RGBA;
    Image image{static_cast<int>(png.width), static_cast<int>(png.height), {}};
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        return std::nullopt;
    }
    return image;
}

// The screen's pixels where the window lies (from the root: a window's own image leaves out
// child windows of another depth, where Chromium draws), as RGB.
std::vector<unsigned char> capture(Display* display, Window w, int width, int height) {
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, width, height, AllPlanes, ZPixmap);
    std::vector<unsigned char> rgb;
    if (image == nullptr) {
        return rgb;
    }
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const unsigned long p = XGetPixel(image, column, row);
            rgb.push_back(static_cast<unsigned char>((p >> 16) & 0xFF));
            rgb.push_back(static_cast<unsigned char>((p >> 8) & 0xFF));
            rgb.push_back(static_cast<unsigned char>(p & 0xFF));
        }
    }
    XDestroyImage(image);
    return rgb;
}

// Pixels whose channels differ by more than 16.
std::size_t differing_pixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    if (a.size() != b.size()) {
        return SIZE_MAX;
    }
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); i += 3) {
        n += std::abs(a[i] - b[i]) > 16 || std::abs(a[i + 1] - b[i + 1]) > 16 ||
             std::abs(a[i + 2] - b[i + 2]) > 16;
    }
    return n;
}

// The viewable top-level window of the reference's size whose WM_NAME contains `title`.
Window find_window(Display* display, const std::string& title, const Image& reference) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a) || a.map_state != IsViewable ||
            a.width != reference.width || a.height != reference.height) {
            continue;
        }
        // Whatever the encoding (Chromium's is UTF8_STRING, which XFetchName refuses): the titles
        // looked for are ASCII.
        XTextProperty name{};
        if (XGetWMName(display, children[i], &name) && name.value != nullptr) {
            if (std::string(reinterpret_cast<const char*>(name.value), name.nitems).find(title) !=
                std::string::npos) {
                found = children[i];
            }
            XFree(name.value);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

pid_t spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
            const fs::path& err_file) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        env_text.emplace_back(*e);
    }
    for (const auto& [k, v] : env) {
        env_text.push_back(k + "=" + v);
    }
    std::vector<char*> envp, argv;
    for (auto& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args_copy = args;
    for (auto& a : args_copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP);  // its own group, so the tree is ended together
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// The process and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
    std::map<pid_t, pid_t> parents;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) {
                continue;
            }
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            parents[pid] = parent;
        }
        closedir(proc);
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    return tree;
}

// Memory in MiB: all of it, then its anonymous, file-backed and shared-memory parts.
struct Memory {
    double total = 0, anon = 0, file = 0, shmem = 0;
};

Memory tree_pss(pid_t root) {
    Memory kib;
    const std::array<std::pair<const char*, double Memory::*>, 4> fields{{{"Pss:", &Memory::total},
                                                                          {"Pss_Anon:", &Memory::anon},
                                                                          {"Pss_File:", &Memory::file},
                                                                          {"Pss_Shmem:", &Memory::shmem}}};
    for (const pid_t pid : process_tree(root)) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        for (std::string line; std::getline(rollup, line);) {
            for (const auto& [name, field] : fields) {
                if (line.rfind(name, 0) == 0) {
                    kib.*field += std::atof(line.c_str() + std::strlen(name));
                }
            }
        }
    }
    return {kib.total / 1024, kib.anon / 1024, kib.file / 1024, kib.shmem / 1024};
}

// Each resident physical page of the given processes, with the number of times they map it.
std::map<std::uint64_t, int> resident_frames(const std::vector<pid_t>& pids) {
    constexpr std::uint64_t present = 1ULL << 63, pfn_mask = (1ULL << 55) - 1;
    const auto page_size = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    std::map<std::uint64_t, int> frames;
    for (const pid_t pid : pids) {
        const std::string dir = "/proc/" + std::to_string(pid);
        std::ifstream smaps(dir + "/smaps");
        const int pagemap = ::open((dir + "/pagemap").c_str(), O_RDONLY);
        if (pagemap < 0) {
            continue;
        }
        unsigned long start = 0, end = 0;
        std::vector<std::uint64_t> entries;
        for (std::string line; std::getline(smaps, line);) {
            if (std::sscanf(line.c_str(), "%lx-%lx ", &start, &end) == 2) {
                continue;
            }
            // Only mappings with something resident are read: Chromium reserves terabytes.
            if (line.rfind("Rss:", 0) != 0 || std::atol(line.c_str() + 4) == 0) {
                continue;
            }
            entries.resize((end - start) / page_size);
            const ssize_t got = ::pread(pagemap, entries.data(), entries.size() * 8,
                                        static_cast<off_t>(start / page_size * 8));
            for (std::size_t i = 0; got > 0 && i < static_cast<std::size_t>(got) / 8; ++i) {
                // Without the right to read frame numbers they read as 0.
                if ((entries[i] & present) != 0 && (entries[i] & pfn_mask) != 0) {
                    ++frames[entries[i] & pfn_mask];
                }
            }
        }
        ::close(pagemap);
    }
    return frames;
}

// The tree's memory counted from its pages, in two ways that do not depend on what else runs on
// the machine: `alone`, the PSS the tree would have if only it and the X server `server` mapped
// pages (a page the server maps too is shared out between them as the kernel's PSS does), and
// `once`, every resident page counted once however many processes map it. Both have total -1
// where page frame numbers cannot be read.
struct PageCounts {
    Memory alone, once;
};

PageCounts tree_page_counts(pid_t root, pid_t server) {
    constexpr std::uint64_t anon_flag = 1ULL << 12, swapbacked_flag = 1ULL << 14;
    const std::map<std::uint64_t, int> tree = resident_frames(process_tree(root));
    const std::map<std::uint64_t, int> server_frames =
        server > 0 ? resident_frames({server}) : std::map<std::uint64_t, int>{};
    PageCounts counts;
    const int page_flags = ::open("/proc/kpageflags", O_RDONLY);
    if (tree.empty() || page_flags < 0) {
        counts.alone.total = counts.once.total = -1;
        if (page_flags >= 0) {
            ::close(page_flags);
        }
        return counts;
    }
    const double page_mib = static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024 * 1024);
    for (const auto& [frame, maps] : tree) {
        std::uint64_t flags = 0;
        if (::pread(page_flags, &flags, 8, static_cast<off_t>(frame * 8)) != 8) {
            flags = 0;
        }
        const auto found = server_frames.find(frame);
        const int server_maps = found == server_frames.end() ? 0 : found->second;
        const double alone = page_mib * maps / (maps + server_maps);
        double Memory::*part = (flags & anon_flag) != 0         ? &Memory::anon
                               : (flags & swapbacked_flag) != 0 ? &Memory::shmem
                                                                : &Memory::file;
        counts.alone.*part += alone;
        counts.alone.total += alone;
        counts.once.*part += page_mib;
        counts.once.total += page_mib;
    }
    ::close(page_flags);
    return counts;
}

// User and system CPU seconds of the tree's live processes.
double tree_cpu_seconds(pid_t root) {
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    double total = 0;
    for (const pid_t pid : process_tree(root)) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 2));
        std::vector<std::string> fields;
        for (std::string f; rest >> f;) {
            fields.push_back(f);
        }
        // utime and stime are fields 14 and 15 of the whole line, 12 and 13 after the name.
        if (fields.size() > 12) {
            total += (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / ticks;
        }
    }
    return total;
}

struct Run {
    double first_frame_ms = -1;
    Memory pss;
    PageCounts pages;
    double idle_cpu_per_second = 0;
    double motion_cpu_per_second = 0;
    double frames = -1;    // the launcher's frames while the pointer moved
    double frame_ms = -1;  // the launcher's own time per unchanged frame
};

std::vector<unsigned char> rgb_of(const Image& image) {
    std::vector<unsigned char> rgb;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        rgb.insert(rgb.end(), &image.rgba[i], &image.rgba[i + 3]);
    }
    return rgb;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return -1;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The "total=" of the draw log lines after the first `skip` bytes.
std::vector<double> draw_totals(const fs::path& log, std::size_t skip) {
    std::ifstream in(log);
    in.seekg(static_cast<std::streamoff>(skip));
    std::vector<double> totals;
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find("total=");
        if (line.rfind("[vantor-draw]", 0) == 0 && at != std::string::npos) {
            totals.push_back(std::atof(line.c_str() + at + 6));
        }
    }
    return totals;
}

// CPU seconds per second of the tree while `during` runs.
template <class F>
double cpu_per_second(pid_t pid, F&& during) {
    const double cpu0 = tree_cpu_seconds(pid);
    const Clock::time_point c0 = Clock::now();
    during();
    return (tree_cpu_seconds(pid) - cpu0) / std::chrono::duration<double>(Clock::now() - c0).count();
}

// Moves the pointer to and fro over the empty middle of the 620 by 330 interface for `length`.
void move_pointer_over(Display* display, Window w, std::chrono::milliseconds length) {
    const Clock::time_point end = Clock::now() + length;
    for (int step = 0; Clock::now() < end; ++step) {
        const int x = 300 + (step % 60) * 2;
        const int y = 120 + (step % 40) * 2;
        XWarpPointer(display, None, w, 0, 0, 0, 0, x, y);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::microseconds(8'333));
    }
}

// Moves the pointer between the footer and the launcher's padding beside it, 30 times a second.
void cross_pointer_over(Display* display, Window w, std::chrono::milliseconds length) {
    const Clock::time_point end = Clock::now() + length;
    for (int step = 0; Clock::now() < end; ++step) {
        XWarpPointer(display, None, w, 0, 0, 0, 0, step % 2 == 0 ? 10 : 300, 150);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::microseconds(33'333));
    }
}

// The first complete frame is the moment the window last changed before it stayed the same for
// four seconds: its interface is then all there. Only changed images are kept while watching.
Run measure(Display* display, pid_t server, const std::vector<std::string>& command,
            const std::map<std::string, std::string>& env, const std::string& title, const Image& size,
            const fs::path& scratch) {
    Run run;
    const fs::path err = scratch / "stderr";
    const Clock::time_point t0 = Clock::now();
    const pid_t pid = spawn(command, env, err);
    if (pid <= 0) {
        std::fprintf(stderr, "could not start %s\n", command[0].c_str());
        return run;
    }
    const Clock::time_point limit = t0 + std::chrono::seconds(60);
    // On a loaded machine a window can stay empty for seconds before its first frame: only an
    // image that shows the interface counts as settled.
    const std::vector<unsigned char> reference = rgb_of(size);
    auto shows_interface = [&](const std::vector<unsigned char>& image) {
        return differing_pixels(image, reference) <= static_cast<std::size_t>(size.width * size.height / 100);
    };
    Window w = 0;
    std::vector<unsigned char> last;
    Clock::time_point last_change = t0;
    while (Clock::now() < limit) {
        if (w == 0) {
            w = find_window(display, title, size);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // A pause between captures keeps the watcher from taking a whole core from the program it
        // watches on the two benchmark cores; it bounds the figure's resolution to a few ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const Clock::time_point at = Clock::now();
        std::vector<unsigned char> now = capture(display, w, size.width, size.height);
        if (last.empty() || differing_pixels(now, last) > 0) {
            last = std::move(now);
            last_change = at;
        } else if (at - last_change > std::chrono::seconds(4) && shows_interface(last)) {
            run.first_frame_ms = std::chrono::duration<double, std::milli>(last_change - t0).count();
            break;
        }
    }
    std::fprintf(stderr, "%s: first complete frame %.0f ms\n", command[0].c_str(), run.first_frame_ms);
    if (run.first_frame_ms >= 0) {
        // Five seconds after the first complete frame.
        std::this_thread::sleep_until(last_change + std::chrono::seconds(5));
        run.pss = tree_pss(pid);
        run.pages = tree_page_counts(pid, server);
        run.idle_cpu_per_second =
            cpu_per_second(pid, [] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
        const std::size_t log_size = fs::exists(err) ? fs::file_size(err) : 0;
        run.motion_cpu_per_second =
            cpu_per_second(pid, [&] { move_pointer_over(display, w, std::chrono::milliseconds(3000)); });
        // The last frames may still be drawing.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.frames = static_cast<double>(draw_totals(err, log_size).size());
        const std::size_t crossing_log_size = fs::exists(err) ? fs::file_size(err) : 0;
        cross_pointer_over(display, w, std::chrono::milliseconds(2000));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.frame_ms = median(draw_totals(err, crossing_log_size));
        std::fprintf(stderr,
                     "%s: PSS %.1f MiB (anonymous %.1f, file %.1f, shared memory %.1f); with only the X "
                     "server %.1f MiB (file %.1f); pages counted once %.1f MiB (file %.1f); idle %.3f s/s, "
                     "motion %.3f s/s\n",
                     command[0].c_str(), run.pss.total, run.pss.anon, run.pss.file, run.pss.shmem,
                     run.pages.alone.total, run.pages.alone.file, run.pages.once.total, run.pages.once.file,
                     run.idle_cpu_per_second, run.motion_cpu_per_second);
    } else if (w == 0) {
        std::fprintf(stderr, "%s: the window never appeared\n", command[0].c_str());
    } else {
        // For a person to look at.
        const std::string shot = fs::path(command[0]).filename().string() + "-last.png";
        png_image png{};
        png.version = PNG_IMAGE_VERSION;
        png.width = static_cast<png_uint_32>(size.width);
        png.height = static_cast<png_uint_32>(size.height);
        png.format = PNG_FORMAT_RGB;
        png_image_write_to_file(&png, shot.c_str(), 0, last.data(), 0, nullptr);
        std::fprintf(stderr,
                     "%s: the window never showed the interface for four seconds; its last image is in %s\n",
                     command[0].c_str(), shot.c_str());
    }
    // Chromium makes process groups of its own: end every descendant, then the group.
    for (const pid_t member : process_tree(pid)) {
        ::kill(member, SIGKILL);
    }
    ::kill(-pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return run;
}

// Windows come and go while the tool looks at them (Chromium's start-up windows): those errors
// only mean "not that one".
int ignore_x_error(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: launcher_vs_chromium LAUNCHER PAGE.html REFERENCE.png [RUNS [SERVER_PID]]\n",
                   stderr);
        return 2;
    }
    const std::string launcher = argv[1];
    const fs::path page = fs::absolute(argv[2]);
    const auto reference = read_png(argv[3]);
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    const pid_t server = argc > 5 ? static_cast<pid_t>(std::atoi(argv[5])) : 0;
    Display* display = XOpenDisplay(nullptr);
    XSetErrorHandler(ignore_x_error);
    if (!reference || display == nullptr) {
        std::fputs("launcher_vs_chromium: no reference image or no display\n", stderr);
        return 2;
    }
    const fs::path scratch = fs::temp_directory_path() / ("launcher-vs-chromium-" + std::to_string(getpid()));
    std::vector<Run> ours, theirs;
    for (int i = 0; i < runs; ++i) {
        fs::remove_all(scratch);
        fs::create_directories(scratch / "data");
        ours.push_back(
            measure(display, server, {launcher},
                    {{"HALVARO_LAUNCHER_DIR", (scratch / "data").string()}, {"KORVANE_VANTOR_DRAW_LOG", "1"}},
                    "Korvane World Launcher", *reference, scratch));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
        theirs.push_back(measure(
            display, server,
            {"/usr/bin/chromium", "--app=file://" + page.string(), "--test-type", "--window-size=620,330",
             "--window-position=0,0", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--no-default-browser-check", "--user-data-dir=" + (scratch / "profile").string()},
            {}, page.filename().string(), *reference, scratch));
    }
    fs::remove_all(scratch);
    // Each figure's minimum, median and maximum over the runs that showed the interface.
    auto spread = [](const std::vector<Run>& rs, auto&& field) {
        std::vector<double> v;
        for (const Run& r : rs) {
            if (r.first_frame_ms >= 0) {
                v.push_back(field(r));
            }
        }
        std::sort(v.begin(), v.end());
        return v.empty() ? std::array<double, 3>{-1, -1, -1}
                         : std::array<double, 3>{v.front(), median(v), v.back()};
    };
    auto row = [&](const char* name, const char* format, auto&& field, bool both) {
        std::printf("%-40s", name);
        for (const auto* side : {&ours, &theirs}) {
            const std::array<double, 3> s = spread(*side, field);
            std::string cell;
            for (const double value : s) {
                char text[32];
                std::snprintf(text, sizeof text, format, value);
                cell += (cell.empty() ? "" : " / ") + std::string(text);
            }
            std::printf(" %26s", side == &ours || both ? cell.c_str() : "-");
        }
        std::printf("\n");
    };
    std::printf("%d runs each, alternated; min / median / max of the runs that showed the interface\n", runs);
    std::printf("%-40s %26s %26s\n", "", "launcher", "chromium");
    row(
        "first complete frame (ms)", "%.0f", [](const Run& r) { return r.first_frame_ms; }, true);
    row(
        "PSS of the process tree (MiB)", "%.1f", [](const Run& r) { return r.pss.total; }, true);
    row(
        "  anonymous", "%.1f", [](const Run& r) { return r.pss.anon; }, true);
    row(
        "  file-backed", "%.1f", [](const Run& r) { return r.pss.file; }, true);
    row(
        "  shared memory", "%.1f", [](const Run& r) { return r.pss.shmem; }, true);
    row(
        "PSS with only the X server beside (MiB)", "%.1f", [](const Run& r) { return r.pages.alone.total; },
        true);
    row(
        "  anonymous", "%.1f", [](const Run& r) { return r.pages.alone.anon; }, true);
    row(
        "  file-backed", "%.1f", [](const Run& r) { return r.pages.alone.file; }, true);
    row(
        "  shared memory", "%.1f", [](const Run& r) { return r.pages.alone.shmem; }, true);
    row(
        "resident pages counted once (MiB)", "%.1f", [](const Run& r) { return r.pages.once.total; }, true);
    row(
        "  file-backed", "%.1f", [](const Run& r) { return r.pages.once.file; }, true);
    row(
        "idle CPU (s per s)", "%.3f", [](const Run& r) { return r.idle_cpu_per_second; }, true);
    row(
        "CPU while the pointer moves (s/s)", "%.3f", [](const Run& r) { return r.motion_cpu_per_second; },
        true);
    row(
        "frames drawn while it moves (3 s)", "%.0f", [](const Run& r) { return r.frames; }, false);
    row(
        "view's time per unchanged frame (ms)", "%.3f", [](const Run& r) { return r.frame_ms; }, false);
    XCloseDisplay(display);
    return 0;
}
