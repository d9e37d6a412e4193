#!/usr/bin/env node
// Renders each layout fixture in headless Chromium and writes the boxes it measures back into the
// fixture as the expected result. Run by hand after adding or changing fixtures:
//   node tools/layout/capture.mjs [fixture.json ...]
// Every node of a fixture is a <div> whose style is the node's "style" object, as CSS text; boxes
// are border boxes relative to the parent's border box, as the engine reports them.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const fixtureDir = resolve(here, "../../packages/box-layout/tests/fixtures");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";

const escapeAttr = (s) => s.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");

function cssText(style) {
  return Object.entries(style || {}).map(([k, v]) => `${k}: ${v}`).join("; ");
}

function nodeHtml(node, isRoot = false) {
  const kids = (node.children || []).map((n) => nodeHtml(n)).join("");
  let css = cssText(node.style);
  // The engine's root never lets its children's margins through, as the document root does not.
  if (isRoot && !(node.style || {}).display) css = `display: flow-root; ${css}`;
  return `<div style="${escapeAttr(css)}">${kids}</div>`;
}

// The page measures every box after layout and prints them into #result for --dump-dom.
function pageHtml(cases) {
  const frames = cases
    .map((c) => {
      const [w, h] = c.viewport || [800, 600];
      return `<section style="width:${w}px;height:${h}px">${nodeHtml(c.root, true)}</section>`;
    })
    .join("");
  return `<!DOCTYPE html><html><head><style>
html, body { margin: 0; padding: 0; }
section { display: flow-root; position: relative; overflow: hidden; }
div { margin: 0; padding: 0; border: 0 solid black; box-sizing: content-box; font-size: 0; line-height: 0; }
</style></head><body>${frames}
<pre id="result"></pre>
<script>
const boxes = (el) => {
  const p = el.parentElement.getBoundingClientRect();
  const r = el.getBoundingClientRect();
  return { box: [r.left - p.left, r.top - p.top, r.width, r.height],
           children: [...el.children].map(boxes) };
};
const out = [...document.querySelectorAll("section")].map((s) => boxes(s.firstElementChild));
document.getElementById("result").textContent = JSON.stringify(out);
</script></body></html>`;
}

function render(html) {
  const dir = mkdtempSync(join(tmpdir(), "layout-capture-"));
  try {
    const page = join(dir, "page.html");
    writeFileSync(page, html);
    const out = execFileSync(chromium, [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--no-first-run", "--hide-scrollbars",
      `--user-data-dir=${join(dir, "profile")}`, "--dump-dom", `file://${page}`,
    ], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"], maxBuffer: 1 << 28 });
    const m = out.match(/<pre id="result">([\s\S]*?)<\/pre>/);
    if (!m) throw new Error("no result in the rendered page");
    return JSON.parse(m[1].replace(/&quot;/g, '"').replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&"));
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function merge(node, measured) {
  node.box = measured.box.map((v) => Math.round(v * 1000) / 1000);
  (node.children || []).forEach((child, i) => merge(child, measured.children[i]));
}

// One line per node, so that a change to one box shows as a one-line diff.
function pretty(fixture) {
  const node = (n, indent) => {
    const pad = " ".repeat(indent);
    const head = `${pad}{"style": ${JSON.stringify(n.style || {})}, "box": ${JSON.stringify(n.box)}`;
    if (!n.children || !n.children.length) return head + "}";
    return `${head}, "children": [\n${n.children.map((c) => node(c, indent + 2)).join(",\n")}]}`;
  };
  const cases = fixture.cases.map((c) =>
    ` {"name": ${JSON.stringify(c.name)}, "viewport": ${JSON.stringify(c.viewport || [800, 600])}, "root":\n${node(c.root, 2)}}`);
  return `{"cases": [\n${cases.join(",\n")}\n]}`;
}

const files = process.argv.slice(2).length
  ? process.argv.slice(2)
  : readdirSync(fixtureDir).filter((f) => f.endsWith(".json")).map((f) => join(fixtureDir, f));
for (const file of files) {
  const fixture = JSON.parse(readFileSync(file, "utf8"));
  const measured = render(pageHtml(fixture.cases));
  fixture.cases.forEach((c, i) => merge(c.root, measured[i]));
  // Replace the file whole so that an interrupted run leaves the old one intact.
  writeFileSync(file + ".tmp", pretty(fixture) + "\n");
  renameSync(file + ".tmp", file);
  console.log(`${file}: ${fixture.cases.length} cases`);
}
