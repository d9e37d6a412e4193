// Turns a painter fixture (absolutely placed boxes with CSS text) into the HTML page Chromium draws.
// Every box is a <div> placed at its "box" [x, y, width, height] (border box, relative to the
// parent's padding box) with its "style" as its style attribute and its "text", if any, inside.
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const outfit = resolve(here, "../../assets/npm/node_modules/@expo-google-fonts/outfit");

const escapeAttr = (s) => s.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");
const escapeText = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;");

function boxHtml(node, path) {
  const [x, y, w, h] = node.box;
  const place = `position: absolute; left: ${x}px; top: ${y}px; width: ${w}px; height: ${h}px`;
  const kids = (node.children || []).map((c, i) => boxHtml(c, `${path}-${i}`)).join("");
  const text = node.text !== undefined ? `<span id="t${path}">${escapeText(node.text)}</span>` : "";
  return `<div style="${escapeAttr(`${place}; ${node.style || ""}`)}">${text}${kids}</div>`;
}

// The selection, when the fixture has one, is made by the page itself once it has loaded.
function selectionScript(fixture) {
  const s = fixture.selection;
  if (!s) return "";
  return `<script>
const t = document.getElementById("t${s.box}").firstChild;
window.getSelection().setBaseAndExtent(t, ${s.start}, t, ${s.end});
</script>`;
}

// Images named by the fixture are found beside it.
function withImages(html, fixture, folder) {
  for (const name of fixture.images || []) html = html.split(`url(${name})`).join(`url(file://${resolve(folder, name)})`);
  return html;
}

export function fixtureHtml(fixture, folder) {
  const boxes = withImages(fixture.boxes.map((b, i) => boxHtml(b, `${i}`)).join(""), fixture, folder);
  return `<!DOCTYPE html><html style="${escapeAttr(fixture.root || "")}"><head><style>
@font-face { font-family: "Outfit"; font-weight: 400; src: url("file://${outfit}/400Regular/Outfit_400Regular.ttf"); }
@font-face { font-family: "Outfit"; font-weight: 600; src: url("file://${outfit}/600SemiBold/Outfit_600SemiBold.ttf"); }
* { box-sizing: border-box; margin: 0; }
body { margin: 0; font-family: "Outfit"; }
div { white-space: nowrap; }
::selection { background: rgb(180, 213, 255); }
</style></head><body>${boxes}${selectionScript(fixture)}</body></html>`;
}
