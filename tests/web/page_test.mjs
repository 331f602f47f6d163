// The page in headless Chromium or Firefox ESR, its cases in one browser:
//   node page_test.mjs PAGE_FOLDER chromium|firefox [CASE...]
// Exits 0 when every case holds, 1 with what failed, 77 (a skip) when there
// is no browser or no puppeteer-core to drive it.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';

const [folder, kind, ...names] = process.argv.slice(2);
let browserModule;
try {
  browserModule = await import('./browser.mjs');
  browserModule.browserPath(kind);
} catch (error) {
  console.log(`Skipped: ${error.message} (scripts/install-deps --test installs the browsers and puppeteer-core)`);
  process.exit(77);
}
const { startBrowser, sleep, frames, ticksNow, setMinimised, canvasCounts } = browserModule;
// The pictures a person looks at, beside the page's folder.
const shots = join(folder, '..', 'screenshots');
mkdirSync(shots, { recursive: true });
const screenshot = (page, name) => page.screenshot({ path: join(shots, `${name}-${kind}.png`) });
const waitTicks = async (page, count) => {
  const from = (await ticksNow(page)).ticks;
  await page.waitForFunction((until) => window.rays.ticks() >= until, { timeout: 20000 }, from + count);
};

// How the server answers in the cases that need it, as /~NAME/: a file
// that fails, a page's policy, a page around the page.
const only = (path, answer) => (file, response, send) => (file === path ? answer(response, send) : send(file));
const policy = (rule) => only('/index.html', (response, send) => send('/index.html', { 'Content-Security-Policy': rule }));
const around = (html) => (file, response, send, request) => (file === '/index.html'
  ? response.writeHead(200, { 'Content-Type': 'text/html' }).end(html.replace('PORT', request.socket.localPort)) : send(file));
