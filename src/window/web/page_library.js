// What the web platform asks of the page beyond emscripten's html5.h: the
// picture's rectangles copied to the canvas, the screen's size, the page's
// freeze, the page's mode, and the end. Linked into the
// program's script with --js-library; `Module` holds what page.js passed to
// createRays().
mergeInto(LibraryManager.library, {
  $raysPage: {
    context: null, // the canvas's 2D context, opaque
    image: null,   // an ImageData over the picture's memory in the wasm heap
    lost: false,   // the canvas came back blank: all of it must be copied
  },

  // Calls `frozen(self)` when the browser freezes the page (the page
  // lifecycle's freeze: a background tab it stops, a phone's tab put away).
  rays_page_watch__deps: ['$raysPage'],
  rays_page_watch: function(frozen, self) {
    document.addEventListener('freeze', function() { {{{ makeDynCall('vi', 'frozen') }}}(self); });
    // A 2D canvas the browser took back while the tab was hidden comes back
    // blank: the next frame copies the whole picture.
    Module['canvas'].addEventListener('contextrestored', function() { raysPage.lost = true; });
  },

  // 1 in the background mode (index.html?background): presses never end it.
  rays_page_background: function() { return Module['background'] ? 1 : 0; },

  // The screen in device pixels, the most the picture ever needs to hold.
  rays_page_screen_width: function() { return Math.round(screen.width * devicePixelRatio); },
  rays_page_screen_height: function() { return Math.round(screen.height * devicePixelRatio); },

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
