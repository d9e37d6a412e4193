// Captures computed values from the system's headless Chromium for the fixtures in
// packages/css-engine/tests/data/corpus/, writing FIXTURE.expected.json beside each.
//   (cd tools/css && npm ci && node capture_computed.mjs)
// The output is committed; tests never run a browser.
import { chromium } from 'playwright-core';
import { readFileSync, writeFileSync, readdirSync } from 'node:fs';
import { PLAIN, LAYOUT } from './computed_properties.mjs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const corpus = path.resolve(here, '../../packages/css-engine/tests/data/corpus');

function escapeHtml(s) {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function toHtml(node) {
  if (typeof node === 'string') return escapeHtml(node);
  const [tag, attrs, ...children] = node;
  const a = Object.entries(attrs).map(([k, v]) => ` ${k}="${escapeHtml(v)}"`).join('');
  return `<${tag}${a}>${children.map(toHtml).join('')}</${tag}>`;
}

function page(fixture, dir) {
  const sheets = fixture.sheets.map((s) => readFileSync(path.resolve(dir, s), 'utf8'));
  // The root element of the tree is <html>: its attributes go on the document's own root.
  const [, rootAttrs, ...rootChildren] = fixture.tree;
  const attrs = Object.entries(rootAttrs).map(([k, v]) => ` ${k}="${escapeHtml(v)}"`).join('');
  const style = sheets.map((s) => `<style>${s}</style>`).join('');
  return `<!DOCTYPE html><html${attrs}><head>${style}</head>${rootChildren.map(toHtml).join('')}</html>`;
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  // Playwright gives every launch a new empty profile directory of its own.
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
         '--disable-sync', '--no-first-run'],
});

for (const file of readdirSync(corpus).filter((f) => f.endsWith('.json') && !f.endsWith('.expected.json'))) {
  const fixture = JSON.parse(readFileSync(path.join(corpus, file), 'utf8'));
  const [w, h] = fixture.viewport;
  const context = await browser.newContext({ viewport: { width: w, height: h }, deviceScaleFactor: 1 });
  const tab = await context.newPage();
  const out = { browser: browser.version(), states: {} };
  for (const state of fixture.states) {
    await tab.setContent(page(fixture, corpus));
    for (const id of state.disabled ?? []) {
      await tab.$eval(`[data-id="${id}"]`, (el) => el.setAttribute('disabled', ''));
    }
    if (state.hover) await tab.hover(`[data-id="${state.hover}"]`, { force: true });
    else await tab.mouse.move(w - 1, h - 1);
    const read = (props) => tab.evaluate((props) => {
      const result = {};
      for (const el of document.querySelectorAll('[data-id]')) {
        const cs = getComputedStyle(el);
        const values = {};
        for (const p of props) values[p] = cs.getPropertyValue(p);
        result[el.dataset.id] = { hover: el.matches(':hover'), disabled: el.matches(':disabled'), values };
      }
      return result;
    }, props);
    // A fixture may name properties of its own on top of the common ones.
    const plain = await read([...PLAIN, ...(fixture.properties ?? [])]);
    await tab.addStyleTag({ content: 'html { display: none !important; }' });
    const layout = await read(LAYOUT);
    for (const id of Object.keys(plain)) Object.assign(plain[id].values, layout[id].values);
    out.states[state.name] = plain;
  }
  const target = path.join(corpus, file.replace(/\.json$/, '.expected.json'));
  writeFileSync(target, JSON.stringify(out, null, 1) + '\n');
  console.log(`wrote ${path.relative(process.cwd(), target)}`);
  await context.close();
}
await browser.close();
