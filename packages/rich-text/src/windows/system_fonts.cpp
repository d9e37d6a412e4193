/*
 * Lists the fonts installed on Windows as a flat set of faces and answers questions about them
 * through DirectWrite. The constructor walks the system collection once and fills two lists in
 * step, the face descriptions and the private entries with their DirectWrite fonts, so one index
 * names the same face in both. Coverage tests and file loading take that index; generic families
 * and character fallback return it. Generic families go by fixed family names first, then by each
 * face's design, and last through the character fallback. If DirectWrite cannot be started, the
 * collection is null and both lists stay empty.
 */
#include "system_fonts.hpp"

#include <windows.h>

#include <dwrite_2.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <string_view>

#include "support/utf8.hpp"

namespace rich_text::detail {

namespace {

using Microsoft::WRL::ComPtr;

// Folds A to Z alone, so the bytes of UTF-8 sequences stay as they are and the C locale has no
// say. "Arial" and "ARIAL" become equal.
std::string ascii_fold(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return name;
}

// The strings in their English form first, then every other language's; each name once.
void append_names(IDWriteLocalizedStrings* strings, std::vector<std::string>& names) {
    if (!strings) {
        return;
    }
    std::vector<UINT32> order;
    UINT32 english = 0;
    BOOL exists = FALSE;
    if (SUCCEEDED(strings->FindLocaleName(L"en-us", &english, &exists)) && exists) {
        order.push_back(english);
    }
    for (UINT32 i = 0; i < strings->GetCount(); ++i) {
        // english holds a usable index only when the lookup found one. With three strings and
        // English at 2 the order is 2, 0, 1; without English it is 0, 1, 2.
        if (!exists || i != english) {
            order.push_back(i);
        }
    }
    for (UINT32 i : order) {
        UINT32 length = 0;
        if (FAILED(strings->GetStringLength(i, &length))) {
            continue;
        }
        // GetStringLength leaves out the terminating null but GetString needs room for it, so the
        // buffer is one longer and is cut back after the copy. Without the cut the name would end
        // in a null byte.
        std::wstring wide(length + 1, L'\0');
        if (FAILED(strings->GetString(i, wide.data(), length + 1))) {
            continue;
        }
        wide.resize(length);
        std::string name = support::utf8_with_replacement(wide);
        // names may already hold strings from an earlier call, so a Win32 family name equal to the
        // family's own name is not added again. The spelling met first is kept.
        const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return ascii_fold(n) == ascii_fold(name);
        });
        if (!name.empty() && !known) {
            names.push_back(std::move(name));
        }
    }
}

FontStyle style_of(DWRITE_FONT_STYLE style) {
    switch (style) {
        case DWRITE_FONT_STYLE_ITALIC:
            return FontStyle::italic();
        case DWRITE_FONT_STYLE_OBLIQUE:
            // DirectWrite's style value carries no angle; 14 degrees is the CSS default for
            // oblique.
            return FontStyle::oblique(14);
        default:
            return FontStyle::normal();
    }
}

DWRITE_FONT_STYLE style_for(const FontStyle& style) {
    switch (style.kind) {
        case FontStyle::Kind::Italic:
            return DWRITE_FONT_STYLE_ITALIC;
        case FontStyle::Kind::Oblique:
            return DWRITE_FONT_STYLE_OBLIQUE;
        case FontStyle::Kind::Normal:
            break;
    }
    return DWRITE_FONT_STYLE_NORMAL;
}

// The widths of DirectWrite's nine stretch values, as CSS font-stretch percentages over 100.
constexpr float kStretchWidths[] = {0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.125f, 1.25f, 1.5f, 2.0f};

float width_of(DWRITE_FONT_STRETCH stretch) {
    if (stretch < DWRITE_FONT_STRETCH_ULTRA_CONDENSED || stretch > DWRITE_FONT_STRETCH_ULTRA_EXPANDED) {
        // Undefined stretch is 0 and would read before the table. Normal is 5 and reads entry 4,
        // which is 1.0.
        return 1.0f;
    }
    return kStretchWidths[stretch - 1];
}

DWRITE_FONT_STRETCH stretch_for(float width) {
    // The nearest of the nine, as font matching would pick among faces of those widths.
    std::size_t best = 4;
    for (std::size_t i = 0; i < std::size(kStretchWidths); ++i) {
        // Strictly nearer wins, so a tie with normal keeps normal: 1.0625 lies halfway between 1.0
        // and 1.125 and gives 1.0. For 0.8 the nearest entry is 0.75, at distance 0.05, so best is
        // 2 and the result is stretch 3, condensed.
        if (std::abs(kStretchWidths[i] - width) < std::abs(kStretchWidths[best] - width)) {
            best = i;
        }
    }
    return DWRITE_FONT_STRETCH(best + 1);
}

