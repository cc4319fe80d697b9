// vgaspin's page: runs the program in a canvas at the VGA's own pace, or headless for tests.
//
// window.vgaspin.run(options) makes one run of the program (createVgaspin, from vgaspin.js)
// and resolves, when the program has ended, to what it left: the exit status, standard output
// and error, the trace (JSON Lines) and the captured pictures. The page runs the demonstration
// on load; with ?keys=...&capture=1 (or ?headless=1) it makes a headless run instead and
// shows what it captured.
'use strict';

(function () {
  const kDemoFiles = ['object.res', 'intro.res', 'exit.res'];
  // A wake-up later than this after the one before was a stall: the model's clock does not
  // make it up.
  const kLongestStepMs = 250;
  const kLongestSleepMs = 200;  // a wait further off sleeps in steps, each within that bound
  const kEarlyMs = 1;           // a timer this close to the wait's time has met it

  // DOS's codes for the keys that are not plain characters: 0, then the scan code.
  const kExtendedKeys = {
    ArrowUp: [0x48, 0x8D], ArrowDown: [0x50, 0x91], ArrowLeft: [0x4B, 0x73], ArrowRight: [0x4D, 0x74],
    Home: [0x47, 0x77], End: [0x4F, 0x75], PageUp: [0x49, 0x84], PageDown: [0x51, 0x76],
    Insert: [0x52, 0x92], Delete: [0x53, 0x93],
  };
  // Scan codes of the letters a..z, for Alt with a letter.
  const kLetterScanCodes = [0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                            0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C];

  // The codes DOS gives for a key press, as the desktop window gives them: null for the page's
  // own keys (fullscreen), [] for keys that give nothing. Printable characters come as typed
  // on the user's layout (the key's character), Ctrl with a letter 1 to 26, Alt with a letter
  // and the function and movement keys 0 and the scan code. With Num Lock off the keypad's
  // keys report themselves as the movement keys.
  function DosCodes(event) {
    const key = event.key;
    const ctrl = event.ctrlKey, alt = event.altKey, shift = event.shiftKey;
    if ((key === 'Enter' && alt) || key === 'F11') return null;
    if (key === 'Escape') return [27];
    if (key === 'Enter') return [ctrl ? 10 : 13];
    if (key === 'Backspace') return [ctrl ? 127 : 8];
    if (key === 'Tab') return shift ? [0, 0x0F] : [9];
    const f = /^F([1-9]|10)$/.exec(key);
    if (f) {
      const n = Number(f[1]) - 1;
      return [0, alt ? 0x68 + n : ctrl ? 0x5E + n : shift ? 0x54 + n : 0x3B + n];
    }
    if (kExtendedKeys[key]) {
      const code = kExtendedKeys[key][ctrl ? 1 : 0];
      return code ? [0, code] : [];
    }
    if (key.length !== 1) return [];
    const lower = key.toLowerCase();
    if (lower >= 'a' && lower <= 'z' && ctrl !== alt) {  // not AltGr, which is both
      const letter = lower.charCodeAt(0) - 97;
      return ctrl ? [letter + 1] : [0, kLetterScanCodes[letter]];
    }
    if (ctrl !== alt) return [];
    const c = key.charCodeAt(0);
    return c >= 0x20 && c < 0x7F ? [c] : [];  // the character set's common part only
  }

  // fetch() takes no file: URLs; XMLHttpRequest does, where the browser lets a page read the
  // files beside it (Chromium with --allow-file-access-from-files).
  function ReadLocalFile(url) {
    return new Promise((resolve, reject) => {
      const request = new XMLHttpRequest();
      request.open('GET', url);
      request.responseType = 'arraybuffer';
      request.onload = () => request.response ? resolve(new Uint8Array(request.response))
                                              : reject(new Error(url + ': not readable'));
      request.onerror = () => reject(new Error(url + ': not readable from a file:// page'));
      request.send();
    });
  }

  async function FetchFile(url) {
    if (window.location.protocol === 'file:') return ReadLocalFile(url);
    const response = await fetch(url);
    if (!response.ok) throw new Error(url + ': ' + response.status + ' ' + response.statusText);
    return new Uint8Array(await response.arrayBuffer());
  }

  // A page saved as one file carries the program and the data files inside it (show.js makes
  // it): window.vgaspinEmbedded = {wasm, files: {name: ...}}, each gzipped, then base64.
  async function Unpack(text) {
    const gzipped = new Blob([Uint8Array.from(atob(text), c => c.charCodeAt(0))]);
    const stream = gzipped.stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  let embeddedPromise = null;
  function Embedded() {
    const embedded = window.vgaspinEmbedded;
    if (!embedded) return Promise.resolve(null);
    if (!embeddedPromise) {
      embeddedPromise = (async () => {
        const files = {};
        for (const [name, text] of Object.entries(embedded.files)) files[name] = await Unpack(text);
        return {wasm: await Unpack(embedded.wasm), files};
      })();
    }
    return embeddedPromise;
  }

  // The data files of a run: given ones as they are, the others fetched from beside the page.
  async function Files(given) {
    const embedded = await Embedded();
    const files = Object.assign({}, embedded ? embedded.files : {}, given || {});
    await Promise.all(kDemoFiles.filter(name => !(name in files)).map(async name => {
      files[name] = await FetchFile(name);
    }));
    return files;
  }

  // The canvas keeps the monitor's 4:3 in the largest area its box gives. Sharp where each
  // picture pixel is a whole number of device pixels both ways, smooth elsewhere.
  function LayOut(view) {
    const box = view.box.getBoundingClientRect();
    let width = box.width, height = box.width * 3 / 4;
    if (height > box.height) {
      height = box.height;
      width = height * 4 / 3;
    }
    const ratio = window.devicePixelRatio || 1;
    width = Math.max(1, Math.floor(width * ratio)) / ratio;
    height = Math.max(1, Math.floor(height * ratio)) / ratio;
    view.canvas.style.width = width + 'px';
    view.canvas.style.height = height + 'px';
    const sx = width * ratio / view.canvas.width, sy = height * ratio / view.canvas.height;
    const whole = Number.isInteger(sx) && Number.isInteger(sy);
    view.canvas.style.imageRendering = whole ? 'pixelated' : 'auto';
  }

  function ToggleFullscreen(view) {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (view.box.requestFullscreen) {
      view.box.requestFullscreen().catch(() => {});
    }
  }

  // One run of the program. options:
  //   display: 'web' (default, needs view) or 'headless'
  //   view: {box, canvas, text}: where a web run shows (box holds the canvas and the text)
  //   keys: VGASPIN_KEYS; capture: keep every captured picture; trace: keep the trace;
  //   timing: note the times of every picture drawn (draws)
  //   files: {name: Uint8Array} in place of the demo files beside the page
  //   env: further VGASPIN_* settings
  //   signal: an AbortSignal that stops the run where it is (the result's status is then null)
  //   onPicture(picture): each captured picture as it comes, {retrace, tNs, width, rows,
  //     pixels, dac} (views valid during the call only); needs capture
  // Resolves to {status, stdout, stderr, trace, pictures, firstFrameMs, draws, captureEndNs}:
  // captureEndNs is the model's time when the capture ended (a captured run's end); draws has for
  // each picture drawn the page's time (performance.now()) and the model's (both in ms).
  async function Run(options) {
    options = options || {};
    const display = options.display || 'web';
    const files = await Files(options.files);
    const view = display === 'web' ? options.view : null;
    const result = {status: null, stdout: '', stderr: '', trace: null, pictures: [], firstFrameMs: null, draws: []};
    let finish;
    const ended = new Promise(resolve => { finish = resolve; });
    let module = null;
    // The model's clock is the page's own time, granted as it passes: none while the page is
    // hidden, and no more than kLongestStepMs at once after a stall. Between two pictures the
    // script sleeps: the program's wait is one timer to the time it is due, and the program
    // then runs through to its next wait (the frame, the retrace that shows it, the drawing),
    // so the script runs once a picture and not at every animation frame or retrace.
    const page = {
      canvas: view ? view.canvas : null,
      grantedNs: 0,
      keys: [],
      waitNs: 0,
      wakeUp: null,    // the program's, while it waits
      lastMs: null,    // the page's time granted up to; null while hidden
      hidden: false,   // document.hidden, as the last visibility change left it
      timer: 0,
      running: false,
      image: null,     // an ImageData over the program's picture in its memory
      context: null,
      open() {
        this.running = true;
        this.hidden = document.hidden;
        this.lastMs = this.hidden ? null : performance.now();
      },
      close() {
        this.running = false;
        this.stop();
      },
      stop() {
        this.wakeUp = null;
        if (this.timer) clearTimeout(this.timer);
        this.timer = 0;
      },
      // The model time granted up to now.
      granted() {
        const now = performance.now();
        if (this.lastMs !== null && !this.hidden) this.grantedNs += Math.min(now - this.lastMs, kLongestStepMs) * 1e6;
        this.lastMs = this.hidden ? null : now;
        return this.grantedNs;
      },
      // The program waits for waitNs (PageWaitUntil sets it): suspend(wakeUp), made once.
      suspend: null,
      waitFor(wakeUp) {
        this.wakeUp = wakeUp;
        this.sleep();
      },
      // One timer to the wait's time (none while hidden: the page's return sets it again).
      sleep() {
        if (this.timer) clearTimeout(this.timer);
        this.timer = 0;
        if (!this.running || !this.wakeUp || this.lastMs === null) return;
        const aheadMs = (this.waitNs - this.grantedNs) / 1e6;
        this.timer = setTimeout(this.onTimer, Math.max(0, Math.ceil(Math.min(aheadMs, kLongestSleepMs))));
      },
      onTimer: null,  // wake() bound to the page, made once
      wake() {
        this.timer = 0;
        if (!this.running || !this.wakeUp) return;
        if (this.granted() + kEarlyMs * 1e6 < this.waitNs) {
          this.sleep();
          return;
        }
        const wakeUp = this.wakeUp;
        this.wakeUp = null;
        try {
          wakeUp();
        } catch (e) {
          if (!(e && e.name === 'ExitStatus')) throw e;  // the program ended on its way
        }
      },
      // Only the rectangle that changed goes into the canvas (around the spinning object),
      // straight from the program's memory: heap is its bytes, at where the RGBA picture is.
      draw(heap, at, width, rows, left, top, right, bottom, tNs) {
        const canvas = view.canvas;
        const image = this.image;
        if (!image || image.data.buffer !== heap.buffer || image.data.byteOffset !== at ||
            image.width !== width || image.height !== rows) {
          // The first picture, a new size, or the program's memory grown (which moves it).
          this.image = new ImageData(new Uint8ClampedArray(heap.buffer, at, width * rows * 4), width, rows);
          if (!image || image.width !== width || image.height !== rows) left = 0, top = 0, right = width, bottom = rows;
        }
        if (canvas.width !== width || canvas.height !== rows || !this.context) {
          canvas.width = width;
          canvas.height = rows;
          this.context = canvas.getContext('2d');
          LayOut(view);
          left = 0, top = 0, right = width, bottom = rows;
        }
        this.context.putImageData(this.image, 0, 0, left, top, right - left, bottom - top);
        if (window.vgaspinLook) window.vgaspinLook.draw(view, this.image.data, width, rows);  // look.js: ?look=crt
        if (view.text.hidden === false) {
          view.text.hidden = true;
          canvas.hidden = false;
        }
        const now = performance.now();
        if (result.firstFrameMs === null) window.vgaspinFirstFrameMs = result.firstFrameMs = now;
        if (options.timing) result.draws.push([now, tNs / 1e6]);
      },
      textMode() {
        if (window.vgaspinLook) window.vgaspinLook.hide(view);
        view.canvas.hidden = true;
        view.text.hidden = false;
      },
      captureEnd(tNs) {
        result.captureEndNs = tNs;
      },
      picture(retrace, pixels, width, rows, dac, tNs) {
        if (options.onPicture) options.onPicture({retrace, tNs, width, rows, pixels, dac});
        else if (options.capture) result.pictures.push({retrace, width, rows, pixels: pixels.slice(), dac: dac.slice()});
      },
    };
    function Print(text, isError) {
      if (isError) {
        result.stderr += text + '\n';
      } else {
        result.stdout += text + '\n';
      }
      if (view) view.text.textContent += text + '\n';
    }
    page.onTimer = () => page.wake();
    page.suspend = wakeUp => page.waitFor(wakeUp);
    // A hidden page's time is not granted; the wait sleeps again from its return.
    const visibilityHandler = () => {
      page.hidden = document.hidden;
      page.granted();
      page.sleep();
    };
    document.addEventListener('visibilitychange', visibilityHandler);
    let keyHandler = null;
    if (view) {
      view.text.textContent = '';
      view.text.hidden = true;
      view.canvas.hidden = false;
      keyHandler = event => {
        const codes = DosCodes(event);
        if (codes === null) {
          if (!event.repeat) ToggleFullscreen(view);
        } else if (codes.length) {
          page.keys.push(...codes);
        } else {
          return;  // the browser's own
        }
        event.preventDefault();
      };
      document.addEventListener('keydown', keyHandler);
    }
    const env = Object.assign({VGASPIN_DISPLAY: display}, options.env || {});
    if (options.keys) env.VGASPIN_KEYS = options.keys;
    if (options.trace) env.VGASPIN_TRACE = '/trace.jsonl';
    if (options.capture) env.VGASPIN_CAPTURE = '/capture';
    function Ended(status) {
      if (result.status !== null || !finish) return;
      page.running = false;
      page.stop();
      document.removeEventListener('visibilitychange', visibilityHandler);
      if (keyHandler) document.removeEventListener('keydown', keyHandler);
      result.status = status;
      if (options.trace && module) {
        try {
          result.trace = module.FS.readFile('/trace.jsonl', {encoding: 'utf8'});
        } catch (e) {
          result.trace = null;
        }
      }
      finish(result);
      finish = null;
    }
    if (options.signal) {
      // The program stays suspended in its wait: with no timer it never wakes again.
      options.signal.addEventListener('abort', () => {
        page.stop();
        Ended(null);
      }, {once: true});
    }
    const embedded = await Embedded();
    const moduleArgs = {
      wasmBinary: embedded ? embedded.wasm : undefined,
      vgaspinPage: page,
      print: text => Print(text, false),
      printErr: text => Print(text, true),
      preRun: [m => {
        module = m;
        for (const [name, data] of Object.entries(files)) m.FS.writeFile('/' + name, data);
        Object.assign(m.ENV, env);
      }],
      onExit: status => Ended(status),
      onAbort: what => {
        Print('vgaspin: ' + what, true);
        Ended(-1);
      },
    };
    createVgaspin(moduleArgs).catch(e => {
      Print('vgaspin: ' + e, true);
      Ended(-1);
    });
    return ended;
  }

  // ?keys=5000:Esc&capture=1&trace=1 (or ?headless=1): a headless run, its pictures shown as
  // a strip and the trace as text; window.vgaspinResult has them for tests.
  async function RunHeadlessFromQuery(query, status) {
    status.textContent = 'Running headless…';
    document.getElementById('screen').hidden = true;
    document.getElementById('fullscreen').hidden = true;
    const result = await Run({
      display: 'headless',
      keys: query.get('keys') || '',
      capture: query.get('capture') === '1',
      trace: query.get('trace') !== '0',
    });
    window.vgaspinResult = result;
    status.textContent = 'Headless run ended with status ' + result.status + ': ' + result.pictures.length +
                         ' pictures captured. ' + result.stderr;
    const strip = document.getElementById('pictures');
    for (const picture of result.pictures.slice(0, 200)) {
      const canvas = document.createElement('canvas');
      canvas.width = picture.width;
      canvas.height = picture.rows;
      canvas.title = 'retrace ' + picture.retrace;
      const context = canvas.getContext('2d');
      const image = context.createImageData(picture.width, picture.rows);
      for (let i = 0; i < picture.pixels.length; ++i) {
        const c = picture.pixels[i] * 3;
        for (let k = 0; k < 3; ++k) {
          const v = picture.dac[c + k];
          image.data[i * 4 + k] = (v << 2) | (v >> 4);
        }
        image.data[i * 4 + 3] = 255;
      }
      context.putImageData(image, 0, 0);
      strip.appendChild(canvas);
    }
    document.getElementById('trace').textContent = result.trace || '';
  }

  async function Start() {
    const query = new URLSearchParams(window.location.search);
    const status = document.getElementById('status');
    const view = {
      box: document.getElementById('screen'),
      canvas: document.getElementById('canvas'),
      text: document.getElementById('text'),
    };
    document.getElementById('fullscreen').addEventListener('click', () => ToggleFullscreen(view));
    window.addEventListener('resize', () => LayOut(view));
    document.addEventListener('fullscreenchange', () => LayOut(view));
    LayOut(view);
    if (query.get('run') === '0') return;  // a test's page: it calls window.vgaspin.run itself
    try {
      if (query.has('keys') || query.get('headless') === '1' || query.get('capture') === '1') {
        await RunHeadlessFromQuery(query, status);
        return;
      }
      const again = document.getElementById('again');
      // window.vgaspin.restart(files, options) stops the show and starts it again with the
      // files (show.js: the user's own) and further run options (a recording's capture).
      let show = {files: undefined, options: {}}, stop = null, restarted = null;
      window.vgaspin.restart = (files, options) => {
        show = {files, options: options || {}};
        if (stop) stop.abort();
        if (restarted) restarted();
      };
      for (;;) {
        status.textContent = 'Escape ends the demonstration; Alt+Enter or F11: fullscreen.';
        again.hidden = true;
        view.canvas.focus({preventScroll: true});
        // A restart's options are for its one run; its files stay.
        const current = show;
        show = {files: current.files, options: {}};
        stop = new AbortController();
        const result = await Run({view, trace: query.get('trace') === '1', files: current.files, signal: stop.signal,
                                  ...current.options});
        stop = null;
        if (current.options.onEnd) current.options.onEnd(result);
        if (result.status === null) continue;  // restarted
        window.vgaspinResult = result;
        status.textContent = 'The demonstration ended (exit status ' + result.status + ').';
        again.hidden = false;
        await new Promise(resolve => {
          restarted = resolve;
          again.addEventListener('click', resolve, {once: true});
        });
        restarted = null;
      }
    } catch (e) {
      status.textContent = window.location.protocol === 'file:'
          ? 'This browser does not let a page opened from a file read the files beside it: ' +
            'serve the folder (make web-serve, or any web server) and open it from there.'
          : 'vgaspin could not start: ' + e.message;
    }
  }

  window.vgaspin = {run: Run, dosCodes: DosCodes, files: Files};
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', Start);
  } else {
    Start();
  }
})();
