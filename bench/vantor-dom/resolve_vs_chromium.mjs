#!/usr/bin/env node
// Side by side, in one run: our resolve and headless Chromium's style and layout of the same page
// of 10,000 elements with text, first in full and then after one paragraph's text changed.
//   (cd tools/layout && npm ci); node bench/vantor-dom/resolve_vs_chromium.mjs [path/to/document_resolve_bench]
// ROUNDS=N (default 3) alternates the two sides N times, a fresh Chromium each round, and pools
// the figures of all rounds.
// Chromium is timed inside the page with performance.now() around a forced layout. Its full
// layout is that of a clone of the page's body inserted into the document: the clone is made and
// inserted outside the timing, as our document is built and its nodes appended outside it (the
// insertion's own time is printed beside); the text change is one text node's data, as in our
// benchmark, timed over batches of changes since the page's clock is coarse. Both use DejaVu
// Sans: ours from the font file, Chromium's from the same file through the system's fonts. Each
// timed layout of Chromium's is also traced: its CPU figure is the renderer main thread's time in
// the style recalculation and layout slices (nested slices counted once).
// Ours reports Google Benchmark's wall and CPU time. Both sides give like figures: each full
// figure is one layout after an untimed first one, each text-change figure the mean of a batch
// of 100 changes.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { mainThreadSlices, threadTime, traceTimeline, withChromium } from "./chromium_session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || resolve(here, "../../build/bench/vantor-dom/document_resolve_bench");
const rounds = Number(process.env.ROUNDS || 3);
const fullRuns = 10;
const changeBatches = 5;
const changeRuns = 100;
const layoutSlices = ["UpdateLayoutTree", "Layout"];
const traced = (cdp, act) => traceTimeline(cdp, act, ["devtools.timeline"]);

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const stats = (xs) => ({ min: sorted(xs)[0], median: sorted(xs)[xs.length >> 1], max: sorted(xs)[xs.length - 1] });

async function chromiumRound(pageFile) {
  return await withChromium({ width: 1000, height: 800 }, async ({ page, cdp, product }) => {
    await page.goto(`file://${pageFile}`);
    await page.evaluate(() => document.fonts.ready);
    // One untimed full layout first: it warms the caches of the engine's first layout.
    const prepare = () => page.evaluate(() => {
      window.benchBody = document.body.cloneNode(true);
      document.body.remove();
      document.documentElement.offsetHeight;
    });
    const fullLayout = () => page.evaluate(() => {
      const html = document.documentElement;
      const t0 = performance.now();
      html.appendChild(window.benchBody);
      const t1 = performance.now();
      html.offsetHeight;  // style and layout of the whole body
      return { layout: performance.now() - t1, insertion: t1 - t0 };
    });
    await prepare();
    await fullLayout();
    const full = { wall: [], cpu: [], insertion: [] };
    for (let i = 0; i < fullRuns; ++i) {
      await prepare();
      let timed = null;
      const events = await traced(cdp, async () => { timed = await fullLayout(); });
      full.wall.push(timed.layout);
      full.insertion.push(timed.insertion);
      full.cpu.push(threadTime(mainThreadSlices(events, layoutSlices)) / 1000);
    }
    const change = { wall: [], cpu: [] };
    for (let batch = 0; batch < changeBatches; ++batch) {
      let wall = 0;
      const events = await traced(cdp, async () => {
        wall = await page.evaluate((changeRuns) => {
          const html = document.documentElement;
          const paragraph = document.querySelector("section p").firstChild;
          const texts = [paragraph.data, paragraph.data.split(" ").reverse().join(" ") + " release channel"];
          // The page's clock is coarse next to one change: each figure is the mean of a batch.
          const t0 = performance.now();
          for (let i = 0; i < changeRuns; ++i) {
            paragraph.data = texts[(i + 1) % 2];
            html.offsetHeight;
          }
          return (performance.now() - t0) / changeRuns;
        }, changeRuns);
      });
      change.wall.push(wall);
      change.cpu.push(threadTime(mainThreadSlices(events, layoutSlices)) / 1000 / changeRuns);
    }
    const shape = await page.evaluate(() => ({ elements: document.querySelectorAll("*").length,
      height: document.documentElement.getBoundingClientRect().height }));
    return { product, full, change, ...shape };
  });
}

