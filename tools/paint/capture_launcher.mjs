#!/usr/bin/env node
// Screenshots of the launcher's document in every status, for the painter's comparison test: the
// pages the launcher layout test writes (korvane_launcher/ui/tests/layout_pages, the document's
// own markup and the launcher sheet), with the Outfit faces given by @font-face from the files the
// test registers, each at the viewport and scale its root element names. Run by hand:
//   node tools/paint/capture_launcher.mjs
// The screenshots are committed beside the pages as NAME.png; tests never run a browser.
import { readFileSync, readdirSync } from "node:fs";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { screenshot } from "./capture.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const pages = resolve(here, "../../korvane_launcher/ui/tests/layout_pages");
const outfit = resolve(here, "../../assets/npm/node_modules/@expo-google-fonts/outfit");
const fonts = `@font-face { font-family: "Outfit"; font-weight: 400; src: url("file://${outfit}/400Regular/Outfit_400Regular.ttf"); }
@font-face { font-family: "Outfit"; font-weight: 600; src: url("file://${outfit}/600SemiBold/Outfit_600SemiBold.ttf"); }
`;

for (const file of readdirSync(pages).filter((f) => f.endsWith(".html")).sort()) {
  const html = readFileSync(join(pages, file), "utf8");
  const [, w, h] = html.match(/data-viewport="(\d+)x(\d+)"/);
  const [, scale] = html.match(/data-scale="([\d.]+)"/);
  const page = html.replace("<style>", `<style>${fonts}`);
  const out = join(pages, `${basename(file, ".html")}.png`);
  screenshot(page, [Number(w), Number(h)], Number(scale), out);
  console.log(out);
}
