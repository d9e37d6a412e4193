// The demo release service (tools/demo/release_service.py) run as a child of the test, with the
// demo game as its release; the requests it saw are read back from its output.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher_process.hpp"

namespace launcher_test {

struct ServiceOptions {
    std::string version = "1.0.0";
    int drip_ms = 0;
    int manifest_delay_ms = 0;
    bool bad_manifest = false;
    std::uint64_t package_size = 0;  // 0: the package's own
    // Sends half of the package, says "holding at ...", and the rest once this file exists.
    std::filesystem::path hold_at_half{};
};

class ReleaseService {
  public:
    ReleaseService(const std::filesystem::path& folder, const ServiceOptions& options = {}) {
        std::filesystem::create_directories(folder);
        std::vector<std::string> args{KORVANE_RELEASE_SERVICE,
                                      "--game",
                                      KORVANE_DEMO_GAME,
                                      "--port",
                                      "0",
                                      "--version",
                                      options.version,
                                      "--drip-ms",
                                      std::to_string(options.drip_ms),
                                      "--manifest-delay-ms",
                                      std::to_string(options.manifest_delay_ms)};
        if (options.bad_manifest) {
            args.push_back("--bad-manifest");
        }
        if (options.package_size != 0) {
            args.insert(args.end(), {"--package-size", std::to_string(options.package_size)});
        }
        if (!options.hold_at_half.empty()) {
            args.insert(args.end(), {"--hold-at-half", options.hold_at_half.string()});
        }
        process_ = std::make_unique<ChildProcess>("/usr/bin/python3", args,
                                                  std::map<std::string, std::string>{}, folder);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (base_.empty() && std::chrono::steady_clock::now() < until && process_->running()) {
            const std::string out = process_->out();
            if (const auto at = out.find("serving ");
                at != std::string::npos && out.find('\n', at) != std::string::npos) {
                base_ = out.substr(at + 8, out.find('\n', at) - at - 8);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    // "http://127.0.0.1:PORT/native-releases", or empty when the service did not start.
    const std::string& base() const { return base_; }
    std::string error_output() const { return process_->err(); }

    // Whether the service writes a line beginning with `start` within the timeout.
    bool wait_for_line(const std::string& start, std::chrono::milliseconds timeout) const {
        const auto until = std::chrono::steady_clock::now() + timeout;
        std::string after_line_end = "\n";
        after_line_end += start;
        for (;;) {
            const std::string out = process_->out();
            if (out.starts_with(start) || out.find(after_line_end) != std::string::npos) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= until || !process_->running()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // The paths of the requests seen so far, in order.
    std::vector<std::string> requests() const {
        std::vector<std::string> paths;
        std::istringstream lines(process_->out());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("GET ", 0) == 0) {
                paths.push_back(line.substr(4, line.rfind(' ') - 4));
            }
        }
        return paths;
    }

  private:
    std::unique_ptr<ChildProcess> process_;
    std::string base_;
};

}  // namespace launcher_test
