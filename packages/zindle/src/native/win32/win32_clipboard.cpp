/*
 * Reads and stores Unicode text on the Windows clipboard, converting to and from UTF-8. Each
 * method opens the clipboard itself and closes it on every path after a successful open, since
 * other programs cannot open it meanwhile.
 */
#include "win32_clipboard.hpp"

#include <cstdio>
#include <cstring>

#include "support/utf8.hpp"

namespace zindle::win32 {

std::optional<std::string> Win32Clipboard::get() {
    if (!::OpenClipboard(nullptr)) {
        std::fputs("Failed to open clipboard\n", stderr);
        return std::nullopt;
    }
    // Stays empty when the clipboard holds no text or its block cannot be locked. The block
    // belongs to the clipboard, so it is unlocked but never freed here.
    std::optional<std::string> text;
    HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    if (data != nullptr) {
        if (const auto* units = static_cast<const wchar_t*>(::GlobalLock(data))) {
            // Never past the block, whether or not its owner ended the text with a NUL.
            const std::size_t capacity = ::GlobalSize(data) / sizeof(wchar_t);
            std::size_t length = 0;
            while (length < capacity && units[length] != L'\0') {
                ++length;
            }
            text = support::utf8_with_replacement(std::wstring_view(units, length));
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

bool Win32Clipboard::set(std::string_view text) {
    std::wstring units = support::utf16_with_replacement(text);
    // The terminator is part of the stored data: "hi" takes 3 units, 6 bytes.
    units.push_back(L'\0');
    if (!::OpenClipboard(owner_)) {
        std::fputs("Failed to open clipboard\n", stderr);
        return false;
    }
    const std::size_t bytes = units.size() * sizeof(wchar_t);
    // SetClipboardData requires a movable block.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) {
        std::fputs("Failed to set clipboard: memory not allocated\n", stderr);
        ::CloseClipboard();
        return false;
    }
    void* memory = ::GlobalLock(block);
    if (memory == nullptr) {
        std::fputs("Failed to set clipboard: memory not locked\n", stderr);
        ::GlobalFree(block);
        ::CloseClipboard();
        return false;
    }
    // The old contents are emptied only after the copy, so a failed allocation or lock leaves them
    // in place.
    std::memcpy(memory, units.data(), bytes);
    ::GlobalUnlock(block);
    ::EmptyClipboard();
    const bool stored = ::SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!stored) {
        // The block is the clipboard's only once it is accepted.
        ::GlobalFree(block);
    }
    ::CloseClipboard();
    return stored;
}

}  // namespace zindle::win32