function oursRound() {
  // The benchmark sets its own iterations and repetitions (one resolve per full figure).
  const out = JSON.parse(execFileSync(bench, ["--benchmark_format=json"], { encoding: "utf8" }));
  const ms = (b, key) => (b.time_unit === "ms" ? b[key] : b.time_unit === "us" ? b[key] / 1000 : b[key] / 1e6);
  const figure = (name) => {
    // Run names carry the benchmark's fixed iterations and repetitions after a slash.
    const runs = out.benchmarks.filter((b) => b.run_name.split("/")[0] === name && b.run_type === "iteration");
    return { wall: runs.map((b) => ms(b, "real_time")), cpu: runs.map((b) => ms(b, "cpu_time")), first: runs[0] };
  };
  return { full: figure("BM_FullResolve10k"), change: figure("BM_TextChange10k") };
}

const dir = mkdtempSync(join(tmpdir(), "resolve-bench-"));
try {
  const pageFile = join(dir, "page.html");
  execFileSync(bench, [`--emit-html=${pageFile}`]);
  const pool = { ours: { full: { wall: [], cpu: [] }, change: { wall: [], cpu: [] } },
    chrome: { full: { wall: [], cpu: [], insertion: [] }, change: { wall: [], cpu: [] } } };
  let shape = null;
  for (let r = 0; r < rounds; ++r) {
    // Alternate which side goes first, so that a drift of the machine's load favours neither.
    const sides = r % 2 === 0 ? ["ours", "chrome"] : ["chrome", "ours"];
    for (const side of sides) {
      const got = side === "ours" ? oursRound() : await chromiumRound(pageFile);
      for (const what of ["full", "change"]) {
        for (const clock of ["wall", "cpu"]) pool[side][what][clock].push(...got[what][clock]);
      }
      if (side === "chrome") pool.chrome.full.insertion.push(...got.full.insertion);
      if (side === "ours") shape = { ...shape, ours: got };
      else shape = { ...shape, chrome: got };
      const m = (xs) => stats(xs).median;
      console.error(`round ${r + 1} ${side}: full ${m(got.full.wall).toFixed(1)} ms wall, ` +
        `${m(got.full.cpu).toFixed(1)} ms CPU; change ${(m(got.change.wall) * 1000).toFixed(1)} us wall, ` +
        `${(m(got.change.cpu) * 1000).toFixed(1)} us CPU`);
    }
  }
  console.log(`${rounds} rounds alternated; ${shape.chrome.product}`);
  const row = (label, a, b) => console.log(`${label.padEnd(30)} ${a.padStart(30)} ${b.padStart(30)}`);
  row("", "ours", "Chromium");
  row("elements", String(shape.ours.full.first.elements), String(shape.chrome.elements));
  row("document height (px)", shape.ours.full.first.height.toFixed(1), shape.chrome.height.toFixed(1));
  const span = (xs, unit, k) => {
    const s = stats(xs);
    return `${(s.min * k).toFixed(1)} / ${(s.median * k).toFixed(1)} / ${(s.max * k).toFixed(1)} ${unit}`;
  };
  row("(min / median / max)", "", "");
  row("full resolve, wall", span(pool.ours.full.wall, "ms", 1), span(pool.chrome.full.wall, "ms", 1));
  row("full resolve, CPU", span(pool.ours.full.cpu, "ms", 1), span(pool.chrome.full.cpu, "ms", 1));
  row("insertion before it (untimed)", "", span(pool.chrome.full.insertion, "ms", 1));
  row("text change, wall", span(pool.ours.change.wall, "us", 1000), span(pool.chrome.change.wall, "us", 1000));
  row("text change, CPU", span(pool.ours.change.cpu, "us", 1000), span(pool.chrome.change.cpu, "us", 1000));
  row("layouts per text change", shape.ours.change.first.layouts_per_change.toFixed(1), "");
  console.log(`figures: ours ${pool.ours.full.wall.length} full resolves and ${pool.ours.change.wall.length} ` +
    `batches of changes, Chromium ${pool.chrome.full.wall.length} full layouts and ` +
    `${pool.chrome.change.wall.length} batches of ${changeRuns} changes`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
