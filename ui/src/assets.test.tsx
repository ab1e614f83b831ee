// The start page, the artwork and the font sheet that ship with the page.
import { readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { companionCatalog } from './constants';

const ui = resolve(__dirname, '..');
const read = (p: string) => readFileSync(resolve(ui, p));

describe('index.html', () => {
  const html = read('index.html').toString('utf8');
  const doc = new DOMParser().parseFromString(html, 'text/html');

  it('has the language, character set, viewport and title', () => {
    expect(doc.documentElement.getAttribute('lang')).toBe('en');
    expect(doc.querySelector('meta[charset]')!.getAttribute('charset')).toBe('UTF-8');
    expect(doc.querySelector('meta[name="viewport"]')!.getAttribute('content')).toBe('width=device-width, initial-scale=1.0');
    expect(doc.title).toBe('Zelvane Brimor');
  });

  it('has a body holding only the empty root element', () => {
    const children = Array.from(doc.body.children);
    expect(children.map((c) => c.outerHTML)).toEqual(['<div id="root"></div>']);
  });

  it('asks no web-font service or other outside address for anything', () => {
    expect(html).not.toMatch(/https?:\/\//);
    expect(doc.querySelectorAll('link[rel="preconnect"]')).toHaveLength(0);
  });
});

describe('artwork', () => {
  it('ships /logo.png and a byte-identical /companion-logos/zelvane.png', () => {
    const logo = read('public/logo.png');
    const copy = read('public/companion-logos/zelvane.png');
    expect(logo.subarray(0, 8)).toEqual(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    expect(logo.subarray(12, 16).toString('latin1')).toBe('IHDR');
    // Twice the 44 px the header shows it at, for high-density screens.
    expect(logo.readUInt32BE(16)).toBe(88);
    expect(logo.readUInt32BE(20)).toBe(88);
    expect(copy.equals(logo)).toBe(true);
  });

  it('ships every catalog logo, the SVG ones as well-formed SVG', () => {
    const files = readdirSync(resolve(ui, 'public/companion-logos')).sort();
    expect(files).toEqual(companionCatalog.map((c) => c.logoFile).sort());
    for (const c of companionCatalog.filter((x) => x.logoFile.endsWith('.svg'))) {
      const text = read(`public/companion-logos/${c.logoFile}`).toString('utf8');
      const svg = new DOMParser().parseFromString(text, 'image/svg+xml');
      expect(svg.getElementsByTagName('parsererror')).toHaveLength(0);
      expect(svg.documentElement.tagName).toBe('svg');
      expect(text).not.toMatch(/<image|href="http/);
    }
  });
});

/** The RGBA rows of a PNG written by the logo script (8-bit RGBA, no row filters). */
function pngRows(png: Buffer): { width: number; rows: Buffer[] } {
  const width = png.readUInt32BE(16);
  expect(png.readUInt32BE(20)).toBe(width);
  expect([png[24], png[25]]).toEqual([8, 6]);
  const idat: Buffer[] = [];
  for (let at = 8; at < png.length; ) {
    const n = png.readUInt32BE(at);
    if (png.subarray(at + 4, at + 8).toString('latin1') === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + n));
    at += 12 + n;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4 + 1;
  return {
    width,
    rows: Array.from({ length: width }, (_, y) => {
      expect(raw[y * stride]).toBe(0);
      return raw.subarray(y * stride + 1, (y + 1) * stride);
    }),
  };
}

describe('the brand mark', () => {
  it('is one drawing: the window icon is the header logo at 32 px', () => {
    const source = readFileSync(resolve(ui, '../src/shell/window_icon.inc'), 'utf8');
    const icon = source
      .split('\n')
      .filter((l) => !l.startsWith('//'))
      .join(' ')
      .split(',')
      .map((v) => v.trim())
      .filter((v) => v !== '')
      .map(Number);
    expect(icon).toHaveLength(32 * 32 * 4);
    const { width, rows } = pngRows(read('public/logo.png'));
    // Each icon pixel against the logo's area under it (f logo pixels wide, f need not be whole),
    // colour weighted by alpha and by how much of each logo pixel lies under it.
    const f = width / 32;
    let worst = 0;
    for (let j = 0; j < 32; j += 1) {
      for (let i = 0; i < 32; i += 1) {
        const acc = [0, 0, 0, 0];
        for (let y = Math.floor(j * f); y < Math.ceil((j + 1) * f); y += 1) {
          const wy = Math.min(y + 1, (j + 1) * f) - Math.max(y, j * f);
          for (let x = Math.floor(i * f); x < Math.ceil((i + 1) * f); x += 1) {
            const w = wy * (Math.min(x + 1, (i + 1) * f) - Math.max(x, i * f));
            const k = x * 4;
            const a = rows[y][k + 3] * w;
            for (let c = 0; c < 3; c += 1) acc[c] += rows[y][k + c] * a;
            acc[3] += a;
          }
        }
        const alpha = acc[3] / (f * f);
        const k = (j * 32 + i) * 4;
        worst = Math.max(worst, Math.abs(alpha - icon[k + 3]));
        if (alpha > 20 && icon[k + 3] > 20) {
          for (let c = 0; c < 3; c += 1) worst = Math.max(worst, Math.abs(acc[c] / acc[3] - icon[k + c]));
        }
      }
    }
    // Both are averaged down from larger drawings (the logo twice over, 4x then 2.75x), which
    // moves edge pixels by up to about 11 levels; another drawing differs by far more.
    expect(worst).toBeLessThan(16);
  });
});

describe('fonts', () => {
  const css = read('src/styles/fonts.css').toString('utf8');

  it('takes the three families from the @fontsource packages, WOFF2 only', () => {
    const urls = [...css.matchAll(/url\('([^']+)'\)/g)].map((m) => m[1]);
    expect(urls.length).toBeGreaterThan(0);
    for (const u of urls) expect(u).toMatch(/^@fontsource\/(barlow|cinzel|cinzel-decorative)\/files\/.+\.woff2$/);
    const faces = [...css.matchAll(/font-family: '([^']+)';[\s\S]*?font-weight: (\d+);/g)].map((m) => `${m[1]} ${m[2]}`);
    expect([...new Set(faces)]).toEqual([
      'Barlow 400',
      'Barlow 500',
      'Barlow 600',
      'Barlow 700',
      'Barlow 800',
      'Cinzel 400',
      'Cinzel 600',
      'Cinzel 700',
      'Cinzel Decorative 400',
      'Cinzel Decorative 700',
    ]);
    expect(css).not.toMatch(/https?:\/\//);
  });
});
