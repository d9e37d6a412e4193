#include "system_fonts.hpp"

#include <fontconfig/fontconfig.h>

#include <string_view>

namespace rich_text::detail {

namespace {

struct FcConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FcCharSetDeleter {
    void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};

class FontconfigCoverage final : public FaceCoverage {
  public:
    explicit FontconfigCoverage(FcCharSet* charset) : charset_(FcCharSetCopy(charset)) {}
    bool covers(char32_t c) const override { return FcCharSetHasChar(charset_.get(), FcChar32(c)); }

  private:
    std::unique_ptr<FcCharSet, FcCharSetDeleter> charset_;
};

class Fontconfig final : public SystemFonts {
  public:
    explicit Fontconfig(FcConfig* config) : config_(config) {}

    std::vector<SystemFace> faces() override {
        std::vector<SystemFace> out;
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FILE, FC_INDEX,
                                                FC_CHARSET, FC_FONTFORMAT, nullptr);
        FcFontSet* set = FcFontList(config_.get(), pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (!set) {
            return out;
        }
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            FcChar8* file = nullptr;
            int index = 0;
            FcChar8* format = nullptr;
            if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            FcPatternGetInteger(p, FC_INDEX, 0, &index);
            // Named instances of variable fonts are listed separately; the default instance serves.
            if ((index >> 16) != 0) {
                continue;
            }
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
            double weight = 80;
            FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
            int slant = 0;
            FcPatternGetInteger(p, FC_SLANT, 0, &slant);
            double width = 100;
            FcPatternGetDouble(p, FC_WIDTH, 0, &width);
            face.attributes.weight = float(FcWeightToOpenTypeDouble(weight));
            face.attributes.width = float(width / 100.0);
            face.attributes.style = slant >= FC_SLANT_OBLIQUE  ? FontStyle::oblique(14)
                                    : slant >= FC_SLANT_ITALIC ? FontStyle::italic()
                                                               : FontStyle::normal();
            face.file = reinterpret_cast<const char*>(file);
            face.index = std::uint32_t(index);
            FcChar8* family = nullptr;
            for (int n = 0; FcPatternGetString(p, FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                face.families.emplace_back(reinterpret_cast<const char*>(family));
            }
            if (face.families.empty()) {
                continue;
            }
            face.coverage = std::make_unique<FontconfigCoverage>(charset);
            out.push_back(std::move(face));
        }
        FcFontSetDestroy(set);
        return out;
    }

    std::vector<SystemFaceKey> preferred(const char* generic, bool trim) const override {
        std::vector<SystemFaceKey> out;
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
        FcConfigSubstitute(config_.get(), pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result;
        FcFontSet* set = FcFontSort(config_.get(), pattern, trim ? FcTrue : FcFalse, nullptr, &result);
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
            out.push_back({reinterpret_cast<const char*>(file), std::uint32_t(index)});
        }
        FcFontSetDestroy(set);
        return out;
    }

  private:
    std::unique_ptr<FcConfig, FcConfigDeleter> config_;
};

}  // namespace

std::unique_ptr<SystemFonts> open_system_fonts() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
        return nullptr;
    }
    return std::make_unique<Fontconfig>(config);
}

}  // namespace rich_text::detail
