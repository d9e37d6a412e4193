/*
 * Lets the user choose files by running an external dialog program and reading the paths it
 * prints. FileDialog::open() builds the command line with file_dialog_arguments(), runs the
 * program and splits its output with parse_file_dialog_output(). A program that cannot be run, a
 * cancelled dialog and an empty choice all end as an empty list.
 */
#include "vantor_shell_zindle/file_dialog.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "platform/process.hpp"

namespace vantor_shell_zindle {

namespace {

// ASCII only, so the bytes of a UTF-8 sequence are never taken for letters.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// "*.[pP][nN][gG]" for ".png"; nothing for anything but a plain extension.
std::optional<std::string> extension_pattern(const std::string& extension) {
    if (!is_plain_extension(extension)) {
        return std::nullopt;
    }
    std::string pattern = "*.";
    // Starts after the dot, which the pattern already has. Only letters get a two-case class:
    // ".mp4" gives "*.[mM][pP]4".
    for (std::size_t i = 1; i < extension.size(); ++i) {
        const char c = extension[i];
        if (is_ascii_letter(c)) {
            pattern += fmt::format("[{}{}]", ascii_lower(c), ascii_upper(c));
        } else {
            pattern += c;
        }
    }
    return pattern;
}

}  // namespace

std::vector<std::string> file_dialog_arguments(bool multiple,
                                               const std::optional<dom_types::FileDialogFilter>& filter) {
    std::vector<std::string> args{"--file-selection"};
    if (multiple) {
        args.emplace_back("--multiple");
        // parse_file_dialog_output() splits at this same newline.
        args.emplace_back("--separator=\n");
    }
    if (filter) {
        std::string patterns;
        for (const std::string& extension : filter->extensions) {
            if (auto pattern = extension_pattern(extension)) {
                patterns += " " + *pattern;
            }
        }
        // When no extension is usable, the filter is left out instead of being sent without
        // patterns.
        if (!patterns.empty()) {
            std::string name;
            for (const char c : filter->description) {
                // The '|' parts the name from the patterns, so the name must not hold one. The
                // result reads "--file-filter=Images | *.[pP][nN][gG]".
                if (c != '|' && c != '\n' && c != '\r') {
                    name += c;
                }
            }
            args.push_back("--file-filter=" + name + " |" + patterns);
        }
    }
    return args;
}

std::vector<std::filesystem::path> parse_file_dialog_output(const std::string& output) {
    std::vector<std::filesystem::path> paths;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        // Empty lines give no path, and the last line may lack its newline: "/a\n\n/b" gives "/a"
        // and "/b".
        if (end > start) {
            paths.emplace_back(output.substr(start, end - start));
        }
        start = end + 1;
    }
    return paths;
}

std::vector<std::filesystem::path> FileDialog::open(
    bool multiple, const std::optional<dom_types::FileDialogFilter>& filter) const {
    auto run = platform::run_and_capture(program_, file_dialog_arguments(multiple, filter));
    if (!run) {
        std::fputs(fmt::format("Could not open the file dialog: {}\n", run.error()).c_str(), stderr);
        return {};
    }
    // 1 is a cancelled or closed dialog; any other failure has been reported by the program itself.
    if (run->status != 0) {
        return {};
    }
    auto paths = parse_file_dialog_output(run->output);
    // A caller that asked for one file gets at most one, whatever was printed.
    if (!multiple && paths.size() > 1) {
        paths.resize(1);
    }
    return paths;
}

}  // namespace vantor_shell_zindle
