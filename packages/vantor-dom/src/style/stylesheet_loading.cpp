/*
 * Loads the sheets that @import rules name, and picks and requests the fonts that a sheet's font
 * face rules offer. Parsing a sheet gives the parser an import loader; for an import it can
 * resolve, the loader makes a slot, starts a fetch and returns the slot at once. When the bytes
 * arrive they go through the same parse, so nested imports follow the same path, and the result is
 * installed in the slot. The slot is shared by the rule and the fetch, and the style lock guards
 * the change to it. Outcomes go back through RequestParts under the request's id.
 */
#include "vantor_dom/style/stylesheet_loading.hpp"

#include <mutex>

#include "support/profile.hpp"
#include "support/utf8.hpp"

namespace vantor_dom {

namespace {

// The view borrows the body's bytes, so the body must outlive it.
std::string_view as_text(const support::SharedBytes& body) {
    return {reinterpret_cast<const char*>(body.data()), body.size()};
}

// The sheet of an @import rule: parsed where it arrives, then put into its rule, which the
// document's rules read once it has learned of the arrival.
class ImportFetchHandler final : public dom_types::FetchHandler {
  public:
    ImportFetchHandler(std::shared_ptr<css_engine::ImportSlot> slot, css_engine::MediaQueryList media,
                       std::shared_ptr<std::shared_mutex> lock, RequestParts parts, std::uint64_t request_id)
        : slot_(std::move(slot)),
          media_(std::move(media)),
          lock_(std::move(lock)),
          parts_(std::move(parts)),
          request_id_(request_id) {}

    // Parses with no lock held, asks for the fonts under a shared lock, installs under an
    // exclusive one and only then reports. Bytes that are not valid UTF-8 are reported as a
    // failure and leave the slot without a sheet.
    void bytes(std::string resolved_url, support::SharedBytes body) override {
        support::ProfileScope scope("ImportFetchHandler::bytes");
        std::string_view text = as_text(body);
        if (!support::is_valid_utf8(text)) {
            parts_.deliver(
                {std::nullopt, std::move(resolved_url), FailedPayload{"Invalid UTF8"}, request_id_});
            return;
        }
        // The sheet's own address becomes the base for what it names: "img/a.png" in a sheet at
        // "/css/site.css" means "/css/img/a.png". It is copied here because resolved_url is moved
        // away in the delivery below.
        auto base = std::make_shared<const std::string>(resolved_url);
        // No lock may be held here: parsing can start nested fetches, and a provider that answered
        // inside fetch would run another handler that wants this lock exclusively.
        DocumentStylesheet sheet = parse_loaded_sheet(text, base, media_, parts_, lock_);
        {
            // This scope must close before the next one opens: a std::shared_mutex cannot be
            // upgraded, and a thread that asks for it exclusively while holding it shared blocks
            // itself. The fonts come first because install takes the sheet away.
            std::shared_lock read(*lock_);
            request_sheet_fonts(*sheet, std::nullopt, parts_);
        }
        {
            std::unique_lock write(*lock_);
            slot_->install(std::move(sheet));
        }
        // Delivered after the install, so whoever reacts to the message finds the sheet already in
        // its rule.
        parts_.deliver({std::nullopt, std::move(resolved_url), NothingPayload{true}, request_id_});
    }

