#!/usr/bin/env node
// Loads each document fixture page in headless Chromium and writes what it laid out beside it:
// the document tree as Chromium parsed it (so the test rebuilds exactly that tree), every
// element's border box, and the lines of text of every block whose content is all inline.
//   (cd tools/layout && npm ci && node capture_document.mjs [page.html ...])
// Pages name their viewport on the root element: <html data-viewport="800x600" data-scale="1">.
// The fonts (both Outfit faces and DejaVu Sans) are given to every page through @font-face from
// the same files the tests register, so that both engines shape with the same faces.
// The output is committed; tests never run a browser.
import { chromium } from 'playwright-core';
import { readFileSync, readdirSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');
const fixtureDir = path.join(root, 'packages/vantor-dom/tests/layout_fixtures');
const outfit = path.join(root, 'assets/npm/node_modules/@expo-google-fonts/outfit');

const FONTS = [
  ['Outfit', 400, path.join(outfit, '400Regular/Outfit_400Regular.ttf')],
  ['Outfit', 600, path.join(outfit, '600SemiBold/Outfit_600SemiBold.ttf')],
  ['DejaVu Sans', 400, '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'],
  ['DejaVu Sans', 700, '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'],
];

export function fontFaceCss() {
  return FONTS.map(([family, weight, file]) => {
    const data = readFileSync(file).toString('base64');
    return `@font-face { font-family: "${family}"; font-weight: ${weight}; src: url(data:font/ttf;base64,${data}); }`;
  }).join('\n');
}

// A grey PNG of the given size, for the image placeholders src="IMGwxh" of a page: the test gives
// its images the same natural size without decoding anything.
function png(w, h) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header[8] = 8;  // bit depth
  header[9] = 0;  // greyscale
  const rows = Buffer.alloc((w + 1) * h, 0x80);
  for (let y = 0; y < h; ++y) rows[y * (w + 1)] = 0;
  const file = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                              chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
  return `data:image/png;base64,${file.toString('base64')}`;
}

// Runs in the page: the tree with boxes, and the lines of inline content.
function measure() {
  const isInline = (el) => getComputedStyle(el).display === 'inline';
  // Replaced elements are atomic inline boxes even where their display is inline.
  const replaced = ['IMG', 'SVG', 'svg', 'CANVAS', 'INPUT', 'BUTTON', 'TEXTAREA'];
  // The items of a block's inline content, through inline elements only: text nodes, and atomic
  // inline boxes (inline blocks, images), which count for a line's extent but not for its text.
  const inlineText = (el, out) => {
    for (const c of el.childNodes) {
      if (c.nodeType === Node.TEXT_NODE) out.push(c);
      else if (c.nodeType !== Node.ELEMENT_NODE || c.tagName === 'BR') continue;
      else if (isInline(c) && !replaced.includes(c.tagName)) inlineText(c, out);
      else {
        const cs = getComputedStyle(c);
        if (cs.display.startsWith('inline') && cs.position !== 'absolute' && cs.position !== 'fixed') out.push(c);
      }
    }
    return out;
  };
  const onlyInlineContent = (el) => {
    let text = false;
    for (const c of el.childNodes) {
      if (c.nodeType === Node.TEXT_NODE) { if (c.data.trim() !== '') text = true; continue; }
      if (c.nodeType !== Node.ELEMENT_NODE) continue;
      const cs = getComputedStyle(c);
      if (cs.display === 'none' || cs.position === 'absolute' || cs.position === 'fixed') continue;
      if (!cs.display.startsWith('inline')) return false;
      if (cs.display === 'inline' && c.querySelector('*') &&
          [...c.querySelectorAll('*')].some((d) => !getComputedStyle(d).display.startsWith('inline') &&
                                                   getComputedStyle(d).display !== 'none')) return false;
      if (cs.display === 'inline' && inlineText(c, []).some((t) => t.nodeType === Node.TEXT_NODE && t.data.trim() !== '')) text = true;
    }
    return text;
  };
  // One entry per line: the characters on it, left to right, and their horizontal extent.
  const lines = (el) => {
    const out = [];
    let prev = null;
    for (const t of inlineText(el, [])) {
      if (t.nodeType === Node.ELEMENT_NODE) {
        const rect = t.getBoundingClientRect();
        if (!prev || (rect.left < prev.right - 1 && rect.top > prev.top + 1)) {
          out.push({ text: '', left: rect.left, right: rect.right });
        }
        const line = out[out.length - 1];
        line.left = Math.min(line.left, rect.left);
        line.right = Math.max(line.right, rect.right);
        prev = rect;
        continue;
      }
      for (let i = 0; i < t.data.length; ++i) {
        const r = document.createRange();
        r.setStart(t, i);
        r.setEnd(t, i + 1);
        const rects = r.getClientRects();
        if (!rects.length) continue;  // collapsed white space
        const rect = rects[0];
        if (!prev || (rect.left < prev.right - 1 && rect.top > prev.top + 1)) {
          out.push({ text: '', left: rect.left, right: rect.right });
        }
        const line = out[out.length - 1];
        line.text += t.data[i];
        if (t.data[i].trim() !== '') {
          line.left = Math.min(line.left, rect.left);
          line.right = Math.max(line.right, rect.right);
        }
        prev = rect;
      }
    }
    const r3 = (v) => Math.round(v * 1000) / 1000;
    return out.map((l) => ({ text: l.text.replace(/\s+/g, ' ').trim(), left: r3(l.left), right: r3(l.right) }));
  };
  const walk = (n) => {
    if (n.nodeType === Node.TEXT_NODE) return { text: n.data };
    if (n.nodeType === Node.COMMENT_NODE) return { comment: true };
    if (n.id === '__fixture_fonts') return null;
    const attrs = [...n.attributes].map((a) => [a.name, a.name === 'src' && a.value.startsWith('data:') ? 'image' : a.value]);
    const out = { tag: n.localName, attrs };
    const cs = getComputedStyle(n);
    out.display = cs.display;
    if (cs.display !== 'none' && cs.display !== 'contents') {
      const r = n.getBoundingClientRect();
      const r3 = (v) => Math.round(v * 1000) / 1000;
      out.box = [r3(r.left + scrollX), r3(r.top + scrollY), r3(r.width), r3(r.height)];
    }
    if (!isInline(n) && cs.display !== 'none' && onlyInlineContent(n)) out.lines = lines(n);
    out.children = [...n.childNodes].map(walk).filter((c) => c !== null);
    return out;
  };
  return walk(document.documentElement);
}

