#!/usr/bin/env node
// Side by side, in one run: the document painter's time per frame (building the scene into a
// painter that keeps nothing, vantor_paint_bench) and Chromium's main-thread painting time per
// frame ("Paint", and "Paint" plus "PrePaint"; tools/paint/chromium_paint_time.mjs) for the same
// pages: the launcher's document in every status at scale 1 and 1.5 (the pages of the launcher
// layout test), and pages of 1,000 to 10,000 cards built as the bench's cards() builds them.
// Run by hand (needs `npm ci` in tools/paint):
//   node bench/vantor-paint/compare_with_chromium.mjs [path/to/vantor_paint_bench]
import { execFileSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { launcherPages } from "../../tools/paint/capture_launcher.mjs";
import { chromiumPaintTimes } from "../../tools/paint/chromium_paint_time.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || resolve(here, "../../build/bench/vantor-paint/vantor_paint_bench");
const outfit = resolve(here, "../../assets/npm/node_modules/@expo-google-fonts/outfit");
const frames = 41;
const cardCounts = [1000, 2000, 5000, 10000];

// The bench's cards(): rows of 100 rounded, bordered cards over 1000 x 1000, every fifth with a
// gradient, every tenth holding "Ready" in 6px Outfit.
function cardsPage(count) {
  const columns = 100, rows = Math.ceil(count / columns), w = 1000 / columns, h = 1000 / rows;
  const cards = [];
  for (let i = 0; i < count; i++) {
    const r = Math.floor(i / columns), c = i % columns;
    cards.push(`<div${i % 5 === 0 ? ' class="g"' : ""} style="left:${c * w}px;top:${r * h}px;width:${w - 1}px;height:${h - 1}px">${i % 10 === 0 ? "Ready" : ""}</div>`);
  }
  return `<!DOCTYPE html><html><head><style>
@font-face { font-family: "Outfit"; src: url("file://${outfit}/400Regular/Outfit_400Regular.ttf"); }
html, body { margin: 0; width: 800px; height: 600px; }
div { position: absolute; box-sizing: border-box; background-color: rgb(20, 35, 51); border: 1px solid rgb(65, 84, 109);
      border-radius: 3px; color: rgb(234, 250, 255); font: 6px/normal "Outfit"; white-space: nowrap; }
div.g { background-image: linear-gradient(145deg, rgb(17, 26, 42), rgb(10, 14, 22)); }
</style></head><body>${cards.join("")}</body></html>`;
}

const ours = JSON.parse(execFileSync(bench, ["--benchmark_format=json", "--benchmark_repetitions=5",
  "--benchmark_filter=^(launcher_frame/painter/|scene_building/)"], { encoding: "utf8", maxBuffer: 1 << 26 }));
const unit = { ns: 1e-3, us: 1, ms: 1e3 };
const medians = ours.benchmarks.filter((b) => b.aggregate_name === "median");

const launcher = launcherPages();
const cardPages = cardCounts.map((n) => ({ name: `cards_${n}`, html: cardsPage(n), viewport: [1000, 1000], scale: 1 }));
const chrome = new Map((await chromiumPaintTimes([...launcher, ...cardPages], frames)).map((r) => [r.name, r]));

const us = (ms) => (ms * 1000).toFixed(1).padStart(9);
console.log(`medians in microseconds per frame: ours over 5 repetitions of the bench, Chromium over ${frames} frames;`);
console.log("CPU = the painting thread's own time (Chromium's trace thread time), wall = elapsed");
console.log(`${"page".padEnd(28)} ${"ours CPU".padStart(9)} ${"Chr Paint".padStart(9)} ${"+PrePnt".padStart(9)}` +
            `   ${"ours wall".padStart(9)} ${"Chr Paint".padStart(9)} ${"+PrePnt".padStart(9)}`);
const row = (name, b, extra = "") => {
  const c = chrome.get(name);
  const cpu = b.cpu_time * unit[b.time_unit] / 1000, wall = b.real_time * unit[b.time_unit] / 1000;
  console.log(`${name.padEnd(28)} ${us(cpu)} ${us(c.paintCpu)} ${us(c.paintCpu + c.prepaintCpu)}` +
              `   ${us(wall)} ${us(c.paint)} ${us(c.paint + c.prepaint)}${extra(cpu, c)}`);
};
// The bench's launcher runs carry the page name as their label.
for (const b of medians.filter((x) => x.run_name.startsWith("launcher_frame/"))) row(b.label, b, () => "");
for (const n of cardCounts) {
  const b = medians.find((x) => x.run_name === `scene_building/${n}`);
  row(`cards_${n}`, b, (cpu, c) => `   CPU per card: ours ${(cpu * 1e6 / n).toFixed(0)} ns, Chromium Paint ${(c.paintCpu * 1e6 / n).toFixed(0)} ns`);
}
