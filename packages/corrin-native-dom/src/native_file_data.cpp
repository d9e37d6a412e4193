/*
 * Presents a file, either held in memory or lying on disk, to the runtime as file data. Contents
 * in memory take precedence over the path for size and reading, while name, type and modification
 * time come from the path in both cases. The byte, text and stream readers all go through one
 * blocking read, which reports failures as error strings.
 */
#include "corrin_native_dom/native_file_data.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/file.hpp"
#include "support/utf8.hpp"

namespace corrin_native_dom {

namespace {

// Changes only A to Z and so does not depend on the locale; bytes of multi-byte UTF-8 characters
// pass through untouched.
std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// Adapts a finished read to the stream interface. The first next() hands over the whole result,
// which may be an error, and later calls return an empty optional to signal the end.
class OneChunkStream final : public corrin::ByteStream {
  public:
    explicit OneChunkStream(corrin::BytesResult chunk) : chunk_(std::move(chunk)) {}
    // The exchange empties the member explicitly; a plain move would leave the optional engaged
    // and the stream would not end.
    std::optional<corrin::BytesResult> next() override { return std::exchange(chunk_, std::nullopt); }
    // The count is exact, so both bounds agree: 1 and 1 before the chunk is taken, 0 and 0 after.
    // An error counts as a chunk as well.
    std::pair<std::size_t, std::optional<std::size_t>> size_hint() const override {
        std::size_t left = chunk_ ? 1 : 0;
        return {left, left};
    }

  private:
    std::optional<corrin::BytesResult> chunk_;
};

}  // namespace

std::string NativeFileData::name() const {
    return support::utf8_with_replacement(path_.filename().native());
}

// On disk the length is asked for anew at each call, so it can change between calls. A file that
// cannot be examined reports 0, the same as an empty one.
std::uint64_t NativeFileData::size() const {
    if (contents_) {
        return contents_->size();
    }
    std::error_code error;
    auto length = std::filesystem::file_size(path_, error);
    return error ? 0 : length;
}

// An unknown time and a time before 1970 both become 0, because a negative value would turn into a
// huge number in the unsigned result.
std::uint64_t NativeFileData::last_modified() const {
    const auto written = platform::last_write_time_ms(path_);
    return written && *written > 0 ? static_cast<std::uint64_t>(*written) : 0;
}

// Judges by the extension alone and does not read the contents. "photo.PNG" gives ".PNG", then
// "png", then image/png. For "a.tar.gz" the extension is ".gz", which is not in the table and gets
// the general binary type.
std::string NativeFileData::content_type() const {
    // What does not decode matches no known extension.
    std::string extension = support::utf8_with_replacement(path_.extension().native());
    if (extension.empty()) {
        return "application/octet-stream";
    }
    // The extension includes its dot, which substr(1) drops. A name ending in a dot leaves an
    // empty string here, which matches no entry.
    extension = lower_ascii(extension.substr(1));
    struct Entry {
        const char* extension;
        const char* type;
    };
    static constexpr Entry kTable[] = {
        {"png", "image/png"},         {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},         {"webp", "image/webp"},     {"svg", "image/svg+xml"},
        {"pdf", "application/pdf"},   {"txt", "text/plain"},      {"csv", "text/csv"},
        {"json", "application/json"}, {"zip", "application/zip"},
    };
    for (const auto& entry : kTable) {
        if (extension == entry.extension) {
            return entry.type;
        }
    }
    return "application/octet-stream";
}

// Reads synchronously and returns a fresh copy of the bytes, so callers may alter the result. An
// empty file is a success with an empty vector.
corrin::BytesResult NativeFileData::read_all() const {
    if (contents_) {
        auto bytes = contents_->bytes();
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    // Binary mode keeps line endings as stored; on Windows text mode would change them.
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        return tl::make_unexpected(std::string("Could not open ") +
                                   support::utf8_with_replacement(path_.native()) + ": " +
                                   std::strerror(errno));
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        // The file buffer throws on a failed read (a chosen path that is a folder by now, a failing
        // disk) whatever the stream's exception mask says; the page gets an error, not a stop.
        int error = errno;
        return tl::make_unexpected(std::string("Could not read ") +
                                   support::utf8_with_replacement(path_.native()) + ": " +
                                   std::strerror(error));
    }
    if (in.bad()) {
        return tl::make_unexpected(std::string("Could not read ") +
                                   support::utf8_with_replacement(path_.native()));
    }
    return bytes;
}

// The closure owns a copy of this object, so the read still works after the original is gone.
corrin::Deferred<corrin::BytesResult> NativeFileData::read_bytes() const {
    return corrin::Deferred<corrin::BytesResult>([self = *this] { return self.read_all(); });
}

// Unlike read_bytes, this reads the whole file before it returns; a read error surfaces as the
// stream's first item.
std::unique_ptr<corrin::ByteStream> NativeFileData::byte_stream() const {
    return std::make_unique<OneChunkStream>(read_all());
}

// Works on a copy like read_bytes. A read error is passed on unchanged, and bytes that are not
// UTF-8 give an error of their own instead of replacement characters.
corrin::Deferred<tl::expected<std::string, std::string>> NativeFileData::read_text() const {
    return corrin::Deferred<tl::expected<std::string, std::string>>(
        [self = *this]() -> tl::expected<std::string, std::string> {
            auto bytes = self.read_all();
            if (!bytes) {
                return tl::make_unexpected(bytes.error());
            }
            std::string text(bytes->begin(), bytes->end());
            if (!support::is_valid_utf8(text)) {
                return tl::make_unexpected(std::string("The file is not valid UTF-8 text"));
            }
            return text;
        });
}

}  // namespace corrin_native_dom
