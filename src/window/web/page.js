// The page around the program: it reads the mode from the URL, starts the
// program on the canvas, and does what belongs to the page rather than to
// the window: full screen, the cursor, the browser's menu, the ended state.
//
//   index.html              the window, with a full-screen button (or F)
//   index.html?background   a wallpaper: presses never end it, the cursor
//                           stays, nothing is shown over the rays
'use strict';

(() => {
  const background = new URLSearchParams(location.search).has('background');
  const body = document.body;
  const canvas = document.getElementById('canvas');
  body.classList.toggle('background', background);

  // The right button ends the program: the browser's menu must not open,
  // on the canvas nor on the message that replaces it at the same press.
  document.addEventListener('contextmenu', (event) => event.preventDefault());

  // What the tests and the benchmark read; `ended` says whether it ended.
  const page = { ended: false, error: '', module: null };
  window.rays = page;

  // The program ended (a right-click) or failed: the canvas goes, as the
  // window would, and the page says so and how to start it again.
  function ended(error) {
    page.ended = true;
    page.error = error || '';
    document.getElementById('message-text').textContent =
      error ? `rays ended with a run-time error: ${error}` : 'rays has ended.';
    document.getElementById('message').hidden = false;
    body.classList.add('ended');
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  }
  document.getElementById('restart').addEventListener('click', () => location.reload());

  // Full screen for a person watching: the button, or the F key.
  function toggleFullScreen() {
    if (page.ended) return;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  if (!background) {
    document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);
    addEventListener('keydown', (event) => {
      if ((event.key === 'f' || event.key === 'F') && !event.ctrlKey && !event.altKey && !event.metaKey)
        toggleFullScreen();
    });
    // The cursor and the button hide when the pointer has rested for two
    // seconds, as a screen saver's would; a move brings them back.
    let resting = 0;
    const moved = () => {
      body.classList.remove('idle');
      clearTimeout(resting);
      resting = setTimeout(() => body.classList.add('idle'), 2000);
    };
    addEventListener('pointermove', moved);
    moved();
  }

  page.ready = createRays({ canvas, background, ended }).then((module) => {
    page.module = module;
    return module;
  });
  // Counted by the page itself: the ticks the form has run.
  page.ticks = () => (page.module ? page.module._rays_ticks() : 0);
})();
