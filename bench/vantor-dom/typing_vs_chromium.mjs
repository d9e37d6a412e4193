#!/usr/bin/env node
// Side by side, in one run: typing one character at the end of a text area holding the same
// 100,000 characters, first in our document (bench/vantor-dom/typing_bench.cpp: the edit, the
// resolve and the painter's scene) and then in headless Chromium.
//   (cd tools/layout && npm ci); node bench/vantor-dom/typing_vs_chromium.mjs [path/to/vantor_dom_typing_bench]
// ONE_LINE=1 types into the same characters without a line break in them.
// Chromium is sent real key presses over its remote-debugging protocol, one per frame, and traced;
// its figure per key is the renderer main thread's time in the key's event dispatch, style, layout,
// pre-paint and paint (overlapping trace slices counted once), divided by the keys. It leaves out
// the protocol's round trip and the compositor's and GPU process's work; ours has neither and ends
// with the scene, before any GL.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { mainThreadSlices, threadTime, traceTimeline, wallTime, withChromium } from "./chromium_session.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const bench = process.argv[2] || resolve(here, "../../build/bench/vantor-dom/vantor_dom_typing_bench");
const keys = Number(process.env.KEYS || 200);
const oneLine = Boolean(process.env.ONE_LINE);
const ourName = oneLine ? "TypingAtTheEndOfOneLongLine" : "TypingAtTheEndOfALongTextArea";

const ours = JSON.parse(execFileSync(bench, [`--benchmark_filter=^${ourName}/`,
  "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
  // Aggregates of a counter that stays 0 print as NaN, which JSON has no word for.
  { encoding: "utf8" }).replace(/-?\bnan\b/gi, "null"));
const ourMedian = (name, time = "real_time") => ours.benchmarks.find((b) => b.name === `${name}_median`)[time];

// The same prose as the benchmark's: lines of about 80 characters (or one line), 100,000 in all.
function longText() {
  const words = "the launcher keeps the game current and shows its window ";
  let text = "", line = 0;
  while (text.length < 100000) {
    text += words;
    line += words.length;
    if (line > 80 && !oneLine) {
      text = text.slice(0, -1) + "\n";
      line = 0;
    }
  }
  return text.slice(0, 100000);
}

const chrome = await withChromium({ width: 800, height: 600 }, async ({ page, cdp, product }) => {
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
  const events = await traceTimeline(cdp, async () => {
    for (let i = 0; i < keys; ++i) {
      await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key: "x", code: "KeyX", text: "x",
        windowsVirtualKeyCode: 88 });
      await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: "x", code: "KeyX", windowsVirtualKeyCode: 88 });
      await frame();
    }
  });
  const length = await page.evaluate(() => document.querySelector("textarea").value.length);
  if (length !== 100000 + keys) throw new Error(`the text area holds ${length} characters`);
  const slices = mainThreadSlices(events, ["EventDispatch", "UpdateLayoutTree", "Layout", "PrePaint", "Paint",
    "Layerize", "UpdateLayer", "UpdateLayerTree"]);
  const inputs = events.filter((e) => e.ph === "X" && e.name === "EventDispatch" &&
    e.args?.data?.type === "input").length;
  return { product, busy: wallTime(slices), cpu: threadTime(slices), inputs };
});
console.log(`one character typed at the end of a 100,000-character text area${oneLine ? " holding one line" : ""}, ` +
  `microseconds per key; ${chrome.product}`);
const row = (label, wall, cpuTime) =>
  console.log(`${label.padEnd(42)}${wall.toFixed(1).padStart(10)}${cpuTime.toFixed(1).padStart(10)}`);
console.log(`${"".padEnd(42)}${"wall".padStart(10)}${"CPU".padStart(10)}`);
for (const [label, phases] of [["ours, edit only (median)", 1], ["ours, edit + resolve (median)", 2],
  ["ours, edit + resolve + scene (median)", 3]]) {
  const name = `${ourName}/phases:${phases}`;
  row(label, ourMedian(name), ourMedian(name, "cpu_time"));
}
// Wall time of the slices with overlaps counted once, and their thread time with nested slices
// counted once.
row("Chromium, traced main-thread time (mean)", chrome.busy / keys, chrome.cpu / keys);
console.log(`(${keys} keys to Chromium, ${chrome.inputs} input events)`);