// The families Windows installs for each generic family, the usual one first.
std::vector<const wchar_t*> generic_names(GenericFamily generic) {
    switch (generic) {
        case GenericFamily::Serif:
            return {L"Times New Roman", L"Georgia", L"Cambria"};
        case GenericFamily::SansSerif:
            return {L"Arial", L"Segoe UI", L"Tahoma", L"Microsoft Sans Serif"};
        case GenericFamily::Monospace:
            return {L"Consolas", L"Courier New", L"Lucida Console"};
        case GenericFamily::Cursive:
            return {L"Comic Sans MS"};
        case GenericFamily::Fantasy:
            return {L"Impact"};
        case GenericFamily::SystemUi:
            return {L"Segoe UI", L"Tahoma"};
    }
    return {};
}

// What kind of design a face has, by its PANOSE numbers, for the generic families.
enum class Design { Sans, Serif, Monospace, Cursive, Fantasy, Other };

Design design_of(IDWriteFont* font) {
    ComPtr<IDWriteFont1> font1;
    // A font without this interface counts as Other, which design_for never returns, so
    // generic_faces can find it by family name but not by design.
    if (FAILED(font->QueryInterface(IID_PPV_ARGS(&font1)))) {
        return Design::Other;
    }
    // Asked before PANOSE, so a fixed-pitch face with serifs, such as Courier New, is monospace
    // and does not join the serif faces.
    if (font1->IsMonospacedFont()) {
        return Design::Monospace;
    }
    DWRITE_PANOSE panose{};
    font1->GetPanose(&panose);
    // The PANOSE structure is a union: text.serifStyle has its meaning only when the family kind
    // is text display, so the kind is looked at first.
    switch (panose.familyKind) {
        case DWRITE_PANOSE_FAMILY_TEXT_DISPLAY:
            if (panose.text.serifStyle >= DWRITE_PANOSE_SERIF_STYLE_COVE &&
                panose.text.serifStyle <= DWRITE_PANOSE_SERIF_STYLE_TRIANGLE) {
                return Design::Serif;
            }
            if (panose.text.serifStyle >= DWRITE_PANOSE_SERIF_STYLE_NORMAL_SANS &&
                panose.text.serifStyle <= DWRITE_PANOSE_SERIF_STYLE_PERPENDICULAR_SANS) {
                return Design::Sans;
            }
            return Design::Other;
        case DWRITE_PANOSE_FAMILY_SCRIPT:
            return Design::Cursive;
        case DWRITE_PANOSE_FAMILY_DECORATIVE:
            return Design::Fantasy;
        default:
            return Design::Other;
    }
}

Design design_for(GenericFamily generic) {
    switch (generic) {
        case GenericFamily::Serif:
            return Design::Serif;
        case GenericFamily::Monospace:
            return Design::Monospace;
        case GenericFamily::Cursive:
            return Design::Cursive;
        case GenericFamily::Fantasy:
            return Design::Fantasy;
        case GenericFamily::SansSerif:
        case GenericFamily::SystemUi:
            break;
    }
    return Design::Sans;
}

// One character, as text for the system's font fallback to look at.
class CharacterSource final : public IDWriteTextAnalysisSource {
  public:
    // Stores the character as UTF-16, the form DirectWrite reads. U+1F600 less 0x10000 is 0xF600,
    // which splits into 0xD83D and 0xDE00, so the length is 2. The locale pointer is kept without
    // a copy and must outlive this object; fallback_for passes the buffer in Impl.
    CharacterSource(char32_t c, const wchar_t* locale) : locale_(locale) {
        if (c >= 0x10000) {
            text_[0] = wchar_t(0xD800 + ((c - 0x10000) >> 10));
            text_[1] = wchar_t(0xDC00 + ((c - 0x10000) & 0x3FF));
            length_ = 2;
        } else {
            text_[0] = wchar_t(c);
            length_ = 1;
        }
    }
    UINT32 length() const { return length_; }

