/*
 * Supplies the built-in style sheet as one constant text. Between its rules the cascade decides:
 * the more specific selector wins, and at equal weight the later one, so moving a rule can change
 * the result. A list inside a list shows the first case: its two-part selectors give it no block
 * margin and a circle, over the 1em and disc of the plain rules, and a third level gets a square.
 * Everything between the raw string's delimiters is CSS, so notes placed there must be CSS
 * comments.
 */
#include "vantor_dom/user_agent_stylesheet.hpp"

namespace vantor_dom {

namespace {

// Our defaults for links and form controls come first; the rest follows the rendering section of the
// HTML standard. The focus ring names its style: a bare "outline: 2px #4D90FE" would reset the style
// to none and hide the ring. The standard's ring for :focus-visible is "outline: auto", which the
// painter draws as nothing, so the keyboard's ring is the text inputs' solid one.
constexpr std::string_view kSheet = R"css(/* Defaults of the document engine */
a { color: rgb(0, 0, 238); text-decoration: underline; }
input { display: inline-block; }
input[type="checkbox"] { width: 14px; height: 14px; margin: 3px 3px 3px 4px; }
input[type="radio"] { width: 14px; height: 14px; border-radius: 14px; border: none; margin: 3px 3px 3px 4px; }
input[type="range"] { border: none; padding: 0; background-color: transparent; }
input, textarea {
  border: 1px solid rgba(128, 128, 128, 0.7);
  padding: 2px;
  color: inherit;
  background-color: transparent;
}
input:focus, textarea:focus { outline: 2px solid #4D90FE; }
:focus-visible { outline: 2px solid #4D90FE; }
button, input[type="submit"], input[type="reset"], input[type="button"] {
  display: inline-flex;
  align-items: center;
  justify-content: center;
  text-align: center;
  white-space: nowrap;
  border: 1px solid rgba(128, 128, 128, 0.7);
  border-radius: 1px;
  padding: 1px 6px;
  color: inherit;
  background-color: transparent;
}
input[type="file"] { border: none; padding: 0; background-color: transparent; }
option { display: none; }

/* Hidden elements */
area, base, basefont, datalist, head, link, meta, noembed,
noframes, param, rp, script, style, template, title { display: none; }
[hidden]:not([hidden="until-found" i]):not(embed) { display: none; }
embed[hidden] { display: inline; height: 0; width: 0; }
input[type="hidden" i] { display: none !important; }
dialog:not([open]) { display: none; }
slot { display: contents; }

/* The page */
html, body { display: block; }
html { color: black; }
body { margin: 8px; }

/* Flow content */
address, blockquote, center, dialog, div, figure, figcaption, footer, form, header, hr,
legend, listing, main, p, plaintext, pre, search, xmp { display: block; }
blockquote, figure, listing, p, plaintext, pre, xmp { margin-block: 1em; }
blockquote, figure { margin-inline: 40px; }
address { font-style: italic; }
listing, plaintext, pre, xmp { font-family: monospace; white-space: pre; }
dialog:not([open]) { display: none; }
dialog {
  position: absolute;
  inset-inline-start: 0; inset-inline-end: 0;
  width: fit-content; height: fit-content;
  margin: auto;
  border: solid;
  padding: 1em;
  background-color: white;
  color: black;
}
center { text-align: center; }

/* Sections and headings */
article, aside, h1, h2, h3, h4, h5, h6, hgroup, nav, section { display: block; }
h1 { margin-block: 0.67em; font-size: 2.00em; font-weight: bold; }
h2 { margin-block: 0.83em; font-size: 1.50em; font-weight: bold; }
h3 { margin-block: 1.00em; font-size: 1.17em; font-weight: bold; }
h4 { margin-block: 1.33em; font-size: 1.00em; font-weight: bold; }
h5 { margin-block: 1.67em; font-size: 0.83em; font-weight: bold; }
h6 { margin-block: 2.33em; font-size: 0.67em; font-weight: bold; }

/* Lists */
dir, dd, dl, dt, menu, ol, ul { display: block; }
li { display: list-item; text-align: match-parent; }
dir, dl, menu, ol, ul { margin-block: 1em; }
:is(dir, dl, menu, ol, ul) :is(dir, dl, menu, ol, ul) { margin-block: 0; }
dd { margin-inline-start: 40px; }
dir, menu, ol, ul { padding-inline-start: 40px; }
ol, ul, menu { counter-reset: list-item; }
ol { list-style-type: decimal; }
dir, menu, ul { list-style-type: disc; }
:is(dir, menu, ol, ul) :is(dir, menu, ul) { list-style-type: circle; }
:is(dir, menu, ol, ul) :is(dir, menu, ol, ul) :is(dir, menu, ul) { list-style-type: square; }

/* Tables */
table { display: table; }
caption { display: table-caption; }
colgroup, colgroup[hidden] { display: table-column-group; }
col, col[hidden] { display: table-column; }
thead, thead[hidden] { display: table-header-group; }
tbody, tbody[hidden] { display: table-row-group; }
tfoot, tfoot[hidden] { display: table-footer-group; }
tr, tr[hidden] { display: table-row; }
td, th { display: table-cell; }
table { box-sizing: border-box; border-spacing: 2px; border-collapse: separate; text-indent: initial; }
td, th { padding: 1px; }
th { font-weight: bold; }
caption { text-align: center; }
thead, tbody, tfoot, table > tr { vertical-align: middle; }
tr, td, th { vertical-align: inherit; }
table, td, th { border-color: gray; }
thead, tbody, tfoot, tr { border-color: inherit; }
table[rules=none i], table[rules=groups i], table[rules=rows i],
table[rules=cols i], table[rules=all i], table[frame=void i], table[frame=above i],
table[frame=below i], table[frame=hsides i], table[frame=lhs i], table[frame=rhs i],
table[frame=vsides i], table[frame=box i], table[frame=border i],
table[rules=none i] > tr > td, table[rules=none i] > tr > th,
table[rules=groups i] > tr > td, table[rules=groups i] > tr > th,
table[rules=rows i] > tr > td, table[rules=rows i] > tr > th,
table[rules=cols i] > tr > td, table[rules=cols i] > tr > th,
table[rules=all i] > tr > td, table[rules=all i] > tr > th,
table[rules=none i] > :is(thead, tbody, tfoot) > tr > :is(td, th),
table[rules=groups i] > :is(thead, tbody, tfoot) > tr > :is(td, th),
table[rules=rows i] > :is(thead, tbody, tfoot) > tr > :is(td, th),
table[rules=cols i] > :is(thead, tbody, tfoot) > tr > :is(td, th),
table[rules=all i] > :is(thead, tbody, tfoot) > tr > :is(td, th) { border-color: black; }
table[frame=box i], table[frame=border i] { border-style: outset; }
table[rules=all i] > tr > :is(td, th),
table[rules=all i] > :is(thead, tbody, tfoot) > tr > :is(td, th) { border-style: solid; }
table[rules=rows i] > tr, table[rules=rows i] > :is(thead, tbody, tfoot) > tr { border-block-style: solid; }
table[rules=cols i] > tr > :is(td, th),
table[rules=cols i] > :is(thead, tbody, tfoot) > tr > :is(td, th) { border-inline-style: solid; }
table[rules=groups i] > :is(thead, tbody, tfoot) { border-block-style: solid; }
table[rules=groups i] > colgroup { border-inline-style: solid; }
table[rules] { border-collapse: collapse; }

/* Phrasing content */
cite, dfn, em, i, var { font-style: italic; }
b, strong { font-weight: bolder; }
code, kbd, samp, tt { font-family: monospace; }
big { font-size: larger; }
small { font-size: smaller; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
sub, sup { line-height: normal; font-size: smaller; }
ruby { display: ruby; }
rt { display: ruby-text; }
:link { color: #0000EE; }
:visited { color: #551A8B; }
:link:active, :visited:active { color: #FF0000; }
:link, :visited { text-decoration: underline; cursor: pointer; }
mark { background: yellow; color: black; }
abbr[title], acronym[title] { text-decoration: dotted underline; }
ins, u { text-decoration: underline; }
del, s, strike { text-decoration: line-through; }
q::before { content: open-quote; }
q::after { content: close-quote; }
br { display-outside: newline; }
nobr { white-space: nowrap; }
wbr { display-outside: break-opportunity; }
nobr wbr { white-space: normal; }

/* Bidirectional text */
address, blockquote, center, dialog, div, figure, figcaption, footer, form, header, hr,
legend, listing, main, p, plaintext, pre, search, xmp, article, aside, h1, h2, h3, h4, h5, h6,
hgroup, nav, section, table, caption, colgroup, col, thead, tbody, tfoot, tr, td, th,
dir, dd, dl, dt, menu, ol, ul, li, bdi, output,
[dir=ltr i], [dir=rtl i], [dir=auto i] { unicode-bidi: isolate; }
bdo, bdo[dir] { unicode-bidi: isolate-override; }
input[dir=auto i]:is([type=search i], [type=tel i], [type=url i], [type=email i]),
textarea[dir=auto i], pre[dir=auto i] { unicode-bidi: plaintext; }
[dir=ltr i] { direction: ltr; }
[dir=rtl i] { direction: rtl; }

/* Replaced elements */
iframe { border: 2px inset; }
video { object-fit: contain; }
img, svg, video, canvas, audio, iframe, embed, object { overflow: clip; }
audio:not([controls]) { display: none !important; }
hr {
  color: gray;
  border-style: inset;
  border-width: 1px;
  margin-block: 0.5em;
  margin-inline: auto;
  overflow: hidden;
}

/* Form controls */
input, select, button, textarea { letter-spacing: initial; word-spacing: initial; line-height: initial;
  text-transform: initial; text-indent: initial; text-shadow: initial; appearance: auto; }
input:not([type=image i], [type=range i], [type=checkbox i], [type=radio i]) { overflow: clip !important; }
input, select, textarea { text-align: initial; }
:autofill { field-sizing: fixed !important; }
input:is([type=reset i], [type=button i], [type=submit i]), button { text-align: center; }
input[type=hidden i], input[type=file i], input[type=image i] { appearance: none; }
input:is([type=radio i], [type=checkbox i], [type=reset i], [type=button i], [type=submit i],
[type=color i], [type=search i]), select, button { box-sizing: border-box; }
textarea { white-space: pre-wrap; }
fieldset { display: block; margin-inline: 2px; border: groove 2px ThreeDFace;
  padding-block: 0.35em 0.625em; padding-inline: 0.75em; min-inline-size: min-content; }
legend { padding-inline: 2px; }
select { display: inline-block; }
optgroup { display: block; }
meter, progress { display: inline-block; }
label { cursor: default; }

/* Interactive elements */
details, summary { display: block; }
details > summary:first-of-type { display: list-item; counter-increment: list-item 0;
  list-style: disclosure-closed inside; }
details[open] > summary:first-of-type { list-style-type: disclosure-open; }

/* Media elements */
video, audio { display: inline-block; }
marquee { display: inline-block; text-align: initial; overflow: hidden !important; }
)css";

}  // namespace

// The view points at static storage, so it stays valid for the whole run and nobody frees it;
// add_user_agent_stylesheet takes a std::string, so passing the text there needs a copy. Sizes in
// the sheet build on each other: under a 16px parent an h1 is 32px, and its 0.67em margin counts
// from that, about 21.4px. A checkbox is 14px wide including its border and padding, since a later
// rule makes it border-box: less 1px of border and 2px of padding on each side, 8px remain for the
// content.
std::string_view user_agent_stylesheet() {
    return kSheet;
}

}  // namespace vantor_dom
