// Chromium's own painting time for a page: the page's body is replaced by a fresh copy of itself
// in each of a run of animation frames, so every frame paints the whole page from new layout
// objects with nothing cached, and the main thread's "Paint" and "PrePaint" trace events of those
// frames are read back (display-list recording, and the property trees painting uses; raster and
// compositing are not counted), as wall time and as the main thread's own CPU time. Used by bench/vantor-paint/compare_with_chromium.mjs.
import { chromium } from "playwright-core";

const flags = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--hide-scrollbars", "--allow-file-access-from-files"];

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

// pages: [{ name, html, viewport: [w, h], scale }]; returns per page the medians over the frames
// in milliseconds: { paint, prepaint } of wall time and { paintCpu, prepaintCpu } of thread time.
export async function chromiumPaintTimes(pages, frames) {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", args: flags });
  const results = [];
  try {
    for (const p of pages) {
      const page = await browser.newPage({ viewport: { width: p.viewport[0], height: p.viewport[1] },
                                           deviceScaleFactor: p.scale });
      await page.setContent(p.html, { waitUntil: "load" });
      await page.evaluate(() => document.fonts.ready);
      const cdp = await page.context().newCDPSession(page);
      const events = [];
      cdp.on("Tracing.dataCollected", (e) => events.push(...e.value));
      const complete = new Promise((r) => cdp.once("Tracing.tracingComplete", r));
      await cdp.send("Tracing.start", { traceConfig: { includedCategories: ["devtools.timeline"] },
                                        transferMode: "ReportEvents" });
      await page.evaluate((n) => new Promise((resolve) => {
        let done = 0;
        const step = () => {
          document.body.replaceWith(document.body.cloneNode(true));
          if (++done < n) requestAnimationFrame(step);
          else requestAnimationFrame(() => requestAnimationFrame(resolve));
        };
        requestAnimationFrame(step);
      }), frames);
      await cdp.send("Tracing.end");
      await complete;
      const traced = (name, field) =>
        events.filter((e) => e.name === name && e.ph === "X").map((e) => (e[field] ?? NaN) / 1000);
      const paints = traced("Paint", "dur");
      if (paints.length < frames) throw new Error(`${p.name}: ${paints.length} paints traced for ${frames} frames`);
      results.push({ name: p.name, frames: paints.length, paint: median(paints), prepaint: median(traced("PrePaint", "dur")),
                     paintCpu: median(traced("Paint", "tdur")), prepaintCpu: median(traced("PrePaint", "tdur")) });
      await page.close();
    }
  } finally {
    await browser.close();
  }
  return results;
}
