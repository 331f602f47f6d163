// The page around the program: it reads the mode from the URL, starts the
// program on the canvas, and does what belongs to the page rather than to
// the window: full screen, the cursor, the browser's menu, the start held
// for a person who asked for reduced motion, and the ended state.
//
//   index.html              the window, with a full-screen button (or F)
//   index.html?background   a wallpaper: presses never end it, the cursor
//                           stays, nothing is shown over the rays (also
//                           ?background=1 or =true; =0 and =false are the
//                           window)
'use strict';

(() => {
  const backgroundValue = new URLSearchParams(location.search).get('background');
  const background = backgroundValue !== null && ['', '1', 'true'].includes(backgroundValue);
  // Motion that the system was asked to reduce starts only when asked to.
  const still = matchMedia('(prefers-reduced-motion: reduce)').matches;
  const body = document.body;
  const canvas = document.getElementById('canvas');
  const fullScreenButton = document.getElementById('fullscreen');
  const startButton = document.getElementById('start');
  body.classList.toggle('background', background);

  // The right button ends the program: the browser's menu must not open,
  // on the canvas nor on the message that replaces it at the same press.
  document.addEventListener('contextmenu', (event) => event.preventDefault());

  // What the tests and the benchmark read: `state` is 'loading', 'running',
  // 'ended' or 'failed'; `ended` whether the program ended; `error` its
  // run-time error or what kept it from starting; `handOvers` how often the
  // program went on in a new instance of itself.
  const page = { state: 'loading', ended: false, error: '', module: null, handOvers: 0 };
  window.rays = page;

  function say(text, help, restart) {
    document.getElementById('message-text').textContent = text;
    document.getElementById('message-help').textContent = help;
    const button = document.getElementById('restart');
    button.hidden = !restart;
    if (restart) button.textContent = restart;
    document.getElementById('message').hidden = false;
  }
  document.getElementById('restart').addEventListener('click', () => location.reload());

  // The program ended (a right-click) or failed: the canvas goes, as the
  // window would, and the page says so and how to start it again.
  function ended(error) {
    page.state = 'ended';
    page.ended = true;
    page.error = error || '';
    say(error ? `rays ended with a run-time error: ${error}` : 'rays has ended.',
        'Reload the page to start it again.', 'Start again');
    body.classList.add('ended');
    startButton.hidden = fullScreenButton.hidden = true;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }

  // It could not start: what failed, and what to do.
  function failed(failure) {
    page.state = 'failed';
    page.error = failure.message;
    say(`rays could not start: ${failure.message}.`, failure.help, 'Try again');
    body.classList.add('ended');
    fullScreenButton.hidden = true;
  }

  // Full screen for a person watching: the button, or the F key.
  function toggleFullScreen() {
    if (page.ended) return;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  if (!background) {
    // Without the script it could do nothing, so the page shows it only now.
    fullScreenButton.hidden = false;
    fullScreenButton.addEventListener('click', toggleFullScreen);
    // Its own presses are not the program's: a right-click on it does not
    // end the program.
    fullScreenButton.addEventListener('mousedown', (event) => event.stopPropagation());
    addEventListener('keydown', (event) => {
      if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.altKey && !event.metaKey)
        toggleFullScreen();
    });
    // The cursor and the button hide when the pointer has rested for two
    // seconds, as a screen saver's would; a move or a tap brings them back.
    let resting = 0;
    const moved = () => {
      body.classList.remove('idle');
      clearTimeout(resting);
      resting = setTimeout(() => body.classList.add('idle'), 2000);
    };
    addEventListener('pointermove', moved);
    addEventListener('pointerdown', moved);
    moved();
  }

  if (typeof createRays !== 'function' || typeof loadRays !== 'function') {
    failed({ message: 'its script did not load', help: 'Serve the whole folder that make web builds, over HTTP.' });
    page.ready = Promise.resolve(false);
    return;
  }
  // A slow connection: the page says that it is loading, after a second.
  const loading = setTimeout(() => { if (page.state === 'loading') say('Loading rays\u2026', '', ''); }, 1000);
  const settle = () => {
    clearTimeout(loading);
    if (page.state === 'loading') document.getElementById('message').hidden = true;
  };
  let compiled = null; // rays.wasm as compiled at the first start, for the instances after it
  let unstarted = still; // held on its first picture until the person starts it
  let ticksBefore = 0; // the count while one instance hands over to the next

  // Starts an instance of the program: the first, or one that goes on from
  // the state the one before handed over (`carried`). Resolves to its
  // module, or to null when it could not start.
  const start = (carried) => new Promise((resolve) => {
    createRays({
      canvas, background, still: unstarted, ended, handOver, carried,
      instantiateWasm(imports, receive) {
        const made = compiled
          ? WebAssembly.instantiate(compiled, imports).then((instance) => ({ instance, module: compiled }))
          : loadRays(imports);
        made.then(({ instance, module }) => {
          compiled = module;
          receive(instance, module);
        }, (failure) => {
          settle();
          failed(failure.help ? failure : { message: String(failure.message || failure), help: 'Reload the page.' });
          resolve(null);
        });
        return {};
      },
    }).then((module) => {
      settle();
      if (page.state === 'loading') page.state = 'running';
      page.module = module;
      resolve(module);
    }, (error) => {
      settle();
      failed({ message: String(error && error.message || error), help: 'Reload the page.' });
      resolve(null);
    });
  });

  // WebAssembly's memory never shrinks: the program asks for a new
  // instance of itself to give back what a large size made it take. The
  // old one stops and hands its state over; with nothing left that holds
  // it, its memory goes at the browser's next collection.
  function handOver() {
    const old = page.module;
    if (!old || page.ended) return;
    ticksBefore = old._rays_ticks();
    const at = old._rays_hand_over();
    const carried = old.HEAPU8.slice(at, at + old._rays_handed_over_size());
    page.module = null;
    page.handOvers += 1;
    start(carried);
  }

  // Settles once the program runs or could not start: to whether it runs.
  // (Not to its module, which a hand-over replaces.)
  page.ready = start(null).then((module) => {
    if (module && still && !page.ended) {
      startButton.hidden = false;
      startButton.addEventListener('click', () => {
        startButton.hidden = true;
        unstarted = false;
        page.module.start();
      }, { once: true });
    }
    return module !== null;
  });
  // Counted by the page itself: the ticks the form has run.
  page.ticks = () => (page.module ? page.module._rays_ticks() : ticksBefore);
})();
