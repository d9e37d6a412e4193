// Captures, with the system's headless Chromium, the computed values of every element of the
// launcher's pages in korvane_launcher/ui/tests/data/computed_styles/ (written by the UI tests
// with KORVANE_WRITE_LAUNCHER_PAGES=1), writing PAGE.expected.json beside each.
//   (cd tools/css && npm ci && node capture_launcher.mjs)
// The sheets are the launcher's own and, in a cascade layer so that they rank below every
// launcher rule as user-agent rules do, the user-agent rules that reach its elements.
import { chromium } from 'playwright-core';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PLAIN, LAYOUT } from './computed_properties.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const pages = path.join(root, 'korvane_launcher/ui/tests/data/computed_styles');
const uaRules = readFileSync(path.join(root, 'packages/css-engine/tests/data/ua_subset.css'), 'utf8');
const launcherSheet = readFileSync(path.join(root, 'korvane_launcher/ui/assets/launcher.css'), 'utf8');
const [width, height] = [620, 330];

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--no-first-run'],
});
const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: 1 });
for (const page of JSON.parse(readFileSync(path.join(pages, 'pages.json'), 'utf8'))) {
  // A fresh tab per page: the pointer of an earlier page must not leave anything hovered.
  const tab = await context.newPage();
  await tab.setContent(readFileSync(path.join(pages, `${page.name}.html`), 'utf8'));
  await tab.addStyleTag({ content: `@layer user-agent {\n${uaRules}\n}` });
  await tab.addStyleTag({ content: launcherSheet });
  const elements = () => tab.$$('*:not(style)');
  if (page.hover !== null) await (await elements())[page.hover].hover({ force: true });
  const read = (props) => tab.evaluate((props) => [...document.querySelectorAll('*:not(style)')].map((el) => {
    const cs = getComputedStyle(el);
    const values = {};
    for (const p of props) values[p] = cs.getPropertyValue(p);
    return { tag: el.localName, hover: el.matches(':hover'), values };
  }), props);
  const plain = await read(PLAIN);
  await tab.addStyleTag({ content: 'html { display: none !important; }' });
  const layout = await read(LAYOUT);
  plain.forEach((e, i) => Object.assign(e.values, layout[i].values));
  const target = path.join(pages, `${page.name}.expected.json`);
  writeFileSync(target, JSON.stringify({ browser: browser.version(), elements: plain }, null, 1) + '\n');
  console.log(`wrote ${path.relative(process.cwd(), target)}`);
  await tab.close();
}
await browser.close();
