// The desktop's file-open dialog: zenity's file selection run as a child process, or the common
// item dialog on Windows. The calling thread (the UI thread) blocks while the dialog is open.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "dom_types/shell_services.hpp"

namespace vantor_shell_zindle {

class FileDialog {
  public:
#ifdef _WIN32
    FileDialog() = default;
#else
    // `program` is looked up in PATH unless it names a path.
    explicit FileDialog(std::string program = "zenity") : program_(std::move(program)) {}
#endif

    // The chosen paths in the order the dialog gives them; empty when the user cancelled or the
    // dialog could not be shown (which is reported on standard error).
    std::vector<std::filesystem::path> open(bool multiple,
                                            const std::optional<dom_types::FileDialogFilter>& filter) const;

  private:
#ifndef _WIN32
    std::string program_;
#endif
};

// A filter's extensions come from the page; only a dot followed by name characters (letters,
// digits, "._-+" and non-ASCII) can be read by a dialog as nothing but an extension.
bool is_plain_extension(const std::string& extension);

#ifdef _WIN32
// The dialog's one file type for a filter: the name as it stands and "*.png;*.jpg" for the plain
// extensions; nothing when the filter has none.
struct FileTypeFilter {
    std::wstring name;
    std::wstring patterns;
};
std::optional<FileTypeFilter> file_type_filter(const dom_types::FileDialogFilter& filter);
#else
// The dialog program's arguments. A filter's texts come from the page, so they are reduced to what
// the program can only read as a name and glob patterns: "|" leaves the name, extensions become
// case-insensitive "*.ext" patterns, and an entry that is not a plain ".ext" is left out. A filter
// with no usable extension adds none.
std::vector<std::string> file_dialog_arguments(bool multiple,
                                               const std::optional<dom_types::FileDialogFilter>& filter);

// The paths in the program's output: one per line.
std::vector<std::filesystem::path> parse_file_dialog_output(const std::string& output);
#endif

}  // namespace vantor_shell_zindle
