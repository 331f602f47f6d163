// Fetches and starts rays.wasm for rays.js (emscripten's instantiateWasm
// hook), so that a failure to start can be told in the page's words: what
// failed, and what to do about it. The browser's own errors only reach its
// console, which a person who opened the page does not read.
'use strict';

// A failure to start: `message` says what failed, `help` what to do (a
// sentence).
class StartFailure extends Error {
  constructor(message, help) {
    super(message);
    this.help = help;
  }
}

const kServeFolder = 'Serve the folder over HTTP (make web-run does) and open its http:// address.';
const kWholeFolder = 'Serve the whole folder that make web builds, with rays.wasm beside index.html.';

// Whether the page may compile WebAssembly at all: the smallest module there
// is fails only where the page's policy (or the browser) forbids it.
function wasmAllowed() {
  try {
    new WebAssembly.Module(new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]));
    return true;
  } catch {
    return false;
  }
}

async function fetchWasm() {
  try {
    return await fetch('rays.wasm', { credentials: 'same-origin' });
  } catch (error) {
    // Both are refused as a network error, like a server that is down.
    if (location.protocol === 'file:')
      throw new StartFailure('a page opened from a file may not load rays.wasm', kServeFolder);
    if (self.origin === 'null')
      throw new StartFailure('the page is in a sandboxed frame, which may not load rays.wasm from its server',
                             "The frame's sandbox must allow-same-origin as well as allow-scripts.");
    throw new StartFailure(`rays.wasm could not be fetched (${error.message})`,
                           'Check that the server is up, and reload the page.');
  }
}

// Resolves to emscripten's { instance, module } for `imports`, or rejects
// with a StartFailure.
async function loadRays(imports) {
  if (typeof WebAssembly !== 'object')
    throw new StartFailure('this browser runs no WebAssembly', 'Open the page in a browser that does.');
  if (!wasmAllowed())
    throw new StartFailure("the page's Content-Security-Policy does not allow WebAssembly",
                           "The page's policy must allow WebAssembly: add 'wasm-unsafe-eval' to its script-src.");
  const response = await fetchWasm();
  if (!response.ok)
    throw new StartFailure(`the server answered ${response.status} ${response.statusText} for rays.wasm`.trim(),
                           kWholeFolder);
  const bytes = await response.arrayBuffer();
  const magic = [...new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength))];
  if (magic.join() !== '0,97,115,109') {
    const type = (response.headers.get('Content-Type') || '').split(';')[0];
    const sent = type === 'text/html' ? 'a web page' : `${type || 'a file of no type'}`;
    throw new StartFailure(`the server sent ${sent} for rays.wasm, not WebAssembly`, kWholeFolder);
  }
  try {
    return await WebAssembly.instantiate(bytes, imports);
  } catch (error) {
    if (error instanceof WebAssembly.LinkError)
      throw new StartFailure('rays.js and rays.wasm come from different builds', 'Copy both from one build of make web.');
    if (error instanceof WebAssembly.CompileError)
      throw new StartFailure(`rays.wasm is damaged or cut short: its ${bytes.byteLength} bytes are not a whole module`,
                             'Build it again with make web, and copy the whole file.');
    throw new StartFailure(`the browser could not start rays.wasm (${error.message})`,
                           'Close other tabs to free memory, and reload the page.');
  }
}