async function capture(browser, file, fonts) {
  const html = readFileSync(file, 'utf8');
  const m = html.match(/data-viewport="(\d+)x(\d+)"/);
  const [w, h] = m ? [Number(m[1]), Number(m[2])] : [800, 600];
  const s = html.match(/data-scale="([\d.]+)"/);
  const scale = s ? Number(s[1]) : 1;
  const context = await browser.newContext({ viewport: { width: w, height: h }, deviceScaleFactor: scale });
  const tab = await context.newPage();
  const page = html.replace(/<head>/, `<head><style id="__fixture_fonts">${fonts}</style>`)
    .replace(/src="IMG(\d+)x(\d+)"/g, (_, w, h) => `src="${png(Number(w), Number(h))}"`);
  await tab.setContent(page);
  await tab.evaluate(() => document.fonts.ready);
  // SVG images (src="SVG") show the markup of their data-svg attribute, which the test parses too.
  await tab.evaluate(() => {
    for (const i of document.querySelectorAll('img[data-svg]')) {
      i.src = `data:image/svg+xml,${encodeURIComponent(i.dataset.svg)}`;
    }
  });
  await tab.evaluate(() => Promise.all([...document.images].map((i) => i.decode().catch(() => {}))));
  const tree = await tab.evaluate(measure);
  await context.close();
  return { browser: browser.version(), viewport: [w, h], scale, tree };
}

const fonts = fontFaceCss();
const files = process.argv.slice(2).length
  ? process.argv.slice(2).map((f) => path.resolve(f))
  : readdirSync(fixtureDir).filter((f) => f.endsWith('.html')).map((f) => path.join(fixtureDir, f));
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--hide-scrollbars'],
});
for (const file of files) {
  const out = await capture(browser, file, fonts);
  const target = file.replace(/\.html$/, '.expected.json');
  // Replaced whole, so that an interrupted run leaves the old file as it was.
  writeFileSync(target + '.tmp', JSON.stringify(out, null, 1) + '\n');
  renameSync(target + '.tmp', target);
  console.log(`${path.basename(file)}: captured`);
}
await browser.close();
