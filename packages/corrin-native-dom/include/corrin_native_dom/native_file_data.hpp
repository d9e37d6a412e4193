// A file a file input selected, as component listeners read it.
#pragma once

#include <filesystem>
#include <optional>

#include "corrin/event_data.hpp"
#include "dom_types/ui_event.hpp"
#include "support/shared_bytes.hpp"

namespace corrin_native_dom {

class NativeFileData final : public corrin::FileData {
  public:
    NativeFileData(std::filesystem::path path, std::optional<support::SharedBytes> contents)
        : path_(std::move(path)), contents_(std::move(contents)) {}
    explicit NativeFileData(const dom_types::SelectedFile& file) : NativeFileData(file.path, file.contents) {}

    // The last path component (invalid UTF-8 replaced); empty when there is none.
    std::string name() const override;
    // The shared contents' length, else the file's; 0 when it cannot be read.
    std::uint64_t size() const override;
    // From the file system; 0 when unreadable or before 1970.
    std::uint64_t last_modified() const override;
    std::filesystem::path path() const override { return path_; }
    // By the extension, ASCII case-insensitive; "application/octet-stream" otherwise.
    std::string content_type() const override;
    corrin::Deferred<corrin::BytesResult> read_bytes() const override;
    // One chunk with every byte (or the read error), then the end.
    std::unique_ptr<corrin::ByteStream> byte_stream() const override;
    // Invalid UTF-8 is an error, like a failed read.
    corrin::Deferred<tl::expected<std::string, std::string>> read_text() const override;

  private:
    corrin::BytesResult read_all() const;

    std::filesystem::path path_;
    std::optional<support::SharedBytes> contents_;
};

}  // namespace corrin_native_dom
