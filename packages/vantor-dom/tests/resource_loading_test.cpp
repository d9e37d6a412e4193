#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "held_requests.hpp"
#include "offline_config.hpp"
#include "support/path_text.hpp"
#include "vantor_dom/mutator.hpp"

namespace vantor_dom {
namespace {

std::string web_font(const std::string& name) {
    std::ifstream in(support::utf8_path(std::string(VANTOR_WEB_FONT_DIR) + "/" + name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The font as the one face of a font collection: the collection's header, then the font, whose
// table offsets count from the start of the file and so move by the header's size.
std::string as_collection(std::string font) {
    constexpr std::uint32_t kHeader = 16;
    if (font.size() < 12) {
        return font;  // a missing fixture, which the test reports
    }
    auto read16 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(font[at]) << 8 |
                                          static_cast<unsigned char>(font[at + 1]));
    };
    auto read32 = [&](std::size_t at) { return read16(at) << 16 | read16(at + 2); };
    auto write32 = [](std::string& out, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
        }
    };
    std::uint32_t tables = read16(4);
    for (std::uint32_t i = 0; i < tables; ++i) {
        std::size_t record = 12 + 16 * std::size_t{i};
        write32(font, record + 8, read32(record + 8) + kHeader);
    }
    std::string header("ttcf\0\1\0\0\0\0\0\1\0\0\0\0", kHeader);
    write32(header, 12, kHeader);
    return header + font;
}

// html > head > (what the test adds), on a provider the test answers.
struct HeadPage {
    std::shared_ptr<dom_types::NetworkProvider> network;
    BaseDocument doc;
    NodeId head = 0;

    explicit HeadPage(std::shared_ptr<dom_types::NetworkProvider> provider)
        : network(std::move(provider)), doc([&] {
              DocumentConfig config = offline_config();
              config.base_url = "https://example.test/app/";
              config.network_provider = network;
              return config;
          }()) {
        DocumentMutator m = doc.mutate();
        NodeId html = add(m, 0, "html", {});
        head = add(m, html, "head", {});
    }
    NodeId add(DocumentMutator& m, NodeId parent, const char* name, std::vector<Attribute> attrs) {
        NodeId id = m.create_element(QualName::html(name), std::move(attrs));
        NodeId one[] = {id};
        m.append_children(parent, one);
        return id;
    }
    void style(const std::string& css) {
        DocumentMutator m = doc.mutate();
        NodeId element = add(m, head, "style", {});
        NodeId text = m.create_text_node(css);
        NodeId one[] = {text};
        m.append_children(element, one);
    }
    bool has_family(std::string_view family) const {
        auto fonts = doc.font_context().lock();
        return fonts->collection.has_family(family);
    }
};

TEST(FontLoading, WebFontsAreUnpackedBeforeTheyAreRegistered) {
    struct Case {
        const char* source;  // the @font-face src
        std::string body;
        bool registered;
    } cases[] = {
        {"url(f.woff) format('woff')", web_font("dejavu.woff"), true},
        {"url(f.woff2)", web_font("dejavu.woff2"), true},
        {"url(f)", web_font("dejavu.woff2"), true},  // no hint: the bytes say WOFF2
        {"url(f)", web_font("dejavu.woff"), true},
        {"url(f)", web_font("dejavu.ttf"), true},
        {"url(f.ttc) format('collection')", as_collection(web_font("dejavu.ttf")), true},
        {"url(f) format(collection)", as_collection(web_font("dejavu.ttf")), true},
        {"url(f.woff2)", "wOF2 but damaged", false},  // handed on as it came and not readable
        {"url(f)", "neither font nor anything", false},
    };
    for (const auto& c : cases) {
        ASSERT_GT(c.body.size(), 10u) << "missing fixture for " << c.source;
        auto network = std::make_shared<HeldRequests>();
        HeadPage page(network);
        page.style(std::string("@font-face { font-family: Web; src: ") + c.source + " }");
        ASSERT_EQ(network->urls().size(), 1u) << c.source;
        network->answer(network->urls().front(), c.body);
        page.doc.handle_messages();
        EXPECT_EQ(page.has_family("DejaVu Sans"), c.registered) << c.source << " " << c.body.substr(0, 4);
    }
}

TEST(SheetLoading, TheDefaultProviderNeverHoldsPaintingBack) {
    // The default provider drops every request: a head sheet asked of it must not leave the
    // document unpainted for good. One that can answer holds painting until it does.
    HeadPage quiet(std::make_shared<dom_types::NetworkProvider>());
    auto network = std::make_shared<HeldRequests>();
    HeadPage held(network);
    for (HeadPage* page : {&quiet, &held}) {
        DocumentMutator m = page->doc.mutate();
        page->add(
            m, page->head, "link",
            {Attribute{QualName::plain("rel"), "stylesheet"}, Attribute{QualName::plain("href"), "a.css"}});
    }
    EXPECT_TRUE(quiet.doc.outstanding_requests.empty());
    EXPECT_EQ(held.doc.outstanding_requests.size(), 1u);
    network->answer("https://example.test/app/a.css", "p { color: red }");
    held.doc.handle_messages();
    EXPECT_TRUE(held.doc.outstanding_requests.empty());
}

}  // namespace
}  // namespace vantor_dom
