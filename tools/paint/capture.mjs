#!/usr/bin/env node
// Draws each painter fixture in headless Chromium and writes its screenshots beside it, one per
// scale: NAME.png at scale 1, NAME@1.5x.png at 1.5. Run by hand after adding or changing fixtures:
//   node tools/paint/capture.mjs [fixture.json ...]
// The screenshots are committed; tests never run a browser.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { basename, dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { fixtureHtml } from "./fixture_page.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const fixtureDir = resolve(here, "../../packages/vantor-paint/tests/data/pixels");
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";

export function screenshot(html, [width, height], scale, out) {
  // Headless windows much smaller than this leave the bottom of the page undrawn.
  if (width < 320 || height < 160) throw new Error(`viewport ${width}x${height} is below 320x160`);
  const dir = mkdtempSync(join(tmpdir(), "paint-page-"));
  try {
    const page = join(dir, "page.html");
    writeFileSync(page, html);
    execFileSync(chromium, [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
      "--hide-scrollbars", "--allow-file-access-from-files", "--disable-lcd-text",
      `--force-device-scale-factor=${scale}`, `--window-size=${width},${height}`,
      `--user-data-dir=${join(dir, "profile")}`, `--screenshot=${join(dir, "shot.png")}`, `file://${page}`,
    ], { stdio: ["ignore", "ignore", "ignore"] });
    // Replace the file whole so that an interrupted run leaves the old one intact.
    renameSync(join(dir, "shot.png"), out + ".tmp");
    renameSync(out + ".tmp", out);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const files = process.argv.slice(2).length
    ? process.argv.slice(2)
    : readdirSync(fixtureDir).filter((f) => f.endsWith(".json")).map((f) => join(fixtureDir, f));
  for (const file of files) {
    const fixture = JSON.parse(readFileSync(file, "utf8"));
    const name = basename(file, ".json");
    for (const scale of fixture.scales || [1]) {
      const suffix = scale === 1 ? "" : `@${scale}x`;
      screenshot(fixtureHtml(fixture, dirname(file)), fixture.viewport, scale, join(dirname(file), `${name}${suffix}.png`));
    }
    console.log(`${file}: ${(fixture.scales || [1]).length} screenshots`);
  }
}
