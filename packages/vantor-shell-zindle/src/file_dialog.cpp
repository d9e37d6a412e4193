/*
 * Tells whether an extension such as ".tar.gz" is a dot followed only by name characters, so that
 * spaces, separators and pattern signs are refused.
 */
#include "vantor_shell_zindle/file_dialog.hpp"

namespace vantor_shell_zindle {

bool is_plain_extension(const std::string& extension) {
    if (extension.size() < 2 || extension[0] != '.') {
        return false;
    }
    for (std::size_t i = 1; i < extension.size(); ++i) {
        const char c = extension[i];
        // Bytes from 0x80 up belong to UTF-8 sequences and pass.
        const bool name_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '.' || c == '_' || c == '-' || c == '+' ||
                               static_cast<unsigned char>(c) >= 0x80;
        if (!name_char) {
            return false;
        }
    }
    return true;
}

}  // namespace vantor_shell_zindle
