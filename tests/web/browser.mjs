// The page in a real browser: a web server of our own on 127.0.0.1 for the
// page's folder, and headless Chromium driven over the DevTools protocol by
// puppeteer-core. For the page's tests and its benchmark.
//
// `chromium --headless --screenshot` takes its picture before the page has
// drawn more than a ray or two, so everything goes through the protocol.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import puppeteer from 'puppeteer-core';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
};

// Serves the files of `folder` on a free port of 127.0.0.1.
async function serve(folder) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const file = join(folder, path.endsWith('/') ? `${path}index.html` : path);
    if (!file.startsWith(folder) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
      // Cross-origin isolated, a page's clock has 5 us steps, not 100: the
      // benchmark's timings need them.
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

export function chromiumPath() {
  for (const path of [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (path && existsSync(path)) return path;
  }
  throw new Error('no Chromium: install the chromium package, or name it in CHROMIUM');
}

// Chromium with the page's folder served: `open()` gives a new tab on the
// page, at `width` x `height` CSS pixels and `ratio` device pixels to one,
// with the console's errors gathered in `tab.errors`.
export async function startBrowser(pageFolder) {
  const server = await serve(normalize(pageFolder));
  const profile = mkdtempSync(join(tmpdir(), 'rays-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    defaultViewport: null,
    // As root Chromium needs --no-sandbox; the rest keep a test run to
    // itself: no network of its own, no updates, no first-run pages.
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`],
  });
  const origin = `http://127.0.0.1:${server.address().port}/`;

  // `beforeLoad(tab)` runs before the page is loaded.
  async function open({ width = 800, height = 600, ratio = 1, query = '', beforeLoad = null } = {}) {
    const page = await browser.newPage();
    if (beforeLoad) await beforeLoad(page);
    page.errors = [];
    page.on('console', (message) => {
      if (message.type() === 'error') page.errors.push(message.text());
    });
    page.on('pageerror', (error) => page.errors.push(String(error)));
    page.on('requestfailed', (request) => page.errors.push(`${request.url()}: ${request.failure()?.errorText}`));
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await page.goto(origin + query, { waitUntil: 'load' });
    await page.evaluate(() => window.rays.ready.then(() => true));
    page.cdp = await page.createCDPSession();
    return page;
  }

  async function close() {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
    rmSync(profile, { recursive: true, force: true });
  }

  return { browser, origin, open, close };
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until the page has shown `count` more frames: what a change asked
// of it (a new size, a new pixel ratio) is on the canvas by then, however
// slow the machine.
export function frames(page, count = 3) {
  return page.evaluate((count) => new Promise((resolve) => {
    const next = () => (count-- > 0 ? requestAnimationFrame(next) : resolve());
    next();
  }), count);
}

// The ticks the page has counted, with the page's own clock in ms.
export function ticksNow(page) {
  return page.evaluate(() => ({ ticks: window.rays.ticks(), at: performance.now() }));
}

// Hides the tab as a minimised window does, or shows it again.
export async function setMinimised(page, minimised) {
  const { windowId } = await page.cdp.send('Browser.getWindowForTarget');
  await page.cdp.send('Browser.setWindowBounds', { windowId, bounds: { windowState: minimised ? 'minimized' : 'normal' } });
}

// Counts of the canvas's pixels: `colours` maps a name to [r, g, b], and
// each is counted where it is exact; `drawn` counts every pixel that is not
// the background. Within the rectangle `area` (device pixels), or all.
export function canvasCounts(page, colours, area = null) {
  return page.evaluate((colours, area) => {
    const canvas = document.getElementById('canvas');
    const { x = 0, y = 0, w = canvas.width, h = canvas.height } = area || {};
    const data = canvas.getContext('2d').getImageData(x, y, w, h).data;
    const counts = { drawn: 0, width: canvas.width, height: canvas.height };
    const wanted = Object.entries(colours).map(([name, [r, g, b]]) => [name, (r << 16) | (g << 8) | b]);
    for (const [name] of wanted) counts[name] = 0;
    for (let i = 0; i < data.length; i += 4) {
      const rgb = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
      if (rgb !== 0xf0f0f0) ++counts.drawn;
      for (const [name, value] of wanted) if (rgb === value) ++counts[name];
    }
    return counts;
  }, colours, area);
}
