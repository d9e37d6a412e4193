/*
 * Shows the Windows file-open dialog and turns the user's choice into file system paths. Opening
 * joins COM, creates the dialog, applies the optional filter and the flags, waits in Show, then
 * reads the shell items back. A cancelled dialog and a failed one both give an empty list; the
 * failures checked in open also write a line to stderr.
 */
#include "vantor_shell_zindle/file_dialog.hpp"

#include <windows.h>

#include <shobjidl.h>
#include <wrl/client.h>

#include <cstdio>

#include <fmt/format.h>

#include "support/utf8.hpp"

namespace vantor_shell_zindle {

namespace {

using Microsoft::WRL::ComPtr;

void report(const char* step, HRESULT result) {
    std::fputs(fmt::format("Could not open the file dialog: {} failed (0x{:08X})\n", step,
                           static_cast<unsigned long>(result))
                   .c_str(),
               stderr);
}

// COM on this thread for as long as the dialog is used, in the single-threaded apartment the
// dialog needs; a thread that already joined an apartment keeps it.
class ComScope {
  public:
    ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        // S_FALSE, for a thread already in this apartment, is a success too and needs its own
        // CoUninitialize. A failed join, such as RPC_E_CHANGED_MODE, must not be paired with one.
        if (SUCCEEDED(result_)) {
            CoUninitialize();
        }
    }

  private:
    HRESULT result_;
};

std::vector<std::filesystem::path> chosen_paths(IFileOpenDialog* dialog) {
    std::vector<std::filesystem::path> paths;
    ComPtr<IShellItemArray> items;
    DWORD count = 0;
    if (HRESULT r = dialog->GetResults(&items); FAILED(r) || FAILED(r = items->GetCount(&count))) {
        report("reading the choice", r);
        return paths;
    }
    for (DWORD i = 0; i < count; ++i) {
        ComPtr<IShellItem> item;
        wchar_t* path = nullptr;
        // An item without a file system path is skipped, so the list can be shorter than count.
        if (SUCCEEDED(items->GetItemAt(i, &item)) &&
            SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
            paths.emplace_back(path);
            CoTaskMemFree(path);
        }
    }
    return paths;
}

}  // namespace

// The star goes straight before each accepted extension: ".png" and ".jpg" become "*.png;*.jpg".
// With none accepted there is no filter, and open leaves the file types unset.
std::optional<FileTypeFilter> file_type_filter(const dom_types::FileDialogFilter& filter) {
    std::wstring patterns;
    for (const std::string& extension : filter.extensions) {
        if (is_plain_extension(extension)) {
            patterns += (patterns.empty() ? L"*" : L";*") + support::utf16_with_replacement(extension);
        }
    }
    if (patterns.empty()) {
        return std::nullopt;
    }
    return FileTypeFilter{support::utf16_with_replacement(filter.description), std::move(patterns)};
}

std::vector<std::filesystem::path> FileDialog::open(
    bool multiple, const std::optional<dom_types::FileDialogFilter>& filter) const {
    // Declared before the dialog so that it is destroyed after it: the interface must be released
    // before CoUninitialize.
    ComScope com;
    ComPtr<IFileOpenDialog> dialog;
    if (HRESULT r =
            CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog));
        FAILED(r)) {
        report("creating the dialog", r);
        return {};
    }
    if (auto type = filter ? file_type_filter(*filter) : std::nullopt) {
        // The spec only borrows the strings of type, which live until the end of this block.
        const COMDLG_FILTERSPEC spec{type->name.c_str(), type->patterns.c_str()};
        if (HRESULT r = dialog->SetFileTypes(1, &spec); FAILED(r)) {
            report("setting the file types", r);
            return {};
        }
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST;
    if (multiple) {
        options |= FOS_ALLOWMULTISELECT;
    }
    dialog->SetOptions(options);
    const HRESULT shown = dialog->Show(nullptr);
    // Cancelling arrives as a failure code, so it is tested before FAILED to keep it from being
    // reported.
    if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
        return {};
    }
    if (FAILED(shown)) {
        report("showing the dialog", shown);
        return {};
    }
    auto paths = chosen_paths(dialog.Get());
    if (!multiple && paths.size() > 1) {
        paths.resize(1);
    }
    return paths;
}

}  // namespace vantor_shell_zindle
