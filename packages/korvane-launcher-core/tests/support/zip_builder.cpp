/*
 * Writes test archives with libzip, then edits the finished bytes for the forms libzip does not
 * offer. write_zip must come first: patch_file and the two functions that rework the end record
 * read the whole file, change it in memory and write it back. The byte helpers convert between
 * numbers and the little-endian fields of the ZIP format. Reading a file that fails gives an empty
 * string, while writing one that fails throws.
 */
#include "zip_builder.hpp"

#include <openssl/evp.h>
#include <zip.h>

#include <span>
#include <stdexcept>

#include "platform/file.hpp"
#include "platform/file_system.hpp"
#include "support/path_text.hpp"

namespace fs = std::filesystem;

namespace test_support {

namespace {

// The CRC-32 that ZIP uses, one bit at a time. The bracketed subtraction gives all ones when the
// low bit is set and zero otherwise, so the polynomial is applied only then. An empty string gives
// 0.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

// Lowest byte first: 0x7075 at width 2 becomes the bytes 75 70.
std::string little_endian_bytes(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// libzip writes the Unicode path field itself and lets no caller set one, so the field goes in
// under an identifier of no meaning and is renamed in the written bytes.
constexpr zip_uint16_t stand_in_field = 0x5A5A;
constexpr zip_uint16_t unicode_path_field = 0x7075;

}  // namespace

void write_zip(const fs::path& path, const std::vector<ZipEntry>& entries) {
    std::vector<std::string> fields;  // each Unicode path field, its size first
    int error = 0;
    zip_t* archive =
        zip_open(support::path_utf8_for_display(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("zip_open failed");
    }
    for (const ZipEntry& entry : entries) {
        zip_int64_t index = -1;
        if (!entry.name.empty() && entry.name.back() == '/') {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip keeps a pointer to the data rather than a copy, so the entries must stay
            // unchanged until zip_close has written them.
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            // A file whose name is already in the archive replaces the earlier one; a folder added
            // twice fails instead.
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // libzip takes over the source only when the add succeeds.
                zip_source_free(source);
            }
        }
        if (index < 0) {
            throw std::runtime_error(std::string("zip add failed: ") + zip_strerror(archive));
        }
        const auto i = static_cast<zip_uint64_t>(index);
        if (entry.stored) {
            zip_set_file_compression(archive, i, ZIP_CM_STORE, 0);
        }
        // The mode fills the upper 16 bits of the attributes: 040755 is 0x41ED, stored as
        // 0x41ED0000. The host tells a reader whether those bits count as a Unix mode.
        if (entry.unix_mode) {
            const zip_uint8_t host = entry.dos_attributes ? ZIP_OPSYS_DOS : ZIP_OPSYS_UNIX;
            zip_file_set_external_attributes(archive, i, 0, host, *entry.unix_mode << 16);
        }
        // The traditional method: libzip writes it without a crypto library, and the Windows
        // build's libzip has none.
        if (entry.encrypted && zip_file_set_encryption(archive, i, ZIP_EM_TRAD_PKWARE, "secret") != 0) {
            throw std::runtime_error(std::string("zip encryption failed: ") + zip_strerror(archive));
        }
        if (entry.unicode_path) {
            // The field is a version byte, the checksum of made_for and the new name. Giving
            // made_for a name other than the entry's own yields a field that readers should
            // ignore.
            const std::string field = '\x01' + little_endian_bytes(crc32(entry.unicode_path->made_for), 4) +
                                      entry.unicode_path->name;
            if (zip_file_extra_field_set(archive, i, stand_in_field, ZIP_EXTRA_FIELD_NEW,
                                         reinterpret_cast<const zip_uint8_t*>(field.data()),
                                         static_cast<zip_uint16_t>(field.size()),
                                         ZIP_FL_LOCAL | ZIP_FL_CENTRAL) != 0) {
                throw std::runtime_error(std::string("zip extra field failed: ") + zip_strerror(archive));
            }
            // The size comes first, as it stands between identifier and content in the file; it
            // makes the search below more exact.
            fields.push_back(little_endian_bytes(field.size(), 2) + field);
        }
    }
    if (zip_close(archive) != 0) {
        // The text belongs to the archive, so it is copied before zip_discard frees it.
        std::string text = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("zip_close failed: " + text);
    }
    for (const std::string& field : fields) {
        for (int header = 0; header < 2; ++header) {  // the local one, then the central one
            patch_file(path, little_endian_bytes(stand_in_field, 2) + field,
                       little_endian_bytes(unicode_path_field, 2) + field);
        }
    }
}

namespace {

// Goes from the highest byte down, so 50 4B 05 06 gives 0x06054b50. The cast keeps bytes above
// 0x7F from being sign-extended. Width is at most 4.
std::uint32_t read_le(const std::string& bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

void write_le(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

void hide_directory_copy_in_comment(const fs::path& path) {
    std::string bytes = read_whole_file(path);
    constexpr std::size_t end_size = 22;
    const std::size_t end = bytes.size() - end_size;
    // The size test comes first: for a file under 22 bytes the subtraction above has wrapped, and
    // end must not be used.
    if (bytes.size() < end_size || read_le(bytes, end, 4) != 0x06054b50 || read_le(bytes, end + 20, 2) != 0) {
        throw std::runtime_error("the archive does not end in an end record without a comment");
    }
    const std::uint32_t directory_size = read_le(bytes, end + 12, 4);
    const std::uint32_t directory_offset = read_le(bytes, end + 16, 4);
    const std::string directory = bytes.substr(directory_offset, directory_size);
    // Copied before the comment length changes, so the hidden record still says it has no comment
    // and ends the file properly.
    std::string hidden_end = bytes.substr(end);
    // For a 1000-byte archive with a 150-byte directory, the copy starts at 1000, the real record
    // gets a comment length of 172 and the file grows to 1172 bytes.
    write_le(hidden_end, 16, static_cast<std::uint32_t>(bytes.size()), 4);  // the copy follows the real end
    write_le(bytes, end + 20, static_cast<std::uint32_t>(directory.size() + end_size), 2);
    bytes += directory;
    bytes += hidden_end;
    write_whole_file(path, bytes);
}

void add_zip64_end_records(const fs::path& path) {
    std::string bytes = read_whole_file(path);
    constexpr std::size_t end_size = 22;
    const std::size_t end = bytes.size() - end_size;
    if (bytes.size() < end_size || read_le(bytes, end, 4) != 0x06054b50 || read_le(bytes, end + 20, 2) != 0) {
        throw std::runtime_error("the archive does not end in an end record without a comment");
    }
    const std::uint32_t entries = read_le(bytes, end + 10, 2);
    const std::uint32_t directory_size = read_le(bytes, end + 12, 4);
    const std::uint32_t directory_offset = read_le(bytes, end + 16, 4);
    // The record takes 56 bytes; its size field says 44 because it leaves out the signature and
    // itself, 12 bytes together.
    std::string zip64_end = little_endian_bytes(0x06064b50, 4) + little_endian_bytes(44, 8) +
                            little_endian_bytes(45, 2) + little_endian_bytes(45, 2) +
                            little_endian_bytes(0, 4) + little_endian_bytes(0, 4) +
                            little_endian_bytes(entries, 8) + little_endian_bytes(entries, 8) +
                            little_endian_bytes(directory_size, 8) + little_endian_bytes(directory_offset, 8);
    // The locator points at end, where the Zip64 record now starts. With end at 978, the locator
    // lies at 1034 and the old end record at 1054.
    const std::string locator = little_endian_bytes(0x07064b50, 4) + little_endian_bytes(0, 4) +
                                little_endian_bytes(end, 8) + little_endian_bytes(1, 4);
    std::string end_record = bytes.substr(end);
    // Fields filled with ones send a reader to the Zip64 record for the real values.
    write_le(end_record, 8, 0xFFFF, 2);
    write_le(end_record, 10, 0xFFFF, 2);
    write_le(end_record, 12, 0xFFFFFFFF, 4);
    write_le(end_record, 16, 0xFFFFFFFF, 4);
    bytes.resize(end);
    bytes += zip64_end + locator + end_record;
    write_whole_file(path, bytes);
}

// Through the system's own calls, which reach paths of any length; nothing for a file that cannot
// be read.
std::string read_whole_file(const fs::path& path) {
    return platform::read_file(path).value_or(std::string());
}

void write_whole_file(const fs::path& path, const std::string& content) {
    auto file = platform::File::create_or_truncate(path);
    if (!file || !file->write_all(std::as_bytes(std::span(content.data(), content.size())))) {
        throw std::runtime_error("could not write " + support::path_utf8_for_display(path));
    }
}

void patch_file(const fs::path& path, const std::string& from, const std::string& to) {
    std::string content = read_whole_file(path);
    std::size_t at = content.find(from);
    // A file that cannot be read is empty here, so it ends in this error too. Equal lengths keep
    // the archive's offsets valid.
    if (at == std::string::npos || from.size() != to.size()) {
        throw std::runtime_error("patch target not found");
    }
    content.replace(at, from.size(), to);
    write_whole_file(path, content);
}

std::string sha256_hex(const std::string& data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Two lowercase digits for each byte, high half first: 0xAF becomes "af", and the 32 bytes
    // become 64 characters.
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// The object owns the folder and removes it with its content when destroyed, so paths inside must
// not be used after that.
TempFolder::TempFolder() : path(make_unique_folder("core-test")) {}

// Through the system's own calls, which reach paths of any length.
TempFolder::~TempFolder() {
    (void)platform::remove_tree(path);
}

}  // namespace test_support