    // Lives on the caller's stack for one call: counting references has nothing to free.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDWriteTextAnalysisSource)) {
            *out = static_cast<IDWriteTextAnalysisSource*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // A null pointer with length 0 tells DirectWrite that the text has ended, and the call still
    // succeeds. Position 1 of a surrogate pair gives the one unit that is left.
    HRESULT STDMETHODCALLTYPE GetTextAtPosition(UINT32 position, const WCHAR** text,
                                                UINT32* length) override {
        *text = position < length_ ? text_ + position : nullptr;
        *length = position < length_ ? length_ - position : 0;
        return S_OK;
    }
    // The text before a position runs from the start of the buffer, so its length is the position
    // itself; position 0 has nothing before it.
    HRESULT STDMETHODCALLTYPE GetTextBeforePosition(UINT32 position, const WCHAR** text,
                                                    UINT32* length) override {
        *text = position > 0 && position <= length_ ? text_ : nullptr;
        *length = position > 0 && position <= length_ ? position : 0;
        return S_OK;
    }
    DWRITE_READING_DIRECTION STDMETHODCALLTYPE GetParagraphReadingDirection() override {
        return DWRITE_READING_DIRECTION_LEFT_TO_RIGHT;
    }
    HRESULT STDMETHODCALLTYPE GetLocaleName(UINT32 position, UINT32* length, const WCHAR** locale) override {
        *length = position < length_ ? length_ - position : 0;
        *locale = locale_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNumberSubstitution(UINT32 position, UINT32* length,
                                                    IDWriteNumberSubstitution** substitution) override {
        *length = position < length_ ? length_ - position : 0;
        *substitution = nullptr;
        return S_OK;
    }

  private:
    wchar_t text_[2] = {};
    UINT32 length_ = 0;
    const wchar_t* locale_;
};

}  // namespace

struct SystemFonts::Impl {
    struct Entry {
        ComPtr<IDWriteFont> font;
        // The collection's own index, which also counts families the constructor skipped, so it
        // can be compared with the result of FindFamilyName.
        UINT32 family = 0;  // in the system collection
        Design design = Design::Other;
    };
    ComPtr<IDWriteFactory> factory;
    ComPtr<IDWriteFontCollection> collection;
    ComPtr<IDWriteFontFallback> fallback;  // Windows 8.1 and later
    std::vector<Entry> entries;            // by face
    wchar_t locale[LOCALE_NAME_MAX_LENGTH] = L"en-us";

    // The faces of a family of the system collection, by the family's name in any language.
    std::vector<std::size_t> family_faces(const wchar_t* name) const {
        UINT32 index = 0;
        BOOL exists = FALSE;
        std::vector<std::size_t> out;
        // The collection must not be null here; generic_faces and fallback_for test it first. A
        // family that exists can still give no faces, when the constructor left out its fonts.
        if (FAILED(collection->FindFamilyName(name, &index, &exists)) || !exists) {
            return out;
        }
        for (std::size_t f = 0; f < entries.size(); ++f) {
            if (entries[f].family == index) {
                out.push_back(f);
            }
        }
        return out;
    }

    // The face the fallback mapped to, or another face of its family that has the character: a
    // bold face asked for where the family has none comes back as the regular face made bold.
    std::optional<std::size_t> face_of(IDWriteFont* mapped, char32_t c) const {
        ComPtr<IDWriteFontFamily> family;
        ComPtr<IDWriteLocalizedStrings> names;
        // The fallback hands back a DirectWrite font and not a face index, so the family name is
        // the way back to the entries. Any one name will do, as the lookup takes them in any
        // language.
        if (FAILED(mapped->GetFontFamily(&family)) || FAILED(family->GetFamilyNames(&names))) {
            return std::nullopt;
        }
        UINT32 length = 0;
        if (names->GetCount() == 0 || FAILED(names->GetStringLength(0, &length))) {
            return std::nullopt;
        }
        std::wstring first(length + 1, L'\0');
        if (FAILED(names->GetString(0, first.data(), length + 1))) {
            return std::nullopt;
        }
        std::optional<std::size_t> covering;
        for (std::size_t f : family_faces(first.c_str())) {
            IDWriteFont* font = entries[f].font.Get();
            if (font->GetWeight() == mapped->GetWeight() && font->GetStyle() == mapped->GetStyle() &&
                font->GetStretch() == mapped->GetStretch()) {
                return f;
            }
            BOOL has = FALSE;
            // The first face with the character is held as second choice while the search for an
            // exact match goes on. If the mapped face is bold at 700 and the family has only a
            // regular at 400, nothing matches and the regular is returned.
            if (!covering && SUCCEEDED(font->HasCharacter(UINT32(c), &has)) && has) {
                covering = f;
            }
        }
        return covering;
    }
};

