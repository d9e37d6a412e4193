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
export const launcherPagesDir = resolve(here, "../../korvane_launcher/ui/tests/layout_pages");
const outfit = resolve(here, "../../assets/npm/node_modules/@expo-google-fonts/outfit");
const fonts = `@font-face { font-family: "Outfit"; font-weight: 400; src: url("file://${outfit}/400Regular/Outfit_400Regular.ttf"); }
@font-face { font-family: "Outfit"; font-weight: 600; src: url("file://${outfit}/600SemiBold/Outfit_600SemiBold.ttf"); }
`;

// Every launcher page as Chromium is given it: name (the file's), html, viewport [w, h], scale.
export function launcherPages() {
  return readdirSync(launcherPagesDir).filter((f) => f.endsWith(".html")).sort().map((file) => {
    const html = readFileSync(join(launcherPagesDir, file), "utf8");
    const [, w, h] = html.match(/data-viewport="(\d+)x(\d+)"/);
    const [, scale] = html.match(/data-scale="([\d.]+)"/);
    return { name: basename(file, ".html"), html: html.replace("<style>", `<style>${fonts}`),
             viewport: [Number(w), Number(h)], scale: Number(scale) };
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  for (const page of launcherPages()) {
    const out = join(launcherPagesDir, `${page.name}.png`);
    screenshot(page.html, page.viewport, page.scale, out);
    console.log(out);
  }
}
