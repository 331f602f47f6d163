// The page in headless Chromium, one case a run:
//   node page_test.mjs PAGE_FOLDER CASE
// Exits 0 when the case holds, 1 with what failed, 77 (a skip) when there is
// no browser or no puppeteer-core to drive it.
import assert from 'node:assert/strict';

const [folder, name] = process.argv.slice(2);
let browserModule;
try {
  browserModule = await import('./browser.mjs');
  browserModule.chromiumPath();
} catch (error) {
  console.log(`Skipped: ${error.message} (scripts/install-deps --test installs Chromium and puppeteer-core)`);
  process.exit(77);
}
const { startBrowser, sleep, frames, ticksNow, setMinimised, canvasCounts } = browserModule;

// The first phase's colours: light green, magenta and black.
const kFirstPhase = { green: [0, 255, 0], magenta: [128, 0, 128], black: [0, 0, 0] };
// A colour of the later phases that no blend of the first phase's makes
// (their grey and green are also black's edges on the background and on
// light green).
const kLaterPhases = { red: [128, 0, 0] };

// The ticks the page counted against its clock: 100 a second. A tick is on
// screen at most two frames after it fell due, hence the allowance.
// Ticks go out with a picture every 40 ms, turned by the next animation
// frame: at either count up to five may be due and waiting for it.
function assertEveryTick(before, after, lost = 0) {
  const due = (after.at - before.at) / 10 - lost;
  const counted = after.ticks - before.ticks;
  assert.ok(Math.abs(counted - due) <= 6, `${counted} ticks counted in ${(after.at - before.at).toFixed(0)} ms, ` +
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
  // The page loads and draws, and the console says nothing wrong.
  async loads(browser) {
    const page = await browser.open();
    await sleep(1000);
    assert.equal(await page.title(), 'Form1');
    assert.ok((await ticksNow(page)).ticks > 50);
    assert.deepEqual(page.errors, []);
  },

  // One canvas pixel for each device pixel, and the resolution with it.
  async 'device-pixels'(browser) {
    for (const ratio of [1, 2]) {
      const page = await browser.open({ width: 640, height: 400, ratio });
      await sleep(300);
      const size = await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        return [canvas.width, canvas.height, devicePixelRatio];
      });
      assert.deepEqual(size, [640 * ratio, 400 * ratio, ratio]);
      // The fan of rays reaches the far corner of the canvas: the picture
      // is shown at every device pixel, not at CSS pixels in a corner.
      const quarter = { x: 320 * ratio, y: 200 * ratio, w: 320 * ratio, h: 200 * ratio };
      const counts = await canvasCounts(page, {}, quarter);
      assert.ok(counts.drawn > 100, `${counts.drawn} pixels drawn in the far quarter at ratio ${ratio}`);
      assert.deepEqual(page.errors, []);
      await page.close();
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

  // 100 ticks a second, counted by the page over two seconds.
  async ticks(browser) {
    const page = await browser.open();
    await sleep(300);
    await assertTicking(page, 2000);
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
    await sleep(2300);
    assert.equal(await cursor(window), 'none');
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

if (!(name in cases)) {
  console.error(`usage: node page_test.mjs PAGE_FOLDER CASE, CASE one of: ${Object.keys(cases).join(' ')}`);
  process.exit(2);
}
const browser = await startBrowser(folder);
try {
  await cases[name](browser);
  console.log(`${name}: passed`);
} catch (error) {
  console.error(`${name}: ${error.stack || error}`);
  process.exitCode = 1;
} finally {
  await browser.close();
}
