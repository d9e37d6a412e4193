/*
 * Builds a numbered list of the system's usable fonts from fontconfig and answers queries by that
 * number. The constructor lists the fonts once; a face's number is its position in both faces_ and
 * impl_->files, so the two must grow together. Sorted results from fontconfig come back as file
 * and index, and by_file turns them into face numbers again. Font bytes are read from disk only in
 * load, while coverage questions are answered from the character sets kept since construction.
 */
#include "system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

namespace rich_text::detail {

namespace {

const char* generic_name(GenericFamily g) {
    switch (g) {
        case GenericFamily::Serif:
            return "serif";
        case GenericFamily::SansSerif:
            return "sans-serif";
        case GenericFamily::Monospace:
            return "monospace";
        case GenericFamily::Cursive:
            return "cursive";
        case GenericFamily::Fantasy:
            return "fantasy";
        case GenericFamily::SystemUi:
            return "system-ui";
    }
    return "sans-serif";
}

struct FcConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcCharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};

// An empty file yields empty bytes rather than nullopt; nullopt means that opening or reading
// failed.
std::optional<support::SharedBytes> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return support::SharedBytes(std::move(bytes));
}

}  // namespace

struct SystemFonts::Impl {
    struct File {
        std::string path;
        std::uint32_t index = 0;
        std::unique_ptr<FcCharSet, FcCharSetDeleter> charset;
    };
    std::unique_ptr<FcConfig, FcConfigDeleter> config;
    std::vector<File> files;  // by face
    std::map<std::pair<std::string, std::uint32_t>, std::size_t> by_file;
    // Empty until the first fallback_for, which fills it even though that method is const; later
    // calls reuse the order.
    std::optional<std::vector<std::size_t>> fallback_order;

    // Faces in the order fontconfig prefers them for a family pattern such as "sans-serif".
    std::vector<std::size_t> sorted_faces(const char* family, bool trim) const {
        std::vector<std::size_t> out;
        if (!config) {
            return out;
        }
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
        // Both substitutions must come before the sort: the first applies the user's configured
        // aliases, such as the real families behind "sans-serif", the second fills in properties
        // still unset.
        FcConfigSubstitute(config.get(), pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        // Trimming drops fonts that add no characters beyond those sorted before them.
        FcFontSet* set = FcFontSort(config.get(), pattern, trim ? FcTrue : FcFalse, nullptr, &result);
        FcPatternDestroy(pattern);
        if (!set) {
            return out;
        }
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            int index = 0;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            // Faces the constructor skipped are not in by_file, so they drop out here and the
            // order holds valid face numbers only.
            auto it = by_file.find({reinterpret_cast<const char*>(file), std::uint32_t(index)});
            if (it != by_file.end()) {
                out.push_back(it->second);
            }
        }
        FcFontSetDestroy(set);
        return out;
    }
};

SystemFonts::SystemFonts() : impl_(std::make_unique<Impl>()) {
    impl_->config.reset(FcInitLoadConfigAndFonts());
    if (!impl_->config) {
        return;
    }
    FcPattern* pattern = FcPatternCreate();
    // The patterns listed carry only the properties named here, so one read in the loop below must
    // also be added to this list. The null ends the arguments.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FILE, FC_INDEX,
                                            FC_CHARSET, FC_FONTFORMAT, nullptr);
    FcFontSet* set = FcFontList(impl_->config.get(), pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set) {
        return;
    }
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        FcChar8* format = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        // The low 16 bits number the face within its file and the high bits an instance: 0x20001
        // is instance 2 of face 1, and is skipped.
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        // Named instances of variable fonts are listed separately; the default instance serves.
        if ((index >> 16) != 0) {
            continue;
        }
        // A font that reports no format is kept.
        if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch) {
            std::string_view f(reinterpret_cast<const char*>(format));
            if (f != "TrueType" && f != "CFF") {
                continue;  // bitmap and Type 1 faces cannot be shaped
            }
        }
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(p, FC_CHARSET, 0, &charset) != FcResultMatch) {
            continue;
        }
        SystemFace face;
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
            face.families.emplace_back(reinterpret_cast<const char*>(family));
        }
        if (face.families.empty()) {
            continue;
        }
        // Defaults for absent properties, on fontconfig's scales: weight 80 is regular and
        // converts to 400, width 100 is normal and becomes 1.0.
        double weight = 80;
        FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
        int slant = 0;
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        double width = 100;
        FcPatternGetDouble(p, FC_WIDTH, 0, &width);
        face.attributes.weight = float(FcWeightToOpenTypeDouble(weight));
        face.attributes.width = float(width / 100.0);
        // Oblique has the higher slant value, so it is tested first; otherwise oblique faces would
        // pass as italic.
        face.attributes.style = slant >= FC_SLANT_OBLIQUE  ? FontStyle::oblique(14)
                                : slant >= FC_SLANT_ITALIC ? FontStyle::italic()
                                                           : FontStyle::normal();
        Impl::File source{reinterpret_cast<const char*>(file), std::uint32_t(index), nullptr};
        // Takes a reference of its own, since the set that lent the charset is destroyed after the
        // loop.
        source.charset.reset(FcCharSetCopy(charset));
        // The number is taken before either vector grows, and the path is copied into the key
        // before source is moved from.
        impl_->by_file[{source.path, source.index}] = faces_.size();
        impl_->files.push_back(std::move(source));
        faces_.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
}

SystemFonts::~SystemFonts() = default;

// A face number out of range throws, through at().
bool SystemFonts::covers(std::size_t face, char32_t c) const {
    return FcCharSetHasChar(impl_->files.at(face).charset.get(), FcChar32(c));
}

std::optional<FontData> SystemFonts::load(std::size_t face) const {
    const Impl::File& file = impl_->files.at(face);
    auto bytes = read_file(file.path);
    if (!bytes) {
        return std::nullopt;
    }
    return FontData{std::move(*bytes), file.index};
}

std::vector<std::size_t> SystemFonts::generic_faces(GenericFamily generic) const {
    return impl_->sorted_faces(generic_name(generic), true);
}

std::optional<std::size_t> SystemFonts::fallback_for(char32_t c, const FontAttributes& /*attributes*/) const {
    // fontconfig's order for sans-serif, untrimmed, reaches every face that covers something.
    if (!impl_->fallback_order) {
        impl_->fallback_order = impl_->sorted_faces("sans-serif", false);
    }
    // The first face in the order that has the character wins; the requested attributes play no
    // part.
    for (std::size_t face : *impl_->fallback_order) {
        if (covers(face, c)) {
            return face;
        }
    }
    return std::nullopt;
}

}  // namespace rich_text::detail
