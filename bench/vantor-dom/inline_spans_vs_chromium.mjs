#!/usr/bin/env node
// Side by side, in one run: our first resolve of a paragraph of many styled inline spans
// (inline_spans_bench) and headless Chromium's style and layout of the same page, at 10,000 and
// 100,000 spans, side by side, nested and display: contents.
//   (cd tools/layout && npm ci); node bench/vantor-dom/inline_spans_vs_chromium.mjs [path/to/inline_spans_bench]
// ROUNDS=N (default 2) alternates the two sides N times, a fresh Chromium each round.
// Chromium builds the paragraph with the DOM (its parser would not nest 100,000 elements) outside
// the timing, as our document is built outside it; the timed part is inserting it and forcing
// style and layout, after one untimed first time of the same page. Its CPU figure is the renderer
// main thread's time in the style recalculation and layout slices of a trace.
import { execFileSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { mainThreadSlices, threadTime, traceTimeline, withChromium } from "./chromium_session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || resolve(here, "../../build/bench/vantor-dom/inline_spans_bench");
const rounds = Number(process.env.ROUNDS || 2);
const runs = 5;
const shapes = ["side_by_side", "nested", "display_contents"];
const sizes = [10000, 100000];
// Kept in step with inline_spans_bench.cpp.
const sheet = "body { margin: 8px; font: 14px/1.4 'DejaVu Sans' } b { font-weight: bold } .c { display: contents }";
const words = ["launcher", "update", "install", "release", "channel", "verify",
  "download", "patch", "archive", "manifest", "restart", "queue"];

const median = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[xs.length >> 1] : NaN);

async function chromiumRound() {
  return await withChromium({ width: 1000, height: 800 }, async ({ context, product }) => {
    const out = {};
    for (const shape of shapes) {
      for (const n of sizes) {
        // A page of its own for each, since a renderer may not survive one (its crash is reported).
        const page = await context.newPage();
        const cdp = await context.newCDPSession(page);
        const crashed = new Promise((resolve) => page.once("crash", () => resolve("crashed")));
        const guard = async (promise) => {
          const got = await Promise.race([promise, crashed]);
          if (got === "crashed") throw new Error("crashed");
          return got;
        };
        await page.setContent(`<!DOCTYPE html><html><head><style>${sheet}</style></head><body></body></html>`);
        await page.evaluate(() => document.fonts.ready);
        const prepare = () => guard(page.evaluate(({ shape, n, words }) => {
          document.body.textContent = "";
          document.body.offsetHeight;
          const p = document.createElement("p");
          let parent = p;
          if (shape === "nested") parent = p.appendChild(document.createElement("a"));
          for (let i = 0; i < n; ++i) {
            const span = document.createElement(shape === "nested" ? "b" : "span");
            if (shape === "display_contents") span.className = "c";
            span.textContent = words[i % words.length] + " ";
            parent.appendChild(span);
            if (shape === "nested") parent = span;
          }
          window.benchParagraph = p;
        }, { shape, n, words }));
        const layout = () => guard(page.evaluate(() => {
          const t0 = performance.now();
          document.body.appendChild(window.benchParagraph);
          const height = window.benchParagraph.offsetHeight;  // style and layout of the paragraph
          return { ms: performance.now() - t0, height };
        }));
        const wall = [], cpu = [];
        let height = 0;
        try {
          await prepare();
          await layout();
          for (let i = 0; i < runs; ++i) {
            await prepare();
            let timed = null;
            const events = await traceTimeline(cdp, async () => { timed = await layout(); }, ["devtools.timeline"]);
            wall.push(timed.ms);
            height = timed.height;
            cpu.push(threadTime(mainThreadSlices(events, ["UpdateLayoutTree", "Layout"])) / 1000);
          }
        } catch (e) {
          if (e.message !== "crashed") throw e;
          height = "crashed";
        }
        out[`${shape}/${n}`] = { wall, cpu, height };
        console.error(`  Chromium ${shape}/${n}: ${wall.length ? `${median(wall).toFixed(1)} ms` : height}`);
        await page.close().catch(() => {});
      }
    }
    return { product, out };
  });
}

function oursRound() {
  const json = JSON.parse(execFileSync(bench, ["--benchmark_format=json", `--benchmark_repetitions=${runs}`], { encoding: "utf8", maxBuffer: 1 << 26 }));
  const out = {};
  for (const b of json.benchmarks.filter((b) => b.run_type === "iteration")) {
    // Run names read "BM_FirstResolve/shape/spans/iterations:1/repeats:N".
    const [, shape, n] = b.run_name.split("/");
    const key = `${shape}/${n}`;
    out[key] ??= { wall: [], cpu: [], height: b.height };
    out[key].wall.push(b.real_time);
    out[key].cpu.push(b.cpu_time);
  }
  return out;
}

const pool = { ours: {}, chrome: {} };
let product = "";
const add = (side, got) => {
  for (const [key, v] of Object.entries(got)) {
    pool[side][key] ??= { wall: [], cpu: [], height: v.height };
    pool[side][key].wall.push(...v.wall);
    pool[side][key].cpu.push(...v.cpu);
  }
};
for (let r = 0; r < rounds; ++r) {
  // Alternate which side goes first, so that a drift of the machine's load favours neither.
  for (const side of r % 2 === 0 ? ["ours", "chrome"] : ["chrome", "ours"]) {
    if (side === "ours") {
      add("ours", oursRound());
    } else {
      const got = await chromiumRound();
      product = got.product;
      add("chrome", got.out);
    }
    console.error(`round ${r + 1}: ${side} done`);
  }
}
console.log(`${rounds} rounds alternated; ${product}; medians in ms (wall / CPU)`);
const cell = (v) => (v.wall.length ? `${median(v.wall).toFixed(1)} / ${median(v.cpu).toFixed(1)}` : String(v.height));
console.log(`${"page".padEnd(26)} ${"ours".padStart(18)} ${"Chromium".padStart(18)} ${"ours/Chromium".padStart(14)} ${"heights".padStart(20)}`);
for (const shape of shapes) {
  for (const n of sizes) {
    const key = `${shape}/${n}`;
    const o = pool.ours[key], c = pool.chrome[key];
    console.log(`${key.padEnd(26)} ${cell(o).padStart(18)} ${cell(c).padStart(18)} ` +
      `${(median(o.wall) / median(c.wall)).toFixed(2).padStart(14)} ${`${o.height} / ${c.height}`.padStart(20)}`);
  }
  const big = pool.ours[`${shape}/${sizes[1]}`], small = pool.ours[`${shape}/${sizes[0]}`];
  const cbig = pool.chrome[`${shape}/${sizes[1]}`], csmall = pool.chrome[`${shape}/${sizes[0]}`];
  console.log(`${`${shape} 100k/10k`.padEnd(26)} ${(median(big.wall) / median(small.wall)).toFixed(1).padStart(18)} ` +
    `${(median(cbig.wall) / median(csmall.wall)).toFixed(1).padStart(18)}`);
}