SystemFonts::SystemFonts() : impl_(std::make_unique<Impl>()) {
    ComPtr<IUnknown> unknown;
    // Each call needs the result of the one before, and the first failure ends the chain. The
    // reset leaves a null collection, which generic_faces and fallback_for take as "no fonts".
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory), &unknown)) ||
        FAILED(unknown.As(&impl_->factory)) ||
        FAILED(impl_->factory->GetSystemFontCollection(&impl_->collection, FALSE))) {
        impl_->collection.Reset();
        return;
    }
    ComPtr<IDWriteFactory2> factory2;
    // IDWriteFactory2 came with Windows 8.1; without it fallback stays null and fallback_for scans
    // the faces instead.
    if (SUCCEEDED(impl_->factory.As(&factory2))) {
        factory2->GetSystemFontFallback(&impl_->fallback);
    }
    // The locale helps the fallback choose among fonts for characters that several languages
    // share, such as Han. A result of 0 means failure, so the default is written again over
    // whatever the buffer holds.
    if (GetUserDefaultLocaleName(impl_->locale, LOCALE_NAME_MAX_LENGTH) == 0) {
        wcscpy(impl_->locale, L"en-us");
    }
    const UINT32 families = impl_->collection->GetFontFamilyCount();
    for (UINT32 i = 0; i < families; ++i) {
        ComPtr<IDWriteFontFamily> family;
        ComPtr<IDWriteLocalizedStrings> family_names;
        if (FAILED(impl_->collection->GetFontFamily(i, &family)) ||
            FAILED(family->GetFamilyNames(&family_names))) {
            // A skipped family leaves a gap in the numbering and shifts nothing, since entries
            // store the collection's index i.
            continue;
        }
        std::vector<std::string> names;
        append_names(family_names.Get(), names);
        if (names.empty()) {
            continue;
        }
        for (UINT32 j = 0; j < family->GetFontCount(); ++j) {
            ComPtr<IDWriteFont> font;
            ComPtr<IDWriteFontFace> font_face;
            // A simulated face is another face's file drawn bolder or slanted; the file's own
            // face already stands for it.
            if (FAILED(family->GetFont(j, &font)) || font->GetSimulations() != DWRITE_FONT_SIMULATIONS_NONE ||
                FAILED(font->CreateFontFace(&font_face))) {
                continue;
            }
            const DWRITE_FONT_FACE_TYPE type = font_face->GetType();
            if (type != DWRITE_FONT_FACE_TYPE_TRUETYPE && type != DWRITE_FONT_FACE_TYPE_CFF &&
                type != DWRITE_FONT_FACE_TYPE_TRUETYPE_COLLECTION) {
                continue;  // bitmap, vector and Type 1 faces cannot be shaped
            }
            SystemFace face;
            // Each face starts with its family's names and adds its own typographic and Win32
            // ones, so a face filed under Segoe UI can also be found as Segoe UI Light. names is
            // copied and stays unchanged for the next face.
            face.families = names;
            for (auto id : {DWRITE_INFORMATIONAL_STRING_TYPOGRAPHIC_FAMILY_NAMES,
                            DWRITE_INFORMATIONAL_STRING_WIN32_FAMILY_NAMES}) {
                ComPtr<IDWriteLocalizedStrings> strings;
                BOOL exists = FALSE;
                if (SUCCEEDED(font->GetInformationalStrings(id, &strings, &exists)) && exists) {
                    append_names(strings.Get(), face.families);
                }
            }
            face.attributes.weight = float(font->GetWeight());
            face.attributes.style = style_of(font->GetStyle());
            face.attributes.width = width_of(font->GetStretch());
            // The two pushes must stay together, after the last continue: an entry without its
            // face would shift the index of every later one.
            impl_->entries.push_back({font, i, design_of(font.Get())});
            faces_.push_back(std::move(face));
        }
    }
}

// Defined here because destroying the pointer to Impl needs the complete type.
SystemFonts::~SystemFonts() = default;

bool SystemFonts::covers(std::size_t face, char32_t c) const {
    BOOL exists = FALSE;
    // An index out of range throws from at(); a failed call counts as not covered.
    return SUCCEEDED(impl_->entries.at(face).font->HasCharacter(UINT32(c), &exists)) && exists;
}

