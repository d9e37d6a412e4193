// The page side of bench/vantor-dom/style_recalc_bench.cpp: the same 10,000-element document and
// sheet in headless Chromium, a class change near the root, and the forced style recalculation
// after it timed inside the page with performance.now().
//   (cd tools/css && npm ci && node bench_style_recalc.mjs [rounds])
import { chromium } from 'playwright-core';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const rounds = Number(process.argv[2] ?? 50);
// Kept in step with bench/vantor-dom/style_recalc_bench.cpp.
const sheet = `
html, body, div { display: block }
.item { color: rgb(10, 10, 10); padding: 1px }
.on .item { color: rgb(200, 0, 0) }
.on .group > .alt { margin-left: 2px }
.group:nth-child(2n) .item { background-color: rgb(1, 2, 3) }
.item + .item { border-top: 1px solid }
.on > .group { font-size: 14px }
`;
const groups = 100;
const itemsPerGroup = 99;

const profile = mkdtempSync(path.join(tmpdir(), 'korvane-style-bench-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const tab = context.pages()[0] ?? await context.newPage();
await tab.setContent(`<!DOCTYPE html><html><head><style>${sheet}</style></head><body><div class="root"></div></body></html>`);
const result = await tab.evaluate(({ groups, itemsPerGroup, rounds }) => {
  const root = document.querySelector('.root');
  for (let g = 0; g < groups; ++g) {
    const group = document.createElement('div');
    group.className = 'group';
    for (let i = 0; i < itemsPerGroup; ++i) {
      const item = document.createElement('div');
      item.className = i % 3 === 0 ? 'item alt' : 'item';
      group.appendChild(item);
    }
    root.appendChild(group);
  }
  const last = root.lastElementChild.lastElementChild;
  getComputedStyle(last).color;  // the first full style pass
  const ms = [];
  for (let r = 0; r < rounds; ++r) {
    root.className = r % 2 === 0 ? 'root on' : 'root';
    const start = performance.now();
    const color = getComputedStyle(last).color;  // forces the style recalculation of the whole dirty tree
    ms.push(performance.now() - start);
    const want = r % 2 === 0 ? 'rgb(200, 0, 0)' : 'rgb(10, 10, 10)';
    if (color !== want) throw new Error(`round ${r}: color ${color}, expected ${want}`);
  }
  ms.sort((a, b) => a - b);
  return { elements: document.querySelectorAll('*').length, ms };
}, { groups, itemsPerGroup, rounds });
const { ms } = result;
const { product } = await (await context.newCDPSession(tab)).send('Browser.getVersion');
console.log(`${product}: ${result.elements} elements in the page; ` +
            `restyle min ${ms[0].toFixed(3)} ms, median ${ms[Math.floor(ms.length / 2)].toFixed(3)} ms, ` +
            `max ${ms[ms.length - 1].toFixed(3)} ms (${rounds} rounds)`);
await context.close();
rmSync(profile, { recursive: true, force: true });
