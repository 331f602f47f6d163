// The page in a real browser: a web server of our own on 127.0.0.1 for the
// page's folder, and headless Chromium (over the DevTools protocol) or
// Firefox ESR (over WebDriver BiDi) driven by puppeteer-core. For the
// page's tests and its benchmark.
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
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
};

// Serves the files of `folder` on a free port of 127.0.0.1. A path
// /~NAME/FILE goes to `routes[NAME](file, response, send, request)`, which may
// answer itself or call send(file, headers) to serve FILE as usual.
async function serve(folder, routes, isolated) {
  const server = createServer((request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (path.endsWith('/')) path += 'index.html';
    const route = /^\/~([^/]+)(\/.*)$/.exec(path);
    if (route) routes[route[1]](route[2], response, (file, headers) => send(file, response, headers), request);
    else send(path, response);
  });
  function send(path, response, headers = {}) {
    const file = join(folder, path);
    if (!file.startsWith(folder) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      ...headers,
      'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
      // Cross-origin isolated, a page's clock has 5 us steps, not 100: the
      // benchmark's timings need them. (A sandboxed frame's page could then
      // load nothing.)
      ...(isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {}),
    });
    response.end(readFileSync(file));
  }
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

const kBrowsers = {
  chromium: [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser'],
  firefox: [process.env.FIREFOX, '/usr/bin/firefox-esr', '/usr/bin/firefox'],
};

// `kind` is chromium or firefox.
export function browserPath(kind = 'chromium') {
  for (const path of kBrowsers[kind]) {
    if (path && existsSync(path)) return path;
  }
  throw new Error(`no ${kind}: install Debian's ${kind === 'firefox' ? 'firefox-esr' : 'chromium'}, ` +
                  `or name it in ${kind.toUpperCase()}`);
}

// The browser with the page's folder served: `open()` gives a new tab on
// the page, at `width` x `height` CSS pixels and `ratio` device pixels to
// one, with the console's errors gathered in `tab.errors`. Firefox takes
// `prefs`, Chromium a device `scale` of its own (not emulated); `isolated`
// serves the page cross-origin isolated.
export async function startBrowser(pageFolder, { kind = 'chromium', routes = {}, prefs = {}, scale = 0, isolated = false } = {}) {
  const server = await serve(normalize(pageFolder), routes, isolated);
  const profile = mkdtempSync(join(tmpdir(), `rays-${kind}-`));
  const browser = await puppeteer.launch({
    browser: kind === 'firefox' ? 'firefox' : 'chrome',
    executablePath: browserPath(kind),
    headless: true,
    defaultViewport: null,
    // As root Chromium needs --no-sandbox; the rest keep a test run to
    // itself: no network of its own, no updates, no first-run pages.
    args: kind === 'firefox' ? ['--profile', profile]
                             : ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                                `--user-data-dir=${profile}`, ...(scale ? [`--force-device-scale-factor=${scale}`] : [])],
    extraPrefsFirefox: prefs,
  });
  const origin = `http://127.0.0.1:${server.address().port}/`;

  const opened = [];
  // Closes the tabs open() opened.
  async function closeAll() {
    for (const page of opened.splice(0)) if (!page.isClosed()) await page.close();
  }

  // `beforeLoad(tab)` runs before the page is loaded; `url` replaces the
  // page's own, and `ready` false does not wait for the program to start.
  async function open({ width = 800, height = 600, ratio = 1, query = '', beforeLoad = null, url = null,
                        ready = true, touch = false } = {}) {
    const page = await browser.newPage();
    if (beforeLoad) await beforeLoad(page);
    opened.push(page);
    page.errors = [];
    page.on('console', (message) => {
      // The tests' own reading of the canvas draws Chromium's advice on it.
      if (['error', 'warn', 'warning'].includes(message.type()) && !/^Canvas2D: Multiple readback/.test(message.text()))
        page.errors.push(message.text());
    });
    page.on('pageerror', (error) => page.errors.push(String(error)));
    page.on('requestfailed', (request) => page.errors.push(`${request.url()}: ${request.failure()?.errorText}`));
    // A phone's touch screen is the DevTools protocol's (WebDriver BiDi
    // sends touches all the same); a ratio of 0 is the browser's own scale.
    const phone = touch && kind === 'chromium' ? { isMobile: true, hasTouch: true } : {};
    if (ratio) await page.setViewport({ width, height, deviceScaleFactor: ratio, ...phone });
    else await (await page.createCDPSession()).send('Emulation.setDeviceMetricsOverride',
                                                     { width, height, deviceScaleFactor: 0, mobile: false });
    await page.goto(url || origin + query, { waitUntil: 'load' });
    if (ready) await page.evaluate(() => window.rays.ready.then(() => true));
    if (kind === 'chromium') page.cdp = await page.createCDPSession();
    return page;
  }

  async function close() {
    await browser.close();
    await new Promise((resolve) => server.close(resolve));
    rmSync(profile, { recursive: true, force: true });
  }

  return { browser, kind, origin, profile, open, closeAll, close };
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
