#!/usr/bin/env node
// Screenshots of the launcher's document in every status, for the painter's comparison test: the
// pages the launcher layout test writes (korvane_launcher/ui/tests/layout_pages, the document's
// own markup and the launcher sheet), with the Outfit faces given by @font-face from the files the
// test registers, each at the viewport and scale its root element names. The viewport is set
// through the browser's device metrics: a headless window sized in device pixels lays the page out
// a little taller or shorter at a fractional scale, which moves the launcher's footer, anchored to
// the window's bottom. Run by hand after `npm ci` here:
//   node tools/paint/capture_launcher.mjs
// The screenshots are committed beside the pages as NAME.png; tests never run a browser.
import { mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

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
  const work = mkdtempSync(join(tmpdir(), "launcher-paint-"));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--disable-lcd-text",
      "--allow-file-access-from-files"],
  });
  try {
    for (const page of launcherPages()) {
      // From a file, so that the page may load the font files.
      const file = join(work, "page.html");
      writeFileSync(file, page.html);
      const tab = await browser.newPage({
        viewport: { width: page.viewport[0], height: page.viewport[1] }, deviceScaleFactor: page.scale,
      });
      await tab.goto(`file://${file}`);
      await tab.evaluate(() => document.fonts.ready);
      const out = join(launcherPagesDir, `${page.name}.png`);
      // Replace the file whole so that an interrupted run leaves the old one intact.
      await tab.screenshot({ path: `${out}.tmp.png` });
      renameSync(`${out}.tmp.png`, out);
      await tab.close();
      console.log(out);
    }
  } finally {
    await browser.close();
    rmSync(work, { recursive: true, force: true });
  }
}
