// Turns fixture trees (nodes of CSS styles) into HTML pages: one <section> of the viewport's size per
// case, each node a <div> with its style. Shared by the capture and the benchmark comparison.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const chromium = process.env.CHROMIUM || "/usr/bin/chromium";

const escapeAttr = (s) => s.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;");

function cssText(style) {
  return Object.entries(style || {}).map(([k, v]) => `${k}: ${v}`).join("; ");
}

export function nodeHtml(node, isRoot = false) {
  const kids = (node.children || []).map((n) => nodeHtml(n)).join("");
  let css = cssText(node.style);
  // The engine's root never lets its children's margins through, as the document root does not.
  if (isRoot && !(node.style || {}).display) css = `display: flow-root; ${css}`;
  return `<div style="${escapeAttr(css)}">${kids}</div>`;
}

// The page measures every box after layout and prints them into #result for --dump-dom.
export function pageHtml(cases, script = MEASURE_BOXES) {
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
<script>${script}</script></body></html>`;
}

// The page script of the capture: every box relative to its parent's border box.
export const MEASURE_BOXES = `
const boxes = (el) => {
  const p = el.parentElement.getBoundingClientRect();
  const r = el.getBoundingClientRect();
  const out = { box: [r.left - p.left, r.top - p.top, r.width, r.height],
                children: [...el.children].map(boxes) };
  // Scroll containers also report their content extent from the border box's corner.
  const o = getComputedStyle(el);
  if (o.overflowX !== "visible" || o.overflowY !== "visible") {
    out.scroll = [el.clientLeft + el.scrollWidth, el.clientTop + el.scrollHeight];
  }
  return out;
};
const out = [...document.querySelectorAll("section")].map((s) => boxes(s.firstElementChild));
document.getElementById("result").textContent = JSON.stringify(out);`;

// Loads `html` in headless Chromium and returns the JSON its script wrote into #result.
export function renderInChromium(html) {
  const dir = mkdtempSync(join(tmpdir(), "layout-page-"));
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
