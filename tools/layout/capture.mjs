#!/usr/bin/env node
// Renders each layout fixture in headless Chromium and writes the boxes it measures back into the
// fixture as the expected result. Run by hand after adding or changing fixtures:
//   node tools/layout/capture.mjs [fixture.json ...]
// Every node of a fixture is a <div> whose style is the node's "style" object, as CSS text; boxes
// are border boxes relative to the parent's border box, as the engine reports them.
import { readFileSync, readdirSync, renameSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { pageHtml, renderInChromium } from "./fixture_html.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const fixtureDir = resolve(here, "../../packages/box-layout/tests/fixtures");

function merge(node, measured) {
  node.box = measured.box.map((v) => Math.round(v * 1000) / 1000);
  if (measured.scroll) node.scroll = measured.scroll;
  (node.children || []).forEach((child, i) => merge(child, measured.children[i]));
}

// One line per node, so that a change to one box shows as a one-line diff.
function pretty(fixture) {
  const node = (n, indent) => {
    const pad = " ".repeat(indent);
    const scroll = n.scroll ? `, "scroll": ${JSON.stringify(n.scroll)}` : "";
    const head = `${pad}{"style": ${JSON.stringify(n.style || {})}, "box": ${JSON.stringify(n.box)}${scroll}`;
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
  const measured = renderInChromium(pageHtml(fixture.cases));
  fixture.cases.forEach((c, i) => merge(c.root, measured[i]));
  // Replace the file whole so that an interrupted run leaves the old one intact.
  writeFileSync(file + ".tmp", pretty(fixture) + "\n");
  renameSync(file + ".tmp", file);
  console.log(`${file}: ${fixture.cases.length} cases`);
}
