#!/usr/bin/env node
// Side by side: our engine and headless Chromium laying out the same 10,000-node document of nested
// flex and grid containers after a change of the root's width. Run by hand:
//   node bench/box_layout/compare_with_chromium.mjs [path/to/box_layout_bench]
// Chromium's time is measured inside the page with performance.now() around a forced layout.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { pageHtml, renderInChromium } from "../../tools/layout/fixture_html.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || resolve(here, "../../build/bench/box_layout/box_layout_bench");
const runs = 41;

const dir = mkdtempSync(join(tmpdir(), "layout-bench-"));
try {
  const docFile = join(dir, "document.json");
  execFileSync(bench, [`--emit-document=${docFile}`]);
  const fixture = JSON.parse(readFileSync(docFile, "utf8"));

  const script = `
const root = document.querySelector("section").firstElementChild;
root.offsetHeight;
const times = [];
for (let i = 0; i < ${runs}; i++) {
  root.style.width = (i % 2 ? 1200 : 1201) + "px";
  const t0 = performance.now();
  root.offsetHeight;  // forces the layout
  times.push(performance.now() - t0);
}
times.sort((a, b) => a - b);
const nodes = root.querySelectorAll("*").length + 1;
document.getElementById("result").textContent =
  JSON.stringify({ median: times[times.length >> 1], min: times[0], nodes, height: root.getBoundingClientRect().height });`;
  const chrome = renderInChromium(pageHtml(fixture.cases, script));

  const ours = JSON.parse(execFileSync(bench, ["--benchmark_format=json", "--benchmark_repetitions=5",
    "--benchmark_filter=BM_Layout10kNodes$"], { encoding: "utf8" }));
  const median = ours.benchmarks.find((b) => b.aggregate_name === "median");
  const min = Math.min(...ours.benchmarks.filter((b) => b.run_type === "iteration").map((b) => b.real_time));
  const toMs = (t) => (median.time_unit === "ms" ? t : median.time_unit === "us" ? t / 1000 : t / 1e6);

  console.log(`document: ${chrome.nodes} nodes, root height ${chrome.height.toFixed(2)} px in Chromium`);
  console.log(`box_layout: median ${toMs(median.real_time).toFixed(2)} ms, best ${toMs(min).toFixed(2)} ms`);
  console.log(`Chromium:   median ${chrome.median.toFixed(2)} ms, best ${chrome.min.toFixed(2)} ms (${runs} forced layouts)`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