std::optional<FontData> SystemFonts::load(std::size_t face) const {
    ComPtr<IDWriteFontFace> font_face;
    // Room for one file, which is enough for the TrueType and CFF kinds the constructor lets in.
    UINT32 files = 1;
    ComPtr<IDWriteFontFile> file;
    if (FAILED(impl_->entries.at(face).font->CreateFontFace(&font_face)) ||
        FAILED(font_face->GetFiles(&files, &file)) || !file) {
        return std::nullopt;
    }
    const void* key = nullptr;
    UINT32 key_size = 0;
    ComPtr<IDWriteFontFileLoader> loader;
    ComPtr<IDWriteFontFileStream> stream;
    UINT64 size = 0;
    // The key has meaning for this loader alone and belongs to the file object, so file must stay
    // alive while it is used. The upper limit keeps the casts to size_t below from cutting the
    // length short in a 32-bit build.
    if (FAILED(file->GetReferenceKey(&key, &key_size)) || FAILED(file->GetLoader(&loader)) ||
        FAILED(loader->CreateStreamFromKey(key, key_size, &stream)) || FAILED(stream->GetFileSize(&size)) ||
        size == 0 || size > UINT64(SIZE_MAX)) {
        return std::nullopt;
    }
    const void* start = nullptr;
    void* context = nullptr;
    if (FAILED(stream->ReadFileFragment(&start, 0, size, &context))) {
        return std::nullopt;
    }
    // The fragment is valid only until it is released, so the bytes are copied first. A face from
    // a collection file brings the whole file along, and the index tells which face in it is
    // meant.
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(start),
                                    static_cast<const std::uint8_t*>(start) + std::size_t(size));
    stream->ReleaseFileFragment(context);
    return FontData{support::SharedBytes(std::move(bytes)), font_face->GetIndex()};
}

std::vector<std::size_t> SystemFonts::generic_faces(GenericFamily generic) const {
    std::vector<std::size_t> out;
    if (!impl_->collection) {
        return out;
    }
    for (const wchar_t* name : generic_names(generic)) {
        auto faces = impl_->family_faces(name);
        out.insert(out.end(), faces.begin(), faces.end());
    }
    // Then every other face of that kind of design, as fontconfig adds what it knows of.
    const Design design = design_for(generic);
    for (std::size_t f = 0; f < impl_->entries.size(); ++f) {
        // Faces found by name keep their earlier place, and the search in out stops them from
        // being listed twice.
        if (impl_->entries[f].design == design && std::find(out.begin(), out.end(), f) == out.end()) {
            out.push_back(f);
        }
    }
    if (out.empty()) {
        // Nothing of the kind is installed: the family the system draws plain Latin text with.
        if (auto face = fallback_for(U'a', FontAttributes{})) {
            out.push_back(*face);
        }
    }
    return out;
}

std::optional<std::size_t> SystemFonts::fallback_for(char32_t c, const FontAttributes& attributes) const {
    if (!impl_->collection) {
        return std::nullopt;
    }
    if (impl_->fallback) {
        CharacterSource source(c, impl_->locale);
        UINT32 mapped_length = 0;
        ComPtr<IDWriteFont> mapped;
        FLOAT scale = 1;
        // DirectWrite takes weights from 1 to 999: 1000 becomes 999, 0 becomes 1, and 450.5 rounds
        // to 451.
        const DWRITE_FONT_WEIGHT weight =
            DWRITE_FONT_WEIGHT(std::clamp(int(std::lround(attributes.weight)), 1, 999));
        // The call can succeed with a null font when nothing fits, so both are tested. No base
        // family is named, which leaves the choice to the fallback; the mapped length and scale
        // are not used.
        if (SUCCEEDED(impl_->fallback->MapCharacters(&source, 0, source.length(), impl_->collection.Get(),
                                                     nullptr, weight, style_for(attributes.style),
                                                     stretch_for(attributes.width), &mapped_length, &mapped,
                                                     &scale)) &&
            mapped) {
            if (auto face = impl_->face_of(mapped.Get(), c)) {
                return face;
            }
        }
    }
    // No fallback service, or it picked nothing of this collection: the first face that has it.
    for (std::size_t face = 0; face < faces_.size(); ++face) {
        // The scan goes in collection order and ignores weight, style and width, so the attributes
        // count only when the fallback service gives a face.
        if (covers(face, c)) {
            return face;
        }
    }
    return std::nullopt;
}

}  // namespace rich_text::detail