  private:
    std::shared_ptr<css_engine::ImportSlot> slot_;
    css_engine::MediaQueryList media_;
    // Shared ownership keeps the mutex alive for a fetch that ends after its other owners are
    // gone.
    std::shared_ptr<std::shared_mutex> lock_;
    RequestParts parts_;
    std::uint64_t request_id_;
};

// Judges by what follows the last dot: "face.woff2" gives Woff2, while a path without a dot or
// with another ending gives Unknown. The skip flag is written on every call and is true only for
// svg and eot, whose hint stays Unknown.
FontFormatHint hint_from_extension(std::string_view path, bool& skip) {
    auto dot = path.rfind('.');
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    skip = ext == "svg" || ext == "eot";
    if (ext == "ttf") {
        return FontFormatHint::TrueType;
    }
    if (ext == "otf") {
        return FontFormatHint::OpenType;
    }
    if (ext == "woff") {
        return FontFormatHint::Woff;
    }
    if (ext == "woff2") {
        return FontFormatHint::Woff2;
    }
    return FontFormatHint::Unknown;
}

}  // namespace

// Parses fetched text as an author sheet. The loader it passes on carries the same request parts
// and lock, which is how an import inside an import is loaded too. Call it without holding
// style_lock, since imports that arrive take that lock exclusively.
DocumentStylesheet parse_loaded_sheet(std::string_view text, std::shared_ptr<const std::string> base_url,
                                      css_engine::MediaQueryList media, const RequestParts& parts,
                                      std::shared_ptr<std::shared_mutex> style_lock) {
    css_engine::SheetParseOptions options;
    options.base_url = std::move(base_url);
    options.origin = css_engine::Origin::Author;
    options.media = std::move(media);
    options.import_loader = DocumentStylesheetLoader(parts, std::move(style_lock)).import_loader();
    return css_engine::parse_stylesheet(text, options);
}

// Returns a slot in every case, so the rule has something to hold: a refused one when nothing will
// be fetched, otherwise one that the handler fills later.
std::shared_ptr<css_engine::ImportSlot> DocumentStylesheetLoader::request_stylesheet(
    const css_engine::ImportRequest& request) const {
    auto slot = std::make_shared<css_engine::ImportSlot>();
    // An absent supports value means there is no condition to fail; only one that is present and
    // false refuses the import.
    if (request.supports && !*request.supports) {
        slot->refuse();
        return slot;
    }
    std::optional<url::Url> base;
    if (request.base_url) {
        base = url::Url::parse(*request.base_url);
    }
    // Without a usable base only an absolute address parses; a relative one ends in the refusal
    // below.
    auto resolved = url::Url::parse(request.url, base ? &*base : nullptr);
    if (!resolved) {
        slot->refuse();  // nothing to request
        return slot;
    }
    std::uint64_t id = next_request_id();
    // Imports never hold painting back: they are not entered among the outstanding requests.
    parts_.network->fetch(parts_.document_id, dom_types::FetchRequest::get(*resolved),
                          std::make_unique<ImportFetchHandler>(slot, request.media, style_lock_, parts_, id));
    return slot;
}

css_engine::ImportLoader DocumentStylesheetLoader::import_loader() const {
    // The loader is captured by value because parse_loaded_sheet calls this on a temporary that is
    // gone before the parser runs.
    return [loader = *this](const css_engine::ImportRequest& request) {
        return loader.request_stylesheet(request);
    };
}

// Takes the first source in the listed order that can be used. With a local source, then "a.eot"
// without a format, then "b.woff2" with format woff2, the first is passed over by its kind, the
// second by its extension, and the third is returned with the hint Woff2. Gives nullopt when no
// source is left.
std::optional<FontSourceChoice> choose_font_source(const css_engine::FontFaceRule& rule,
                                                   const std::shared_ptr<const std::string>& base_url) {
    std::optional<url::Url> base;
    if (base_url) {
        base = url::Url::parse(*base_url);
    }
    for (const auto& source : rule.sources) {
        if (source.kind == css_engine::FontFaceSource::Kind::Local) {
            continue;
        }
        auto resolved = url::Url::parse(source.value, base ? &*base : nullptr);
        if (!resolved) {
            continue;
        }
        FontFormatHint hint = FontFormatHint::Unknown;
        bool skip = false;
        const std::optional<std::string>& format = source.format;
        if (format && (*format == "embedded-opentype" || *format == "svg")) {
            continue;
        } else if (format && (*format == "truetype" || *format == "ttf")) {
            hint = FontFormatHint::TrueType;
        } else if (format && (*format == "opentype" || *format == "otf")) {
            hint = FontFormatHint::OpenType;
        } else if (format && *format == "woff") {
            hint = FontFormatHint::Woff;
        } else if (format && *format == "woff2") {
            hint = FontFormatHint::Woff2;
        } else if (format && *format == "collection") {
            hint = FontFormatHint::Collection;
        } else {
            // Reached when the source names no format or one not listed above; the address then
            // decides, and may still rule the source out.
            hint = hint_from_extension(resolved->href(), skip);
            if (skip) {
                continue;
            }
        }
        return FontSourceChoice{std::move(*resolved), hint};
    }
    return std::nullopt;
}

// The owner is the element whose sheet this is, or nullopt for an imported sheet. Callers in both
// cases hold the style lock at least shared while the rules are read. At most one source is
// requested for a rule, and a rule without a family or sources is passed over.
void request_sheet_fonts(const css_engine::Stylesheet& sheet, std::optional<NodeId> owner,
                         const RequestParts& parts) {
    for (const css_engine::FontFaceRule* rule : sheet.font_faces()) {
        if (rule->family.empty() || rule->sources.empty()) {
            continue;
        }
        if (auto choice = choose_font_source(*rule, sheet.base_url)) {
            request_font(parts, choice->url, owner, choice->hint);
        }
    }
}

}  // namespace vantor_dom
