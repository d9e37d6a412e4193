#!/usr/bin/env node
// Captures headless Chromium's screenshots of the launcher's interface, the references the
// launcher's end-to-end screenshot tests compare the real window with. Each page is the launcher's
// own document at one status (written by the launcher_page tool), its style sheet and the Outfit
// faces, shown in a viewport of exactly 620 by 330 device pixels at scale 1 and 1.5 (413 by 220
// CSS pixels there, as the launcher's window lays itself out). The viewport is set through the
// browser's device metrics rather than its window size, whose headless window does not lay the page
// out at that size at a fractional scale. Run by hand after `npm ci` here; the output is committed:
//   node tools/launcher/capture_screenshots.mjs BUILD_DIR
import { execFileSync } from "node:child_process";
import { mkdtempSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const build = process.argv[2];
if (!build) {
  console.error("usage: capture_screenshots.mjs BUILD_DIR");
  process.exit(2);
}
const pageTool = resolve(build, "korvane_launcher/launcher_page");
const out = resolve(here, "../../korvane_launcher/tests/data/screens");

// name, scale, launcher_page arguments, and where the pointer rests (CSS pixels), if anywhere. The
// tests run the launcher with a release service of their own, whose channel is Custom; they click
// Update at (441, 289) and leave the pointer there.
const update = [441, 289];
const cases = [
  ["start", 1, ["--custom", "idle"]],
  ["start", 1.5, ["--custom", "idle"]],
  ["start_hover", 1, ["--custom", "idle"], update],
  ["checking_hover", 1, ["--custom", "checking"], update],
  ["downloading", 1, ["--custom", "downloading", "1.0.0", "4194304", "8388608"]],
  ["installing", 1, ["--custom", "installing", "1.0.0"]],
  ["ready", 1, ["--custom", "--label", "1.0.0", "ready", "1.0.0", "updated"], update],
  ["failed", 1, ["--custom", "failed", "Unsupported release manifest schema 2."], update],
  ["launching", 1, ["--custom", "--label", "1.0.0", "launching", "1.0.0"]],
];

const work = mkdtempSync(join(tmpdir(), "launcher-screens-"));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--disable-lcd-text"],
});
try {
  for (const [name, scale, args, pointer] of cases) {
    const html = execFileSync(pageTool, args, { encoding: "utf8" });
    const file = join(work, "page.html");
    writeFileSync(file, html);
    const page = await browser.newPage({
      viewport: { width: Math.round(620 / scale), height: Math.round(330 / scale) },
      deviceScaleFactor: scale,
    });
    await page.goto(`file://${file}`);
    await page.evaluate(() => document.fonts.ready);
    if (pointer) {
      await page.mouse.move(pointer[0], pointer[1]);
    }
    const target = join(out, `${name}@${scale}.png`);
    // Replace the file whole so that an interrupted run leaves the old one intact.
    await page.screenshot({ path: `${target}.tmp.png` });
    renameSync(`${target}.tmp.png`, target);
    await page.close();
    console.log(target);
  }
} finally {
  await browser.close();
  rmSync(work, { recursive: true, force: true });
}
