#!/usr/bin/env node
// Side by side, in one run: a pointer move over 100 rows of 100 cells (8 by 10 px each), first in
// our document (bench/vantor-dom/input_bench.cpp) and then in headless Chromium, with the same
// sheet: a hovered cell changes its background, and with "rows" a hovered row changes the colour
// its cells inherit. Every move alternates between two cells of different rows, so each one
// changes the hover.
//   (cd tools/layout && npm ci); node bench/vantor-dom/input_vs_chromium.mjs [path/to/vantor_dom_input_bench]
// Chromium is driven with real mouse moves over its remote-debugging protocol and traced; its
// figure per move is the renderer main thread's time in the hit tests, the style recalculations and
// the dispatch of the move's events (overlapping trace slices counted once), divided by the moves.
// It leaves out the protocol's round trip and the wait for the next frame that moves are aligned
// to; our figure has neither, and neither counts paint.
import { execFileSync } from "node:child_process";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { mainThreadSlices, traceTimeline, wallTime, withChromium } from "./chromium_session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || resolve(here, "../../build/bench/vantor-dom/vantor_dom_input_bench");
const moves = Number(process.env.MOVES || 400);

// Ours: Google Benchmark's medians of five repetitions.
const ours = JSON.parse(execFileSync(bench, [
  "--benchmark_filter=PointerMoveOverTenThousandElements", "--benchmark_repetitions=5",
  "--benchmark_report_aggregates_only=true", "--benchmark_format=json"], { encoding: "utf8" }));
const ourMedian = (rows) => ours.benchmarks.find(
  (b) => b.name === `PointerMoveOverTenThousandElements/rows:${rows}_median`).real_time;

const sheet = (rows) => "html, body { margin: 0; padding: 0 } .row { height: 10px; display: flex }" +
  " .cell { width: 8px; height: 10px; flex: none; background-color: #222 }" +
  " .cell:hover { background-color: #5bd4fa }" + (rows ? " .row:hover { color: red }" : "");

const { product, results } = await withChromium({ width: 800, height: 1000 }, async ({ page, cdp, product }) => {
  const results = [];
  for (const rows of [0, 1]) {
    const cells = "<div class=cell></div>".repeat(100);
    await page.setContent(`<!DOCTYPE html><html><head><style>${sheet(rows)}</style></head><body>` +
      `${`<div class=row>${cells}</div>`.repeat(100)}</body></html>`);
    const elements = await page.evaluate(() => document.querySelectorAll("*").length);
    const events = await traceTimeline(cdp, async () => {
      for (let i = 0; i < moves; ++i) {
        const [x, y] = i % 2 ? [403, 503] : [797, 13];
        await cdp.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
      }
    });
    const busy = wallTime(mainThreadSlices(events, ["HitTest", "UpdateLayoutTree", "EventDispatch"]));
    const dispatched = events.filter((e) => e.ph === "X" && e.name === "EventDispatch" &&
      e.args?.data?.type === "mousemove").length;
    // The hover really moved: the last move's cell is the hovered one, restyled.
    const [lastX, lastY] = (moves - 1) % 2 ? [403, 503] : [797, 13];
    const hovered = await page.evaluate(([x, y]) => {
      const cell = document.elementFromPoint(x, y);
      return cell.matches(":hover") && getComputedStyle(cell).backgroundColor;
    }, [lastX, lastY]);
    if (hovered !== "rgb(91, 212, 250)") throw new Error(`the hovered cell reads ${hovered}`);
    results.push({ rows, elements, move: busy / dispatched, dispatched });
  }
  return { product, results };
});
console.log(`pointer move over 100 x 100 cells, microseconds per move; ${product}`);
console.log("sheet           ours (median)   Chromium (mean of traced moves)");
for (const r of results) {
  console.log(`${r.rows ? "cell + row " : "cell only  "} ${ourMedian(r.rows).toFixed(1).padStart(12)}` +
    `   ${r.move.toFixed(1).padStart(12)}   (${r.dispatched} mousemoves, ${r.elements} elements)`);
}
