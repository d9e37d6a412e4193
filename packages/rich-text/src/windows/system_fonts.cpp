#include "system_fonts.hpp"

#include <dwrite_1.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace rich_text::detail {

namespace {

// Holds one reference to a COM object.
template <typename T>
class Com {
  public:
    Com() = default;
    Com(const Com& other) : object_(other.object_) {
        if (object_ != nullptr) {
            object_->AddRef();
        }
    }
    Com& operator=(const Com&) = delete;
    ~Com() {
        if (object_ != nullptr) {
            object_->Release();
        }
    }
    T** out() { return &object_; }
    T* operator->() const { return object_; }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

std::string utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(size, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// Every name of a family, the English one first.
std::vector<std::string> family_names(IDWriteFontFamily* family) {
    std::vector<std::string> out;
    Com<IDWriteLocalizedStrings> names;
    if (FAILED(family->GetFamilyNames(names.out()))) {
        return out;
    }
    auto add = [&](UINT32 k) {
        UINT32 length = 0;
        if (FAILED(names->GetStringLength(k, &length))) {
            return;
        }
        std::wstring name(length + 1, L'\0');
        if (FAILED(names->GetString(k, name.data(), length + 1))) {
            return;
        }
        name.resize(length);
        std::string text = utf8(name);
        if (!text.empty() && std::find(out.begin(), out.end(), text) == out.end()) {
            out.push_back(std::move(text));
        }
    };
    UINT32 english = 0;
    BOOL has_english = FALSE;
    if (SUCCEEDED(names->FindLocaleName(L"en-us", &english, &has_english)) && has_english) {
        add(english);
    }
    const UINT32 count = names->GetCount();
    for (UINT32 k = 0; k < count; ++k) {
        add(k);
    }
    return out;
}

// The file a face is read from, when it is a file on this machine.
std::optional<std::string> local_path(IDWriteFontFace* face) {
    UINT32 count = 0;
    if (FAILED(face->GetFiles(&count, nullptr)) || count != 1) {
        return std::nullopt;
    }
    Com<IDWriteFontFile> file;
    if (FAILED(face->GetFiles(&count, file.out()))) {
        return std::nullopt;
    }
    const void* key = nullptr;
    UINT32 key_size = 0;
    Com<IDWriteFontFileLoader> loader;
    Com<IDWriteLocalFontFileLoader> local;
    if (FAILED(file->GetReferenceKey(&key, &key_size)) || FAILED(file->GetLoader(loader.out())) ||
        FAILED(loader->QueryInterface(__uuidof(IDWriteLocalFontFileLoader),
                                      reinterpret_cast<void**>(local.out())))) {
        return std::nullopt;
    }
    UINT32 length = 0;
    if (FAILED(local->GetFilePathLengthFromKey(key, key_size, &length))) {
        return std::nullopt;
    }
    std::wstring path(length + 1, L'\0');
    if (FAILED(local->GetFilePathFromKey(key, key_size, path.data(), length + 1))) {
        return std::nullopt;
    }
    path.resize(length);
    return utf8(path);
}

FontAttributes attributes_of(IDWriteFont* font) {
    // The nine stretch values, condensed to expanded, as CSS width fractions.
    static constexpr std::array<float, 10> widths{1.0f, 0.5f,   0.625f, 0.75f, 0.875f,
                                                  1.0f, 1.125f, 1.25f,  1.5f,  2.0f};
    FontAttributes out;
    out.weight = float(font->GetWeight());
    const auto stretch = std::size_t(font->GetStretch());
    out.width = stretch < widths.size() ? widths[stretch] : 1.0f;
    switch (font->GetStyle()) {
        case DWRITE_FONT_STYLE_OBLIQUE:
            out.style = FontStyle::oblique(14);
            break;
        case DWRITE_FONT_STYLE_ITALIC:
            out.style = FontStyle::italic();
            break;
        default:
            out.style = FontStyle::normal();
            break;
    }
    return out;
}

class DirectWriteCoverage final : public FaceCoverage {
  public:
    explicit DirectWriteCoverage(Com<IDWriteFont> font) : font_(std::move(font)) {}
    bool covers(char32_t c) const override {
        BOOL exists = FALSE;
        return SUCCEEDED(font_->HasCharacter(UINT32(c), &exists)) && exists;
    }

  private:
    Com<IDWriteFont> font_;
};

// What kind of design a face has, by its PANOSE numbers, for the generic families.
enum class Design { Sans, Serif, Monospace, Cursive, Fantasy, Other };

Design design_of(IDWriteFont* font) {
    Com<IDWriteFont1> font1;
    if (FAILED(font->QueryInterface(__uuidof(IDWriteFont1), reinterpret_cast<void**>(font1.out())))) {
        return Design::Other;
    }
    if (font1->IsMonospacedFont()) {
        return Design::Monospace;
    }
    DWRITE_PANOSE panose{};
    font1->GetPanose(&panose);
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

Design generic_design(std::string_view generic) {
    if (generic == "serif") {
        return Design::Serif;
    }
    if (generic == "monospace") {
        return Design::Monospace;
    }
    if (generic == "cursive") {
        return Design::Cursive;
    }
    if (generic == "fantasy") {
        return Design::Fantasy;
    }
    return Design::Sans;
}

// The families Windows itself installs for each generic family, the usual one first.
std::vector<std::string_view> generic_members(std::string_view generic) {
    if (generic == "serif") {
        return {"Times New Roman", "Georgia", "Cambria"};
    }
    if (generic == "monospace") {
        return {"Consolas", "Courier New", "Lucida Console"};
    }
    if (generic == "cursive") {
        return {"Comic Sans MS", "Gabriola"};
    }
    if (generic == "fantasy") {
        return {"Impact"};
    }
    if (generic == "system-ui") {
        return {"Segoe UI", "Tahoma"};
    }
    return {"Arial", "Segoe UI", "Tahoma", "Verdana", "Microsoft Sans Serif"};
}

class DirectWrite final : public SystemFonts {
  public:
    explicit DirectWrite(Com<IDWriteFontCollection> collection) : collection_(std::move(collection)) {}

    std::vector<SystemFace> faces() override {
        std::vector<SystemFace> out;
        const UINT32 family_count = collection_->GetFontFamilyCount();
        for (UINT32 f = 0; f < family_count; ++f) {
            Com<IDWriteFontFamily> family;
            if (FAILED(collection_->GetFontFamily(f, family.out()))) {
                continue;
            }
            std::vector<std::string> names = family_names(family.get());
            if (names.empty()) {
                continue;
            }
            const UINT32 font_count = family->GetFontCount();
            for (UINT32 i = 0; i < font_count; ++i) {
                Com<IDWriteFont> font;
                Com<IDWriteFontFace> face;
                // Simulated bold and oblique faces are drawings of another face, not faces of their own.
                if (FAILED(family->GetFont(i, font.out())) ||
                    font->GetSimulations() != DWRITE_FONT_SIMULATIONS_NONE ||
                    FAILED(font->CreateFontFace(face.out()))) {
                    continue;
                }
                const DWRITE_FONT_FACE_TYPE type = face->GetType();
                if (type != DWRITE_FONT_FACE_TYPE_TRUETYPE && type != DWRITE_FONT_FACE_TYPE_CFF &&
                    type != DWRITE_FONT_FACE_TYPE_TRUETYPE_COLLECTION) {
                    continue;  // bitmap, vector and Type 1 faces cannot be shaped
                }
                std::optional<std::string> path = local_path(face.get());
                if (!path) {
                    continue;
                }
                SystemFace entry;
                entry.file = std::move(*path);
                entry.index = face->GetIndex();
                entry.families = names;
                entry.attributes = attributes_of(font.get());
                entry.coverage = std::make_unique<DirectWriteCoverage>(font);
                out.push_back(std::move(entry));
                keys_.push_back({out.back().file, out.back().index, names.front(), design_of(font.get())});
            }
        }
        return out;
    }

    // The families Windows names for the generic family first, then every face of that design,
    // then all the others: each family stays reachable through every generic, as fontconfig's
    // sort keeps the faces that add coverage.
    std::vector<SystemFaceKey> preferred(const char* generic, bool) const override {
        std::vector<SystemFaceKey> out;
        std::vector<bool> taken(keys_.size(), false);
        auto take = [&](auto wanted) {
            for (std::size_t k = 0; k < keys_.size(); ++k) {
                if (!taken[k] && wanted(keys_[k])) {
                    out.push_back({keys_[k].file, keys_[k].index});
                    taken[k] = true;
                }
            }
        };
        for (std::string_view member : generic_members(generic)) {
            take([&](const Key& key) { return key.family == member; });
        }
        const Design design = generic_design(generic);
        take([&](const Key& key) { return key.design == design; });
        take([](const Key&) { return true; });
        return out;
    }

  private:
    struct Key {
        std::string file;
        std::uint32_t index;
        std::string family;
        Design design;
    };
    Com<IDWriteFontCollection> collection_;
    std::vector<Key> keys_;
};

}  // namespace

std::unique_ptr<SystemFonts> open_system_fonts() {
    Com<IDWriteFactory> factory;
    if (FAILED(::DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                     reinterpret_cast<IUnknown**>(factory.out())))) {
        return nullptr;
    }
    Com<IDWriteFontCollection> collection;
    if (FAILED(factory->GetSystemFontCollection(collection.out(), FALSE))) {
        return nullptr;
    }
    return std::make_unique<DirectWrite>(std::move(collection));
}

}  // namespace rich_text::detail
