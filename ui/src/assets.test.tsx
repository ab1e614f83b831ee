// The start page, the artwork and the font sheet that ship with the page.
import { readFileSync, readdirSync } from 'node:fs';
import { resolve } from 'node:path';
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
    expect(logo.readUInt32BE(16)).toBe(512);
    expect(logo.readUInt32BE(20)).toBe(512);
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
