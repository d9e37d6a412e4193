#!/usr/bin/env node
// Side by side, in one run: typing one character at the end of a text area holding the same
// 100,000 characters, first in our document (bench/vantor-dom/typing_bench.cpp: the edit, the
// resolve and the painter's scene) and then in headless Chromium.
//   (cd tools/layout && npm ci); node bench/vantor-dom/typing_vs_chromium.mjs [path/to/vantor_dom_typing_bench]
// Chromium is sent real key presses over its remote-debugging protocol, one per frame, and traced;
// its figure per key is the renderer main thread's time in the key's event dispatch, style, layout,
// pre-paint and paint (overlapping trace slices counted once), divided by the keys. It leaves out
// the protocol's round trip and the compositor's and GPU process's work; ours has neither and ends
// with the scene, before any GL.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(resolve(here, "../../tools/layout/package.json"));
const { chromium } = require("playwright-core");

const bench = process.argv[2] || resolve(here, "../../build/bench/vantor-dom/vantor_dom_typing_bench");
const keys = Number(process.env.KEYS || 200);

const ours = JSON.parse(execFileSync(bench, [
  "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
  // Aggregates of a counter that stays 0 print as NaN, which JSON has no word for.
  { encoding: "utf8" }).replace(/-?\bnan\b/gi, "null"));
const ourMedian = (name, time = "real_time") => ours.benchmarks.find((b) => b.name === `${name}_median`)[time];

// The same prose as the benchmark's: lines of about 80 characters, 100,000 in all.
function longText() {
  const words = "the launcher keeps the game current and shows its window ";
  let text = "", line = 0;
  while (text.length < 100000) {
    text += words;
    line += words.length;
    if (line > 80) {
      text = text.slice(0, -1) + "\n";
      line = 0;
    }
  }
  return text.slice(0, 100000);
}

const dir = mkdtempSync(join(tmpdir(), "typing-bench-"));
try {
  const context = await chromium.launchPersistentContext(dir, {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    viewport: { width: 800, height: 600 },
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync"],
  });
  const page = context.pages()[0] ?? await context.newPage();
  const cdp = await context.newCDPSession(page);
  const { product } = await cdp.send("Browser.getVersion");
  // The face ours types in, embedded so that both shape the same glyphs.
  const outfit = readFileSync(resolve(here,
    "../../assets/npm/node_modules/@expo-google-fonts/outfit/400Regular/Outfit_400Regular.ttf")).toString("base64");
  await page.setContent("<!DOCTYPE html><html><head><style>@font-face { font-family: Outfit; src: " +
    `url(data:font/ttf;base64,${outfit}) } html, body { margin: 0 } textarea { font-family: Outfit; ` +
    "font-size: 16px; width: 760px; height: 560px; overflow: auto; white-space: pre }" +
    "</style></head><body><textarea></textarea></body></html>");
  await page.evaluate(() => document.fonts.ready);
  await page.evaluate((text) => {
    const area = document.querySelector("textarea");
    area.value = text;
    area.focus();
    area.setSelectionRange(text.length, text.length);
  }, longText());
  const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
  await frame();
  const events = [];
  const collect = ({ value }) => events.push(...value);
  cdp.on("Tracing.dataCollected", collect);
  await cdp.send("Tracing.start", {
    transferMode: "ReportEvents",
    traceConfig: { includedCategories: ["devtools.timeline", "disabled-by-default-devtools.timeline"] },
  });
  for (let i = 0; i < keys; ++i) {
    await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key: "x", code: "KeyX", text: "x",
      windowsVirtualKeyCode: 88 });
    await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: "x", code: "KeyX", windowsVirtualKeyCode: 88 });
    await frame();
  }
  const done = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
  await cdp.send("Tracing.end");
  await done;
  cdp.off("Tracing.dataCollected", collect);
  const length = await page.evaluate(() => document.querySelector("textarea").value.length);
  if (length !== 100000 + keys) throw new Error(`the text area holds ${length} characters`);
  const main = events.find((e) => e.ph === "M" && e.name === "thread_name" && e.args.name === "CrRendererMain");
  const counted = ["EventDispatch", "UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize",
    "UpdateLayer", "UpdateLayerTree"];
  const slices = events.filter((e) => e.ph === "X" && e.pid === main.pid && e.tid === main.tid &&
    counted.includes(e.name));
  // Wall time of the slices, overlaps counted once; and their thread (CPU) time, nested slices
  // counted once by taking only those no other counted slice encloses.
  const spans = slices.map((e) => [e.ts, e.ts + e.dur]).sort((p, q) => p[0] - q[0]);
  let busy = 0, until = -Infinity;
  for (const [from, to] of spans) {
    if (to <= until) continue;
    busy += to - Math.max(from, until);
    until = to;
  }
  const outer = slices.filter((e) => !slices.some((o) => o !== e && o.ts <= e.ts &&
    o.ts + o.dur >= e.ts + e.dur && (o.ts < e.ts || o.dur > e.dur)));
  const cpu = outer.reduce((sum, e) => sum + (e.tdur ?? 0), 0);
  const inputs = events.filter((e) => e.ph === "X" && e.name === "EventDispatch" &&
    e.args?.data?.type === "input").length;
  await context.close();
  console.log(`one character typed at the end of a 100,000-character text area, microseconds per key; ${product}`);
  const row = (label, wall, cpuTime) =>
    console.log(`${label.padEnd(42)}${wall.toFixed(1).padStart(10)}${cpuTime.toFixed(1).padStart(10)}`);
  console.log(`${"".padEnd(42)}${"wall".padStart(10)}${"CPU".padStart(10)}`);
  for (const [label, phases] of [["ours, edit only (median)", 1], ["ours, edit + resolve (median)", 2],
    ["ours, edit + resolve + scene (median)", 3]]) {
    const name = `TypingAtTheEndOfALongTextArea/phases:${phases}`;
    row(label, ourMedian(name), ourMedian(name, "cpu_time"));
  }
  row("Chromium, traced main-thread time (mean)", busy / keys, cpu / keys);
  console.log(`(${keys} keys to Chromium, ${inputs} input events)`);
} finally {
  rmSync(dir, { recursive: true, force: true });
}
