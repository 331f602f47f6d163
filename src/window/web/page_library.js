// What the web platform asks of the page beyond emscripten's html5.h: the
// picture's rectangles copied to the canvas, the canvas's size in device
// pixels and whether the browser holds it, the screen's size, the page's
// freeze, the presses the page tells itself (a held touch, the menu key),
// the start a person asked for, the page's mode, the hand-over to a new
// instance of the program, and the end. Linked into the program's script
// with --js-library; `Module` holds what page.js passed to createRays().
mergeInto(LibraryManager.library, {
  $raysPage: {
    context: null, // the canvas's 2D context, opaque
    image: null,   // an ImageData over the picture's memory in the wasm heap
    lost: false,   // the canvas came back blank: all of it must be copied
    box: null,     // [width, height] of the canvas's box in device pixels, where the browser says
    watching: null, // aborted when the platform stops: every listener of rays_page_watch goes
    observer: null, // the canvas's ResizeObserver
  },

  // Calls `frozen(self)` when the browser freezes the page (the page
  // lifecycle's freeze: a background tab it stops, a phone's tab put away),
  // `press(self, x, y)` for a right press the page tells itself (CSS pixels
  // in the canvas), `start(self)` when the person asks the animation to
  // start (Module.start), and `boxChanged(self)` when the canvas's box
  // changes in device pixels.
  rays_page_watch__deps: ['$raysPage'],
  rays_page_watch: function(self, frozen, press, start, boxChanged) {
    var canvas = Module['canvas'];
    raysPage.watching = new AbortController();
    var watch = { signal: raysPage.watching.signal };
    document.addEventListener('freeze', function() { {{{ makeDynCall('vi', 'frozen') }}}(self); }, watch);
    // A 2D canvas the browser took back while the tab was hidden comes back
    // blank: the next frame copies the whole picture.
    canvas.addEventListener('contextrestored', function() { raysPage.lost = true; }, watch);
    Module['start'] = function() { {{{ makeDynCall('vi', 'start') }}}(self); };
    var rightPress = function(x, y) { {{{ makeDynCall('vidd', 'press') }}}(self, x, y); };

    // The box in device pixels, as the browser lays it out: at a
    // fractional ratio the CSS size times the ratio, rounded, can be one
    // more than the pixels the box covers.
    var observer = raysPage.observer = new ResizeObserver(function(entries) {
      var size = entries[0].devicePixelContentBoxSize;
      raysPage.box = size ? [size[0].inlineSize, size[0].blockSize] : null;
      {{{ makeDynCall('vi', 'boxChanged') }}}(self);
    });
    try {
      observer.observe(canvas, { box: 'device-pixel-content-box' });
    } catch (e) {
      observer.observe(canvas); // a browser that does not know that box
    }

    // A touch held still for a second is the right button, as on the
    // desktops: the page tells it itself, as not every browser sends a
    // context menu for it (iOS Safari sends none).
    var held = null; // { id, x, y, timer } of the one touch down
    var letGo = function() {
      if (held) clearTimeout(held.timer);
      held = null;
    };
    raysPage.watching.signal.addEventListener('abort', letGo);
    canvas.addEventListener('pointerdown', function(event) {
      if (held) { letGo(); return; } // a second finger: a gesture, not a hold
      if (event.pointerType !== 'touch') return;
      held = { id: event.pointerId, x: event.offsetX, y: event.offsetY };
      held.timer = setTimeout(function() {
        var at = held;
        held = null;
        rightPress(at.x, at.y);
      }, 1000);
    }, watch);
    canvas.addEventListener('pointermove', function(event) {
      // A finger is never quite still: a few pixels still count as held.
      if (held && event.pointerId === held.id && Math.hypot(event.offsetX - held.x, event.offsetY - held.y) > 10) letGo();
    }, watch);
    canvas.addEventListener('pointerup', letGo, watch);
    canvas.addEventListener('pointercancel', letGo, watch);

    // The keyboard's menu key and Shift+F10 open a context menu where a
    // mouse's right button would: here they end it as that button does.
    addEventListener('keydown', function(event) {
      if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
        event.preventDefault();
        rightPress(0, 0);
      }
    }, watch);
  },

  // The platform stopped: none of the page's events reach it any more.
  rays_page_unwatch__deps: ['$raysPage'],
  rays_page_unwatch: function() {
    if (raysPage.watching) raysPage.watching.abort();
    if (raysPage.observer) raysPage.observer.disconnect();
    raysPage.watching = raysPage.observer = null;
  },

  // Asks the page to hand the program over to a new instance of itself,
  // once the callback that asks has returned (page.js: Module.handOver).
  rays_page_hand_over: function() {
    setTimeout(function() { if (Module['handOver']) Module['handOver'](); }, 0);
  },
  // What the instance before this one handed over (Module.carried): its
  // size in bytes, 0 when it is the first; and the bytes, copied to `to`.
  rays_page_carried_size: function() { return Module['carried'] ? Module['carried'].length : 0; },
  rays_page_carried_copy: function(to) { HEAPU8.set(Module['carried'], to); },

  // 1 in the background mode (index.html?background): presses never end it.
  rays_page_background: function() { return Module['background'] ? 1 : 0; },
  // 1 where the person asked for reduced motion: it waits to be started.
  rays_page_still: function() { return Module['still'] ? 1 : 0; },

  // The screen in device pixels, the most the picture ever needs to hold.
  rays_page_screen_width: function() { return Math.round(screen.width * devicePixelRatio); },
  rays_page_screen_height: function() { return Math.round(screen.height * devicePixelRatio); },

  // The canvas's box in device pixels as the browser last said, or 0 where
  // it has not.
  rays_page_box_width__deps: ['$raysPage'],
  rays_page_box_width: function() { return raysPage.box ? raysPage.box[0] : 0; },
  rays_page_box_height__deps: ['$raysPage'],
  rays_page_box_height: function() { return raysPage.box ? raysPage.box[1] : 0; },

  // Makes the canvas `width` x `height` pixels; 0 when the browser cannot
  // hold a canvas that large (past its largest side or area, or out of
  // memory), which it tells only by a canvas that stays blank and reads
  // back transparent. Every browser holds 4096 x 4096.
  rays_page_size_canvas__deps: ['$raysPage'],
  rays_page_size_canvas: function(width, height) {
    var canvas = Module['canvas'];
    // Set to the size it has, a canvas is still blanked: an instance that
    // takes over from another keeps its picture up until its first frame.
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    if (width <= 4096 && height <= 4096) return 1;
    if (!raysPage.context) raysPage.context = canvas.getContext('2d', { alpha: false });
    var context = raysPage.context;
    try {
      // A pixel drawn makes the browser allocate the canvas; the next
      // picture covers it.
      context.fillStyle = '#000';
      context.fillRect(width - 1, height - 1, 1, 1);
      return context.getImageData(width - 1, height - 1, 1, 1).data[3] === 255 ? 1 : 0;
    } catch (e) {
      return 0;
    }
  },

  // A line in the console, for what the page does differently from what
  // was asked and why.
  rays_page_note: function(text) { console.warn(UTF8ToString(text)); },

  // Copies `count` rectangles (x, y, width, height as int32 at `rects`) of
  // the picture to the canvas, at the same place. The picture is `width` x
  // `height` RGBA pixels, rows packed, at `pixels` in the heap.
  rays_page_present__deps: ['$raysPage'],
  rays_page_present: function(pixels, width, height, rects, count) {
    var page = raysPage;
    var canvas = Module['canvas'];
    if (!page.context) page.context = canvas.getContext('2d', { alpha: false });
    var image = page.image;
    // A view on the heap dies when the heap grows; the picture moves when it
    // is resized.
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pixels ||
        image.width !== width || image.height !== height) {
      image = page.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
                                         width, height);
    }
    if (page.lost) {
      page.lost = false;
      page.context.putImageData(image, 0, 0, 0, 0, canvas.width, canvas.height);
      return;
    }
    var at = rects >> 2;
    for (var i = 0; i < count; ++i, at += 4)
      page.context.putImageData(image, 0, 0, HEAP32[at], HEAP32[at + 1], HEAP32[at + 2], HEAP32[at + 3]);
  },

  // The program ended: `error` is the run-time error's text, or null when
  // it ended as asked (a right-click).
  rays_page_ended: function(error) {
    if (Module['ended']) Module['ended'](error ? UTF8ToString(error) : '');
  },
});
