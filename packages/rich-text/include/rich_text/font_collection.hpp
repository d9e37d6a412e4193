// The fonts a document can use: the system's faces (fontconfig, or DirectWrite on Windows) and
// faces registered from memory, grouped into families, plus the generic-family lists and the
// coverage fallback order. Registered faces come ahead of system faces: a registered family hides a
// system family of the same name.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <rich_text/font_data.hpp>
#include <rich_text/text_style.hpp>

namespace rich_text {

struct FontAttributes {
    float weight = 400.0f;
    FontStyle style;
    float width = 1.0f;  // stretch factor
    friend bool operator==(const FontAttributes&, const FontAttributes&) = default;
};

using FaceId = std::uint32_t;

struct FaceInfo {
    std::string family;
    FontAttributes attributes;
    bool registered = false;  // from memory rather than the system
};

class FontCollection {
  public:
    struct Options {
        bool system_fonts = true;
    };
    FontCollection();
    explicit FontCollection(Options options);
    FontCollection(FontCollection&&) noexcept;
    FontCollection& operator=(FontCollection&&) noexcept;
    ~FontCollection();

    // Registers every face found in the bytes. Returns the family names of the new faces; bytes
    // that hold no usable font are ignored and give an empty list.
    std::vector<std::string> register_fonts(const support::SharedBytes& bytes);

    // Family names compare case-insensitively (ASCII), as CSS family names do.
    bool has_family(std::string_view name) const;
    // The families of a generic family, best first.
    std::vector<std::string> generic_families(GenericFamily generic) const;
    // Every face of a family (registered faces hide system ones); empty for an unknown family.
    std::vector<FaceId> family_faces(std::string_view name) const;

    // The best face of a family for the attributes (CSS Fonts 4 font matching); nothing when the
    // collection has no such family.
    std::optional<FaceId> match(std::string_view family, const FontAttributes& attributes) const;
    // The first face, in fallback order, that has a glyph for the character.
    std::optional<FaceId> fallback_for(char32_t c, const FontAttributes& attributes);
    const FaceInfo& face_info(FaceId id) const;
    // Face ids run from 0 to face_count() - 1.
    std::size_t face_count() const;

    struct Impl;
    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

// Loaded font data by face: file bytes and parsed shaping objects. Entries that no prune step has
// touched within the last 128 steps are released; loaded data stays valid for whoever still holds
// its bytes (glyph runs do).
class SourceCache {
  public:
    static constexpr std::uint32_t kMaxUnusedPrunes = 128;
    SourceCache();
    SourceCache(SourceCache&&) noexcept;
    SourceCache& operator=(SourceCache&&) noexcept;
    ~SourceCache();

    void prune();
    std::size_t size() const;

    struct Impl;
    Impl& impl() { return *impl_; }

  private:
    std::unique_ptr<Impl> impl_;
};

struct FontContext {
    FontCollection collection;
    SourceCache source_cache;

    FontContext() = default;
    explicit FontContext(FontCollection c) : collection(std::move(c)) {}

    // The font data of a face (loaded through the source cache); nothing when it cannot be read.
    std::optional<FontData> load(FaceId face);
    // Whether the face maps the character to a glyph.
    bool has_glyph(FaceId face, char32_t c);
};

// A font context behind one mutex, shared by reference counting.
class SharedFontContext {
  public:
    explicit SharedFontContext(FontContext context = FontContext());

    class Guard {
      public:
        FontContext& operator*() const { return *context_; }
        FontContext* operator->() const { return context_; }

      private:
        friend class SharedFontContext;
        Guard(std::unique_lock<std::mutex> lock, FontContext* context)
            : lock_(std::move(lock)), context_(context) {}
        std::unique_lock<std::mutex> lock_;
        FontContext* context_;
    };
    Guard lock() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

// Turns a family list and attributes into faces: each family's best match, in list order.
// Named families the collection does not know are skipped; generic families expand to the
// collection's families for that generic.
class FontQuery {
  public:
    explicit FontQuery(FontContext& context) : context_(context) {}
    void set_families(std::span<const FamilyName> families);
    void set_attributes(const FontAttributes& attributes) { attributes_ = attributes; }

    std::vector<FaceId> faces() const;
    // The first face of the list with a glyph for the character (no fallback beyond the list).
    std::optional<FaceId> first_with_char(char32_t c) const;

  private:
    FontContext& context_;
    FontAttributes attributes_;
    std::vector<std::string> names_;
};

}  // namespace rich_text
