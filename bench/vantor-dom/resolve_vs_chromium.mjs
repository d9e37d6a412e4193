#!/usr/bin/env node
// Side by side, in one run: our resolve and headless Chromium's style and layout of the same page
// of 10,000 elements with text, first in full and then after one paragraph's text changed.
//   (cd tools/layout && npm ci); node bench/vantor-dom/resolve_vs_chromium.mjs [path/to/document_resolve_bench]
// Chromium is timed inside the page with performance.now() around a forced layout. Its full
// layout is that of a clone of the page's body inserted into the document (the clone is made
// outside the timing, as our document is built outside it); the text change is one text node's
// data, as in our benchmark, timed over batches of changes since the page's clock is coarse. Both use DejaVu Sans: ours from the font file, Chromium's from the
// same file through the system's fonts.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { withChromium } from "./chromium_session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || resolve(here, "../../build/bench/vantor-dom/document_resolve_bench");
const fullRuns = 15;
const changeRuns = 100;

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const dir = mkdtempSync(join(tmpdir(), "resolve-bench-"));
try {
  const pageFile = join(dir, "page.html");
  execFileSync(bench, [`--emit-html=${pageFile}`]);

  const chrome = await withChromium({ width: 1000, height: 800 }, async ({ page }) => {
    await page.goto(`file://${pageFile}`);
    await page.evaluate(() => document.fonts.ready);
    return await page.evaluate(({ fullRuns, changeRuns }) => {
      const html = document.documentElement;
      const original = document.body;
      const full = [];
      for (let i = 0; i < fullRuns + 1; ++i) {
        const body = original.cloneNode(true);
        document.body.remove();
        html.offsetHeight;
        const t0 = performance.now();
        html.appendChild(body);
        html.offsetHeight;  // style and layout of the whole body
        full.push(performance.now() - t0);
      }
      full.shift();  // the first run warms the caches of the engine's first layout
      const paragraph = document.querySelector("section p").firstChild;
      const texts = [paragraph.data, paragraph.data.split(" ").reverse().join(" ") + " release channel"];
      // The page's clock is coarse next to one change: each figure is the mean of a batch.
      const change = [];
      for (let batch = 0; batch < 11; ++batch) {
        const t0 = performance.now();
        for (let i = 0; i < changeRuns; ++i) {
          paragraph.data = texts[(i + 1) % 2];
          html.offsetHeight;
        }
        change.push((performance.now() - t0) / changeRuns);
      }
      return { full, change, elements: document.querySelectorAll("*").length,
        height: html.getBoundingClientRect().height };
    }, { fullRuns, changeRuns });
  });

  const ours = JSON.parse(execFileSync(bench, ["--benchmark_format=json", "--benchmark_repetitions=5"],
    { encoding: "utf8" }));
  const ms = (b) => (b.time_unit === "ms" ? b.real_time : b.time_unit === "us" ? b.real_time / 1000 : b.real_time / 1e6);
  const figure = (name) => {
    const runs = ours.benchmarks.filter((b) => b.run_name === name && b.run_type === "iteration");
    return { median: median(runs.map(ms)), best: Math.min(...runs.map(ms)), runs };
  };
  const full = figure("BM_FullResolve10k");
  const change = figure("BM_TextChange10k");

  const row = (label, a, b) => console.log(`${label.padEnd(24)} ${a.padStart(18)} ${b.padStart(18)}`);
  row("", "ours", "Chromium");
  row("elements", String(full.runs[0].elements), String(chrome.elements));
  row("document height (px)", full.runs[0].height.toFixed(1), chrome.height.toFixed(1));
  row("full resolve, median", `${full.median.toFixed(2)} ms`, `${median(chrome.full).toFixed(2)} ms`);
  row("full resolve, best", `${full.best.toFixed(2)} ms`, `${Math.min(...chrome.full).toFixed(2)} ms`);
  row("text change, median", `${(change.median * 1000).toFixed(1)} us`, `${(median(chrome.change) * 1000).toFixed(1)} us`);
  row("text change, best", `${(change.best * 1000).toFixed(1)} us`, `${(Math.min(...chrome.change) * 1000).toFixed(1)} us`);
  row("layouts per text change", change.runs[0].layouts_per_change.toFixed(1), "");
} finally {
  rmSync(dir, { recursive: true, force: true });
}