const routes = {
  missing: only('/rays.wasm', (response) => response.writeHead(404).end()),
  cut: only('/rays.wasm', (response) => response.writeHead(200, { 'Content-Type': 'application/wasm' })
    .end(readFileSync(join(folder, 'rays.wasm')).subarray(0, 20000))),
  html: only('/rays.wasm', (response) => response.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><p>No such page')),
  noscript: only('/rays.js', (response) => response.writeHead(404).end()),
  slow: only('/rays.wasm', (response, send) => setTimeout(() => send('/rays.wasm'), 10000).unref()),
  nowasm: policy("default-src 'self'; script-src 'self'"),
  strict: policy("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"),
  sandboxed: around('<iframe sandbox="allow-scripts" src="/index.html"></iframe>'),
  scriptless: around('<iframe sandbox="allow-same-origin" src="/index.html"></iframe>'),
  // From another origin, whose frames Chromium stops out of view and
  // Firefox slows to one a second.
  scrolled: around('<iframe src="http://localhost:PORT/index.html" width="400" height="300"></iframe><div style="height: 5000px"></div>'),
};

// The first phase's colours: light green, magenta and black.
const kFirstPhase = { green: [0, 255, 0], magenta: [128, 0, 128], black: [0, 0, 0] };
// A colour of the later phases that no blend of the first phase's makes
// (their grey and green are also black's edges on the background and on
// light green).
const kLaterPhases = { red: [128, 0, 0] };

// The ticks the page counted against its clock: 100 a second. A tick is on
// screen at most two frames after it fell due, hence the allowance.
// A tick goes out with the next animation frame: at either count one or
// two may be due and waiting for it, more on a loaded machine.
function assertEveryTick(before, after, lost = 0, waiting = 6) {
  const due = (after.at - before.at) / 10 - lost;
  const counted = after.ticks - before.ticks;
  assert.ok(counted <= due + 6 && counted >= due - waiting, `${counted} ticks counted in ${(after.at - before.at).toFixed(0)} ms, ` +
            `${due.toFixed(1)} due`);
}

async function assertTicking(page, ms = 500) {
  // Script of the test's own may have held the page up: the ticks due
  // meanwhile fire at the next frames, before the count starts.
  await frames(page);
  const before = await ticksNow(page);
  await sleep(ms);
  assertEveryTick(before, await ticksNow(page));
}

const cases = {
  // Every failure to start says what failed and what to do; a slow start
  // says that it is loading; a strict policy that allows WebAssembly
  // changes nothing.
  async starts(browser) {
    const table = [
      ['missing', 'failed', /server answered 404.* rays\.wasm.*whole folder/is],
      ['cut', 'failed', /rays\.wasm is damaged or cut short.*build it again/is],
      ['html', 'failed', /sent a web page for rays\.wasm/],
      ['noscript', 'failed', /its script did not load.*over HTTP/is],
      ['nowasm', 'failed', /Content-Security-Policy does not allow WebAssembly.*'wasm-unsafe-eval'/s],
      ['sandboxed', 'failed', /sandboxed frame.*allow-same-origin/s],
      // Firefox lets a page from a file read the files beside it.
      ['file', kind === 'firefox' ? 'running' : 'failed', kind === 'firefox' ? /^$/ : /opened from a file.*serve the folder over HTTP/is],
      ['slow', 'loading', /^Loading rays/],
      ['strict', 'running', /^$/],
    ];
    for (const [route, state, said] of table) {
      const url = route === 'file' ? `file://${resolve(folder)}/index.html` : `${browser.origin}~${route}/`;
      const page = await browser.open({ url, ready: false });
      await page.waitForFunction(() => document.querySelector("iframe") || window.rays);
      const frame = route === 'sandboxed' ? page.frames().find((f) => f !== page.mainFrame()) : page;
      await frame.waitForFunction((state) => window.rays?.state === state &&
                                  (state !== 'loading' || !document.getElementById('message').hidden), {}, state);
      const message = await frame.$eval('#message', (m) => (m.hidden ? '' : m.innerText));
      assert.match(message, said, route);
      if (route === 'missing') await screenshot(page, 'failure');
      if (state !== 'running') continue;
      // Under the policy, the style and script are the page's own files.
      await waitTicks(page, 10);
      assert.deepEqual(await page.evaluate(() => [document.getElementById('canvas').width,
                                                  getComputedStyle(document.getElementById('fullscreen')).position]),
                       [800, 'fixed']);
      assert.deepEqual(page.errors, []);
    }
  },

  // A held touch, the menu key and Shift+F10 end it as the right button
  // does; a tap, or a touch that moves, does not, and a tap brings back
  // the full-screen button.
  async touch(browser) {
    const hold = (page) => page.touchscreen.touchStart(200, 400);
    const table = [
      ['held touch', '', hold, true],
      ['tap', '', (page) => page.touchscreen.tap(200, 400), false],
      ['moved touch', '', async (page) => { await hold(page); await page.touchscreen.touchMove(260, 420); }, false],
      ['held touch on a background', '?background', hold, false],
      // WebDriver has no menu key to press.
      ...(kind === 'chromium' ? [['menu key', '', (page) => page.keyboard.press('ContextMenu'), true]] : []),
      ['Shift+F10', '', async (page) => {
        await page.keyboard.down('Shift');
        await page.keyboard.press('F10');
        await page.keyboard.up('Shift');
      }, true],
    ];
    for (const [what, query, act, ends] of table) {
      const page = await browser.open({ width: 412, height: 915, ratio: 2.625, touch: true, query });
      if (what === 'tap') await page.waitForFunction(() => document.body.classList.contains('idle'));
      await act(page);
      if (ends) await page.waitForFunction(() => window.rays.ended);
      else await waitTicks(page, 150);
      assert.equal(await page.evaluate(() => window.rays.ended), ends, what);
      if (what === 'tap') assert.equal(await page.evaluate(() => document.body.classList.contains('idle')), false);
      if (what === 'held touch') await screenshot(page, 'phone-ended');
    }
  },

  // With frames stopped while the page counts as visible (an iframe
  // scrolled out of view), the ticks keep time: at most about a second of
  // them waits for the next frame.
  async 'frames-stopped'(browser) {
    const page = await browser.open({ url: `${browser.origin}~scrolled/`, ready: false });
    const frame = page.frames().find((f) => f !== page.mainFrame());
    await frame.waitForFunction(() => window.rays?.ticks() > 10);
    await page.evaluate(() => scrollTo(0, 4000));
    const before = await ticksNow(frame);
    await sleep(3000);
    assertEveryTick(before, await ticksNow(frame), 0, 110);
  },

  // Sizes past what the browser holds: drawn at the largest resolution it
  // holds, stretched to fill, said once in the console; ticks go on, and
  // back at a small size the canvas is at device pixels again, and the
  // memory is given back a while later. (32768
  // device pixels a side: past the largest side and area of both browsers'
  // canvases, and of the page's memory for the picture. Each such size
  // takes seconds of drawing.)
  async sizes(browser) {
    const [width, height, ratio] = [8192, 8192, 4];
    // Where the harness can ask for reduced motion, started by hand: the
    // instance that takes over later must not wait to be started again.
    const page = await browser.open({
      width: 800, height: 500,
      beforeLoad: (tab) => kind === 'chromium' && tab.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]),
    });
    if (kind === 'chromium') await page.click('#start');
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await frames(page);
    await waitTicks(page, 20);
    const read = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const context = canvas.getContext('2d');
      const corner = context.getImageData(0, 0, 300, 300).data;
      let drawn = 0;
      for (let i = 0; i < corner.length; i += 4) if (corner[i] !== 240 || corner[i + 1] !== 240) ++drawn;
      return { ended: window.rays.ended, last: context.getImageData(canvas.width - 1, canvas.height - 1, 1, 1).data[3],
               drawn, box: canvas.getBoundingClientRect().width };
    });
    const size = `${width}x${height} at ${ratio}`;
    assert.deepEqual([read.ended, read.last, read.box], [false, 255, width], size);
    assert.ok(read.drawn > 1000, `${read.drawn} pixels drawn in the corner at ${size}`);
    assert.ok(page.errors.length === 1 && /^rays: drawn at \d+x\d+ and stretched/.test(page.errors[0]), page.errors.join('\n'));
    // Each frame of so large a canvas takes a long time: the ticks go on,
    // and keep time once it is small again.
    await waitTicks(page, 50);
    const grown = await page.evaluate(() => window.rays.module.HEAPU8.length);
    await page.setViewport({ width: 800, height: 500, deviceScaleFactor: 1 });
    await frames(page);
    assert.deepEqual(await page.evaluate(() => [canvas.width, canvas.height]), [800, 500]);
    await assertTicking(page);

    // After a while at the small size, the memory the large one took goes
    // with the instance that took it: a new one goes on with every tick
    // and the picture.
    await page.evaluate(() => { window.grownModule = new WeakRef(window.rays.module); });
    const [before, drawnBefore] = [await ticksNow(page), (await canvasCounts(page, {})).drawn];
    await page.waitForFunction(() => window.rays.handOvers === 1 && window.rays.module, { timeout: 30000 });
    await frames(page);
    assertEveryTick(before, await ticksNow(page));
    await assertTicking(page);
    assert.ok((await canvasCounts(page, {})).drawn >= drawnBefore, 'the picture kept');
    await screenshot(page, 'handed-over');
    const heap = await page.evaluate(() => window.rays.module.HEAPU8.length);
    assert.ok(grown > 512 << 20 && heap <= 64 << 20, `${grown >> 20} MB at ${size}, then ${heap >> 20} MB`);
    // Nothing holds the old instance. (WebDriver BiDi cannot ask Firefox to
    // collect, and its next collection may be minutes away.)
    if (page.cdp) {
      await page.cdp.send('HeapProfiler.collectGarbage');
      assert.equal(await page.evaluate(() => window.grownModule.deref()), undefined, 'the old instance collected');
    }
    assert.equal(page.errors.length, 1, page.errors.join('\n'));
  },

  // Manners: ?background only as asked; the full-screen button is its own
  // (a right-click on it ends nothing) and shows when the keyboard reaches
  // it; without scripts it is not there; the canvas has a text
  // alternative; reduced motion waits to be started.
  async manners(browser) {
    for (const [query, background] of [['?background', true], ['?background=1', true], ['?background=true', true],
                                       ['?background=0', false], ['?background=false', false]]) {
      const page = await browser.open({ query });
      await page.mouse.click(300, 200, { button: 'right' });
      assert.equal(await page.evaluate(() => window.rays.ended), !background, query);
    }
    const page = await browser.open();
    await page.waitForFunction(() => document.body.classList.contains('idle'));
    await page.keyboard.press('Tab');
    await page.waitForFunction(() => getComputedStyle(document.getElementById('fullscreen')).opacity === '1');
    await (await page.$('#fullscreen')).click({ button: 'right' });
    assert.equal(await page.evaluate(() => window.rays.ended), false);
    assert.ok(await page.$('::-p-aria([name="rays: thick coloured rays fanning out from the top-left corner, one every hundredth of a second"][role="image"])'));

    const scriptless = await browser.open({ url: `${browser.origin}~scriptless/`, ready: false });
    const inside = scriptless.frames().find((f) => f !== scriptless.mainFrame());
    await inside.waitForSelector('#fullscreen', { hidden: true });
    assert.equal(await inside.$eval('#fullscreen', (b) => getComputedStyle(b).display), 'none');

    // With reduced motion asked for, it starts still on its first picture
    // with a Start button, and goes on only once started.
    const still = browser.kind === 'firefox'
      ? await startBrowser(folder, { kind, prefs: { 'ui.prefersReducedMotion': 1 } }) : browser;
    try {
      const page = await still.open({
        beforeLoad: (tab) => browser.kind === 'chromium' && tab.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]),
      });
      await page.waitForSelector('#start', { visible: true });
      const first = await ticksNow(page);
      await frames(page, 30);
      const after = await ticksNow(page);
      assert.ok(first.ticks >= 1 && after.ticks === first.ticks, `${first.ticks} then ${after.ticks} ticks, still`);
      await screenshot(page, 'reduced-motion');
      await page.click('#start');
      await assertTicking(page);
      assert.deepEqual(page.errors, []);
    } finally {
      if (still !== browser) await still.close();
    }
  },

  // One canvas pixel for each device pixel of its box, and the resolution
  // with it: also at a fractional scale, where the box's device pixels are
  // the browser's to say (Chromium's own scale; an emulated one reports
  // CSS pixels as device pixels).
  async 'device-pixels'(browser) {
    const scaled = kind === 'chromium' ? await startBrowser(folder, { kind, scale: 2.625 }) : null;
    try {
      for (const [tab, width, height, ratio] of [[browser, 640, 400, 1], [browser, 640, 400, 2],
                                                 [scaled, 1281, 721, 0], [scaled, 412, 915, 0]]) {
        if (!tab) continue;
        const page = await tab.open({ width, height, ratio });
        await waitTicks(page, 20);
        const [size, box] = await page.evaluate(() => new Promise((resolve) => {
          const canvas = document.getElementById('canvas');
          new ResizeObserver(([{ devicePixelContentBoxSize: [box] }]) => resolve([[canvas.width, canvas.height],
            [box.inlineSize, box.blockSize]])).observe(canvas, { box: 'device-pixel-content-box' });
        }));
        const shot = await page.screenshot();
        const device = ratio ? [width * ratio, height * ratio] : [shot.readUInt32BE(16), shot.readUInt32BE(20)];
        assert.deepEqual([size, ratio ? size : box], [device, device], `${width}x${height} at ${ratio || 'scale 2.625'}`);
        // The fan of rays reaches the far corner of the canvas: the picture
        // is shown at every device pixel, not at CSS pixels in a corner.
        const [w, h] = size.map((side) => Math.floor(side / 2));
        const counts = await canvasCounts(page, {}, { x: w, y: h, w, h });
        assert.ok(counts.drawn > 100, `${counts.drawn} pixels drawn in the far quarter at ${width}x${height}`);
        assert.deepEqual(page.errors, []);
      }
    } finally {
      if (scaled) await scaled.close();
    }
  },

  // After a second the first phase's colours are there, and no other
  // phase's.
  async palette(browser) {
    const page = await browser.open();
    await sleep(1000);
    const counts = await canvasCounts(page, { ...kFirstPhase, ...kLaterPhases });
    for (const colour of Object.keys(kFirstPhase)) assert.ok(counts[colour] > 1000, `${colour}: ${counts[colour]}`);
    for (const colour of Object.keys(kLaterPhases)) assert.equal(counts[colour], 0, colour);
  },

  // The page loads as Form1 and ticks 100 times a second, counted by the
  // page over two seconds, and the console says nothing wrong.
  async ticks(browser) {
    const page = await browser.open();
    await sleep(300);
    assert.equal(await page.title(), 'Form1');
    await assertTicking(page, 2000);
    assert.deepEqual(page.errors, []);
  },

  // Left and middle presses change nothing, nor does F, which toggles full
  // screen; a right press ends the program, with no browser menu: the
  // ticks stop and the page says it ended and how to start again.
  async buttons(browser) {
    const page = await browser.open();
    await sleep(300);
    await page.mouse.click(300, 200, { button: 'left' });
    await page.mouse.click(300, 200, { button: 'middle' });
    const fullScreen = (on) => page.waitForFunction((on) => (document.fullscreenElement !== null) === on,
                                                    { timeout: 2000 }, on);
    await page.keyboard.press('f');
    await fullScreen(true);
    await page.keyboard.press('f');
    await fullScreen(false);
    await assertTicking(page);
    assert.equal(await page.evaluate(() => window.rays.ended), false);

    await page.evaluate(() => addEventListener('contextmenu', (event) => { window.menu = !event.defaultPrevented; }));
    await page.mouse.click(300, 200, { button: 'right' });
    assert.equal(await page.evaluate(() => window.menu), false);
    const ended = await ticksNow(page);
    await sleep(300);
    assert.equal((await ticksNow(page)).ticks, ended.ticks);
    const state = await page.evaluate(() => ({
      ended: window.rays.ended,
      message: document.getElementById('message').hidden ? '' : document.getElementById('message').innerText,
      canvas: getComputedStyle(document.getElementById('canvas')).display,
    }));
    assert.equal(state.ended, true);
    assert.match(state.message, /ended/);
    assert.match(state.message, /Reload the page to start it again/);
    assert.equal(state.canvas, 'none');
    assert.deepEqual(page.errors, []);
  },

  // A hidden tab loses no tick; a page the browser froze loses those of
  // the freeze, and does not make up for them in a burst.
  async hidden(browser) {
    const page = await browser.open();
    await sleep(300);
    let before = await ticksNow(page);
    await setMinimised(page, true);
    await sleep(1500);
    assert.equal(await page.evaluate(() => document.visibilityState), 'hidden');
    await setMinimised(page, false);
    await sleep(200);
    assertEveryTick(before, await ticksNow(page));

    // Frozen for longer than a hidden page's wakes are apart: a second.
    before = await ticksNow(page);
    await page.cdp.send('Page.setWebLifecycleState', { state: 'frozen' });
    await sleep(2500);
    await page.cdp.send('Page.setWebLifecycleState', { state: 'active' });
    // Chromium leaves the page it resumed hidden.
    await setMinimised(page, true);
    await setMinimised(page, false);
    await sleep(300);
    const after = await ticksNow(page);
    // The ticks due by the wake planned before the freeze fire, those of the
    // rest of it are lost: between 1.5 and 2.5 s of them.
    const lost = (after.at - before.at) / 10 - (after.ticks - before.ticks);
    assert.ok(lost >= 140 && lost <= 260, `${lost.toFixed(0)} ticks lost to a freeze of 2.5 s`);
    await assertTicking(page);
  },

  // The background mode: presses never end it, and the cursor stays, where
  // the window mode hides it after two seconds at rest.
  async background(browser) {
    const page = await browser.open({ query: '?background' });
    const window = await browser.open();
    await page.bringToFront();
    await sleep(300);
    await page.mouse.click(300, 200, { button: 'right' });
    await page.mouse.click(300, 200, { button: 'left' });
    await assertTicking(page);
    assert.equal(await page.evaluate(() => window.rays.ended), false);
    const cursor = (tab) => tab.evaluate(() => getComputedStyle(document.getElementById('canvas')).cursor);
    await window.mouse.move(100, 100);
    // Behind the other tab no animation frame comes to poll with.
    await window.waitForFunction(() => getComputedStyle(document.getElementById('canvas')).cursor === 'none', { polling: 100 });
    assert.notEqual(await cursor(page), 'none');
    assert.deepEqual(page.errors, []);
  },

  // A zoom to 200 %: the same device pixels at twice the pixel ratio. The
  // rays drawn before are drawn again at the new resolution, twice as far
  // from the corner: where a ray lay at (x, y), one lies at (2x, 2y) after.
  async zoom(browser) {
    const page = await browser.open({ width: 1280, height: 800 });
    await sleep(1000);
    await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      window.before = canvas.getContext('2d').getImageData(0, 0, 640, 400).data;
    });
    await page.setViewport({ width: 640, height: 400, deviceScaleFactor: 2 });
    await frames(page);
    const result = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const now = canvas.getContext('2d').getImageData(0, 0, 1280, 800).data;
      const drawn = (data, width, x, y) => {
        const i = 4 * (y * width + x);
        return data[i] !== 240 || data[i + 1] !== 240 || data[i + 2] !== 240;
      };
      const around = (r) => {
        const offsets = [];
        for (let dy = -r; dy <= r; ++dy) for (let dx = -r; dx <= r; ++dx) offsets.push([dx, dy]);
        return offsets;
      };
      const opaque = (data, width, x, y) => {
        const i = 4 * (y * width + x);
        return [[0, 255, 0], [128, 0, 128], [0, 0, 0]].some(([r, g, b]) => data[i] === r && data[i + 1] === g && data[i + 2] === b);
      };
      let rays = 0, followed = 0;
      for (let y = 1; y < 399; ++y)
        for (let x = 1; x < 639; ++x) {
          // The middle of a ray: fully in its colour, and drawn all round.
          if (!opaque(window.before, 640, x, y) || !around(1).every(([dx, dy]) => drawn(window.before, 640, x + dx, y + dy)))
            continue;
          ++rays;
          // Within two pixels of twice as far: the pen stays 5 pixels wide.
          if (around(2).some(([dx, dy]) => drawn(now, 1280, 2 * x + dx, 2 * y + dy))) ++followed;
        }
      return { rays, followed, size: [canvas.width, canvas.height], ratio: devicePixelRatio };
    });
    assert.deepEqual([result.size, result.ratio], [[1280, 800], 2]);
    assert.ok(result.rays > 2000, `${result.rays} pixels in the middle of rays before`);
    assert.ok(result.followed >= 0.98 * result.rays, `${result.followed} of ${result.rays} followed to twice as far`);
    await assertTicking(page);
    assert.deepEqual(page.errors, []);
  },

  // A window made smaller and larger again keeps its rays: every pixel
  // drawn before is still drawn after, also beyond the smaller size.
  async resize(browser) {
    const page = await browser.open({ width: 800, height: 600 });
    await sleep(1000);
    await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      window.before = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    });
    await page.setViewport({ width: 400, height: 300 });
    await frames(page);
    await page.setViewport({ width: 900, height: 700 });
    await frames(page);
    const result = await page.evaluate(() => {
      const canvas = document.getElementById('canvas');
      const now = canvas.getContext('2d').getImageData(0, 0, 800, 600).data;
      let lost = 0, outside = 0;
      for (let i = 0; i < now.length; i += 4) {
        const drawn = (data) => data[i] !== 240 || data[i + 1] !== 240 || data[i + 2] !== 240;
        if (!drawn(window.before)) continue;
        const x = (i / 4) % 800, y = Math.floor(i / 4 / 800);
        if (x >= 400 || y >= 300) ++outside;
        if (!drawn(now)) ++lost;
      }
      return { lost, outside, size: [canvas.width, canvas.height] };
    });
    assert.deepEqual(result.size, [900, 700]);
    assert.ok(result.outside > 10000, `${result.outside} pixels drawn beyond the smaller size`);
    assert.equal(result.lost, 0);
    await assertTicking(page);
  },
};

// The browser's own features: the DevTools protocol's window state and
// page lifecycle.
const chromiumOnly = new Set(['hidden']);
const wanted = names.length ? names : Object.keys(cases).filter((name) => kind === 'chromium' || !chromiumOnly.has(name));
const unknown = wanted.filter((name) => !(name in cases));
if (!(kind in { chromium: 1, firefox: 1 }) || unknown.length) {
  console.error(`usage: node page_test.mjs PAGE_FOLDER chromium|firefox [CASE...], CASE one of: ${Object.keys(cases).join(' ')}`);
  process.exit(2);
}
const browser = await startBrowser(folder, { kind, routes });
try {
  for (const name of wanted) {
    try {
      await cases[name](browser);
      console.log(`${kind} ${name}: passed`);
    } catch (error) {
      console.error(`${kind} ${name}: ${error.stack || error}`);
      process.exitCode = 1;
    } finally {
      await browser.closeAll();
    }
  }
} finally {
  await browser.close();
}
