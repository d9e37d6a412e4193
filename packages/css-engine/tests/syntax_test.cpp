// Tokenizer and parser cases taken from the examples and algorithms of the CSS syntax standard.
#include <gtest/gtest.h>

#include "css_engine/syntax.hpp"

namespace css_engine {
namespace {

// The expected side is the text that describe_tokens prints. Both fields are C strings, so an
// input with a NUL byte needs its own test.
struct TokenCase {
    const char* input;
    const char* tokens;
};

TEST(Tokenizer, TokensMatchTable) {
    // The int mark appears only without a fraction or exponent, so 1e3 is number(1000). In "1e+"
    // no digit follows, so e becomes the unit and + is left as a delimiter. A hex escape swallows
    // one space after it, which joins "\41 B" into AB. A newline ends a string as bad-string, and
    // the later quote then opens an empty string that the end of input closes.
    const TokenCase cases[] = {
        {"", ""},
        {"foo", "ident(foo)"},
        {"  a\t\n b", "ws ident(a) ws ident(b)"},
        {"-foo --bar -", "ident(-foo) ws ident(--bar) ws delim(-)"},
        {"/* comment */a/**/b", "ident(a) ident(b)"},
        {"/* unterminated", ""},
        {"12 +3 -4.5 .5 1e3 1E-2 +.5e+2",
         "number(12,int) ws number(3,int) ws number(-4.5) ws number(0.5) ws number(1000) ws number(0.01) ws "
         "number(50)"},
        {"10px 5% 2e3px 1.5em",
         "dimension(10,int,px) ws percentage(5,int) ws dimension(2000,px) ws dimension(1.5,em)"},
        {"1e 1e+", "dimension(1,int,e) ws dimension(1,int,e) delim(+)"},
        {"#abc #1a #-x #", "hash-id(abc) ws hash(1a) ws hash-id(-x) ws delim(#)"},
        {"@media @-x @1", "at(media) ws at(-x) ws delim(@) number(1,int)"},
        {"\"a\\\"b\" 'c'", "string(a\"b) ws string(c)"},
        {"\"line\nnext\"", "bad-string ws ident(next) string()"},
        {"\"esc\\\nok\"", "string(escok)"},
        {"\\41 B \\30 x \\0", "ident(AB) ws ident(0x) ws ident(\xEF\xBF\xBD)"},
        {"\\110000 \\d800", "ident(\xEF\xBF\xBD\xEF\xBF\xBD)"},
        {"url(a.png) url( b.png ) URL(c)", "url(a.png) ws url(b.png) ws url(c)"},
        {"url(\"q.png\")", "function(url) string(q.png) )"},
        {"url(a b) url(a\"b) x", "bad-url ws bad-url ws ident(x)"},
        {"url(a\\)b)", "url(a)b)"},
        {"rgb(1,2)", "function(rgb) number(1,int) , number(2,int) )"},
        {"<!-- --> <!x", "<!-- ws --> ws delim(<) delim(!) ident(x)"},
        {"a:b;c{d}[e](f)", "ident(a) : ident(b) ; ident(c) { ident(d) } [ ident(e) ] ( ident(f) )"},
        {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "ident(\xC3\xA9t\xC3\xA9) ws ident(\xE2\x82\xAC)"},
        {"a\r\nb\fc\rd", "ident(a) ws ident(b) ws ident(c) ws ident(d)"},
        {"\\", "ident(\xEF\xBF\xBD)"},
        {"1--x", "dimension(1,int,--x)"},
        {"u+1234", "ident(u) number(1234,int)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe_tokens(tokenize(c.input)), c.tokens) << "input: " << c.input;
    }
}

TEST(Tokenizer, NulAndInvalidUtf8BecomeReplacementCharacter) {
    // The length is passed because a std::string built from the plain literal would stop at the
    // NUL.
    EXPECT_EQ(describe_tokens(tokenize(std::string("a\0b", 3))),
              "ident(a\xEF\xBF\xBD"
              "b)");
    // The literal is split because b is a hex digit and would be read as part of the \xFF escape.
    EXPECT_EQ(describe_tokens(tokenize("a\xFF"
                                       "b")),
              "ident(a\xEF\xBF\xBD"
              "b)");
    // This is an overlong encoding, and its two bytes are replaced one by one, not as a single
    // character.
    EXPECT_EQ(describe_tokens(tokenize("\xC0\xAF")), "ident(\xEF\xBF\xBD\xEF\xBF\xBD)");
}

TEST(Parser, ComponentValuesNestBlocksAndFunctions) {
    // The end of input closes "(d", so it prints as a complete block.
    EXPECT_EQ(describe(parse_component_values("f(a [b {c}]) (d")),
              "function(f)[ident(a) ws [][ident(b) ws {}[ident(c)]]] ws ()[ident(d)]");
    // Closers without an opener are kept as plain tokens and do not end the list.
    EXPECT_EQ(describe(parse_component_values("a ) ] }")), "ident(a) ws ) ws ] ws }");
}

TEST(Parser, DeepNestingIsBounded) {
    std::string deep(100000, '(');
    ComponentValues v = parse_component_values(deep + "x");
    // One value means that all the parentheses went into a single block. The check must stop the
    // test on failure because v[0] is read next.
    ASSERT_EQ(v.size(), 1u);
    int depth = 0;
    const ComponentValue* cur = &v[0];
    while (!cur->children.empty()) {
        cur = &cur->children[0];
        ++depth;
    }
    // The loop follows first children only, which is enough because the input nests in a single
    // chain.
    EXPECT_LE(depth, kMaxNesting);
    // Unbalanced closers after a dropped deep block still leave the rest of the sheet intact.
    auto rules = parse_stylesheet_rules(std::string(1000, '[') + std::string(1000, ']') + "a{b:c}");
    // The bracket block lands in the prelude of a{b:c}, so both together form one rule.
    ASSERT_EQ(rules.size(), 1u);
}

TEST(Parser, StylesheetRulesRecoverFromErrors) {
    // Comment markers at the top level are skipped, which leaves a, @import, @media, @font-face, d
    // and g. The last one has no closing brace.
    auto rules = parse_stylesheet_rules(
        "<!-- a { b: c } -->\n"
        "@import \"x.css\" screen;\n"
        "@media print { p { color: red } q {} }\n"
        "@font-face;\n"
        "}} d { e: f }\n"
        "g { unterminated");
    ASSERT_EQ(rules.size(), 6u);
    auto& a = std::get<QualifiedRule>(rules[0]);
    EXPECT_EQ(describe(a.prelude), "ident(a) ws");
    auto& imp = std::get<AtRule>(rules[1]);
    EXPECT_EQ(imp.name, "import");
    // A semicolon ended this rule, so it has no block, which is different from having an empty
    // one.
    EXPECT_FALSE(imp.block.has_value());
    auto& media = std::get<AtRule>(rules[2]);
    ASSERT_TRUE(media.block.has_value());
    // The contents of a block stay as component values until this second call splits them into the
    // rules for p and q.
    EXPECT_EQ(parse_rule_list(*media.block).size(), 2u);
    EXPECT_EQ(std::get<AtRule>(rules[3]).name, "font-face");
    // The stray closers belong to the prelude of the next qualified rule.
    auto& d = std::get<QualifiedRule>(rules[4]);
    EXPECT_EQ(describe(d.prelude), "} } ws ident(d) ws");
    // The end of input closes an open block.
    EXPECT_EQ(describe(std::get<QualifiedRule>(rules[5]).block), "ws ident(unterminated)");
}

TEST(Parser, DeclarationListHandlesImportanceAndGarbage) {
    auto decls = parse_declaration_list(
        "color: red !important; ; width :10px; 12px; @foo bar; margin: 0 ! IMPORTANT ; x; y: ; "
        "--custom: { a } ; z: 1 !important !important");
    // "12px", "@foo bar" and "x" are dropped, and each loss ends at its semicolon, so the
    // declaration after it survives.
    ASSERT_EQ(decls.size(), 6u);
    EXPECT_EQ(decls[0].name, "color");
    EXPECT_TRUE(decls[0].important);
    EXPECT_EQ(describe(decls[0].value), "ident(red)");
    EXPECT_EQ(decls[1].name, "width");
    EXPECT_FALSE(decls[1].important);
    EXPECT_EQ(decls[2].name, "margin");
    EXPECT_TRUE(decls[2].important);
    EXPECT_EQ(describe(decls[2].value), "number(0,int)");
    EXPECT_EQ(decls[3].name, "y");
    // A declaration with nothing after the colon is kept with an empty value; rejecting it is left
    // to later steps.
    EXPECT_TRUE(decls[3].value.empty());
    EXPECT_EQ(decls[4].name, "--custom");
    // Space around the value is trimmed, while space inside the block is kept.
    EXPECT_EQ(describe(decls[4].value), "{}[ws ident(a) ws]");
    EXPECT_EQ(decls[5].name, "z");
    EXPECT_TRUE(decls[5].important);
    // Only the final !important is taken as the flag. The earlier one stays in the value as
    // ordinary tokens.
    EXPECT_EQ(describe(decls[5].value), "number(1,int) ws delim(!) ident(important)");
}

TEST(Parser, OneRuleAndOneDeclaration) {
    EXPECT_TRUE(parse_one_rule(" a { } ").has_value());
    // Surrounding space is accepted, but anything else after the first rule makes the result
    // empty.
    EXPECT_FALSE(parse_one_rule("a {} b {}").has_value());
    EXPECT_FALSE(parse_one_rule("a").has_value());
    EXPECT_TRUE(parse_one_declaration(" width : 1px ").has_value());
    EXPECT_FALSE(parse_one_declaration("width 1px").has_value());
    EXPECT_FALSE(parse_one_declaration("1: 2").has_value());
}

TEST(Serializer, RoundTripsComponentValues) {
    // The output keeps the meaning, not the spelling: runs of space collapse and url() gains
    // quotes. Escapes stay where dropping them would change the token. "1\65 3" has the unit e3,
    // and written plainly it would read back as the number 1000.
    const std::pair<const char*, const char*> cases[] = {
        {"a  b", "a b"},
        {"f(1px, 50%)", "f(1px, 50%)"},
        {"\"a\\\"b\"", "\"a\\\"b\""},
        {"url(x.png)", "url(\"x.png\")"},
        {"#fff #-a", "#fff #-a"},
        {"\\31 a", "\\31 a"},
        {"1.50 2e1", "1.5 20"},
        {"[a]{b}(c)", "[a]{b}(c)"},
        {"1\\65 3", "1\\65 3"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(serialize(parse_component_values(in)), out) << in;
    }
}

}  // namespace
}  // namespace css_engine
