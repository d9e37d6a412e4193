// What the side-by-side scripts of this folder share: headless Chromium in a profile of its own,
// a trace of what the page does, and the renderer main thread's time in it.
import { mkdtempSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(resolve(here, "../../tools/layout/package.json"));
const { chromium } = require("playwright-core");

// Runs use(session) with { context, page, cdp, product } in a fresh Chromium at the given viewport,
// and closes it and removes its profile whatever happens.
// With IN_PROCESS=1 the renderer runs as a thread of the browser process (--single-process): a
// machine that keeps benchmark cores by each process's environment cannot tell Chromium's renderer
// and GPU processes apart otherwise, since they overwrite the environment their process shows.
export async function withChromium(viewport, use) {
  const dir = mkdtempSync(join(tmpdir(), "chromium-bench-"));
  try {
    const context = await chromium.launchPersistentContext(dir, {
      executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
      headless: true,
      viewport,
      args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        ...(process.env.IN_PROCESS ? ["--single-process"] : [])],
    });
    try {
      const page = context.pages()[0] ?? await context.newPage();
      const cdp = await context.newCDPSession(page);
      const { product } = await cdp.send("Browser.getVersion");
      return await use({ context, page, cdp, product });
    } finally {
      await context.close();
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The timeline events traced while act() runs. The disabled-by-default category adds events of
// its own inside layout (invalidation tracking), which slows a large layout down.
export async function traceTimeline(cdp, act,
  categories = ["devtools.timeline", "disabled-by-default-devtools.timeline"]) {
  const events = [];
  const collect = ({ value }) => events.push(...value);
  cdp.on("Tracing.dataCollected", collect);
  try {
    await cdp.send("Tracing.start", {
      transferMode: "ReportEvents",
      traceConfig: { includedCategories: categories },
    });
    await act();
    const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
    await cdp.send("Tracing.end");
    await done;
  } finally {
    cdp.off("Tracing.dataCollected", collect);
  }
  return events;
}

// The complete slices of the renderer main thread whose names are listed.
export function mainThreadSlices(events, names) {
  const main = events.find((e) => e.ph === "M" && e.name === "thread_name" &&
    ["CrRendererMain", "Chrome_InProcRendererThread"].includes(e.args.name));
  return events.filter((e) => e.ph === "X" && e.pid === main.pid && e.tid === main.tid && names.includes(e.name));
}

// Wall time the slices cover, in microseconds, overlaps counted once.
export function wallTime(slices) {
  const spans = slices.map((e) => [e.ts, e.ts + e.dur]).sort((p, q) => p[0] - q[0]);
  let busy = 0, until = -Infinity;
  for (const [from, to] of spans) {
    if (to <= until) continue;
    busy += to - Math.max(from, until);
    until = to;
  }
  return busy;
}

// Thread (CPU) time of the slices, in microseconds; nested slices are counted once by taking only
// those no other slice encloses.
export function threadTime(slices) {
  const outer = slices.filter((e) => !slices.some((o) => o !== e && o.ts <= e.ts &&
    o.ts + o.dur >= e.ts + e.dur && (o.ts < e.ts || o.dur > e.dur)));
  return outer.reduce((sum, e) => sum + (e.tdur ?? 0), 0);
}
