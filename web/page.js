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

  // The canvas's drawing. Through WebGL (2 where the browser has it, else 1) the program's
  // indexed picture is a texture of one byte a pixel, of which only the rows that changed are
  // uploaded, and the DAC a 256 x 1 texture of RGBA words uploaded when it changed; a fragment
  // shader looks each pixel's colour up, one canvas pixel a picture pixel. Where there is no
  // WebGL (or it cannot draw exactly) the 2D canvas takes the RGBA picture the program
  // converted, as it does by default where the browser's WebGL is drawn in software (below).
  // Either way the canvas has the picture's size and CSS scales it.
  const kScreenVertex = 'attribute vec2 aCorner;\n' +
      'void main() { gl_Position = vec4(aCorner, 0.0, 1.0); }\n';
  const kScreenFragment = 'precision highp float;\n' +
      'uniform sampler2D uPicture;  // the indices, row 0 at the top\n' +
      'uniform sampler2D uColours;  // 256 x 1\n' +
      'uniform vec2 uSize;\n' +
      'void main() {\n' +
      '  float index = texture2D(uPicture, vec2(gl_FragCoord.x, uSize.y - gl_FragCoord.y) / uSize).r;\n' +
      '  gl_FragColor = texture2D(uColours, vec2((index * 255.0 + 0.5) / 256.0, 0.5));\n' +
      '}\n';
  // desynchronized: the canvas's frames go to the compositor without the page's main thread
  // (in Chromium the hand-over otherwise costs the script about 0.1 ms a picture). The drawing
  // buffer is not preserved: each picture is drawn whole.
  const kScreenAttributes = {alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
                             preserveDrawingBuffer: false, powerPreference: 'low-power', desynchronized: true};

  // Where the browser's WebGL is drawn in software (no GPU, or a GPU it does not trust) the
  // page's 2D canvas costs the machine less: software WebGL runs the shader and reads each
  // frame back for the compositor, a core's third more in Chromium without a GPU. So by
  // default (?canvas=auto) the page asks WebGL to refuse itself where it would be slow
  // (failIfMajorPerformanceCaveat) and, since Chromium still hands out its own software
  // rasterizer so asked in some setups (headless among them), also takes a renderer it knows
  // by name as software for such a refusal. ?canvas=webgl takes WebGL whatever it runs on,
  // ?canvas=2d never asks for it.
  const kCanvasChoices = ['auto', 'webgl', '2d'];
  const kSoftwareRenderers = /SwiftShader|llvmpipe|softpipe|lavapipe|Software Rasterizer|Basic Render Driver/i;

  // The page's choice of drawing from its address: {choice, unknown}, unknown the value given
  // where it is none of kCanvasChoices (the page then draws as auto and says so).
  function CanvasChoice() {
    const given = new URLSearchParams(window.location.search).get('canvas');
    if (given === null || given === '') return {choice: 'auto', unknown: null};
    return kCanvasChoices.includes(given) ? {choice: given, unknown: null} : {choice: 'auto', unknown: given};
  }

  // The renderer's name as the browser gives it: Firefox gives it as RENDERER, Chromium only
  // through the debug extension (RENDERER is "WebKit WebGL" there).
  function RendererOf(gl) {
    const named = String(gl.getParameter(gl.RENDERER) || '');
    if (kSoftwareRenderers.test(named)) return named;
    const info = /^WebKit WebGL$/.test(named) ? gl.getExtension('WEBGL_debug_renderer_info') : null;
    return info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL) || '') : named;
  }

  // Whether the browser would give the page a WebGL that is not drawn in software, asked on a
  // canvas of its own (released at once) so that the page's canvas is left for the 2D drawing
  // where it is not.
  function FastWebGl() {
    const canvas = document.createElement('canvas');
    const attributes = Object.assign({}, kScreenAttributes, {failIfMajorPerformanceCaveat: true});
    const gl = canvas.getContext('webgl2', attributes) || canvas.getContext('webgl', attributes);
    if (!gl) return false;
    const fast = !kSoftwareRenderers.test(RendererOf(gl));
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return fast;
  }

  // The WebGL drawing of a canvas (refusing a slow WebGL where caveat); {failed: null} where the
  // canvas gives no WebGL context, and {failed: why} where the context cannot draw exactly (the
  // canvas then holds a context no 2D drawing can share).
  function MakeGlScreen(canvas, caveat) {
    const attributes = caveat ? Object.assign({}, kScreenAttributes, {failIfMajorPerformanceCaveat: true})
                              : kScreenAttributes;
    let gl = canvas.getContext('webgl2', attributes), kind = 'webgl2';
    if (!gl) gl = canvas.getContext('webgl', attributes), kind = 'webgl';
    if (!gl) return {failed: null};
    const screen = {
      kind, gl, canvas, lost: false, width: 0, rows: 0, haveColours: false,
      // The indices' texture format: one red byte (webgl2) or one luminance byte (webgl).
      format: kind === 'webgl2' ? gl.RED : gl.LUMINANCE,
      internal: kind === 'webgl2' ? gl.R8 : gl.LUMINANCE,
      Build() {
        const high = gl.getShaderPrecisionFormat(gl.FRAGMENT_SHADER, gl.HIGH_FLOAT);
        if (!high || high.precision < 23) throw new Error('no full-precision floats in fragment shaders');
        const Compile = (type, text) => {
          const shader = gl.createShader(type);
          gl.shaderSource(shader, text);
          gl.compileShader(shader);
          if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
          return shader;
        };
        const program = gl.createProgram();
        gl.attachShader(program, Compile(gl.VERTEX_SHADER, kScreenVertex));
        gl.attachShader(program, Compile(gl.FRAGMENT_SHADER, kScreenFragment));
        gl.bindAttribLocation(program, 0, 'aCorner');
        gl.linkProgram(program);
        if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(program));
        gl.useProgram(program);
        this.uSize = gl.getUniformLocation(program, 'uSize');
        gl.uniform1i(gl.getUniformLocation(program, 'uPicture'), 0);
        gl.uniform1i(gl.getUniformLocation(program, 'uColours'), 1);
        // One triangle over the whole canvas.
        gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
        gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 3, -1, -1, 3]), gl.STATIC_DRAW);
        gl.enableVertexAttribArray(0);
        gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
        const Texture = unit => {
          gl.activeTexture(gl.TEXTURE0 + unit);
          gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
          for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                       [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
            gl.texParameteri(gl.TEXTURE_2D, name, value);
          }
        };
        Texture(1);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        Texture(0);  // the picture's, left bound on unit 0
        gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
        this.width = this.rows = 0;
        this.haveColours = false;
        if (gl.isContextLost()) throw new Error('the context was lost');
      },
      // heap: the program's memory; at pixels its width x rows indices, at colours the 256
      // RGBA words. Rows [top, bottom) changed, and the colours where coloursChanged.
      draw(heap, pixels, colours, width, rows, top, bottom, coloursChanged) {
        if (this.lost) return;
        if (canvas.width !== width || canvas.height !== rows) canvas.width = width, canvas.height = rows;
        if (this.width !== width || this.rows !== rows) {
          gl.texImage2D(gl.TEXTURE_2D, 0, this.internal, width, rows, 0, this.format, gl.UNSIGNED_BYTE, null);
          gl.viewport(0, 0, width, rows);
          gl.uniform2f(this.uSize, width, rows);
          this.width = width, this.rows = rows;
          top = 0, bottom = rows;
        }
        if (!this.haveColours || coloursChanged) {
          gl.activeTexture(gl.TEXTURE1);
          if (kind === 'webgl2') gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, heap, colours);
          else gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, heap.subarray(colours, colours + 1024));
          gl.activeTexture(gl.TEXTURE0);
          this.haveColours = true;
        }
        if (bottom > top) {
          const at = pixels + top * width;
          if (kind === 'webgl2') {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, top, width, bottom - top, this.format, gl.UNSIGNED_BYTE, heap, at);
          } else {
            gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, top, width, bottom - top, this.format, gl.UNSIGNED_BYTE,
                             heap.subarray(at, at + (bottom - top) * width));
          }
        }
        // The drawing buffer is not kept from one picture to the next: the whole of it again.
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      },
    };
    try {
      screen.Build();
    } catch (e) {
      const lose = gl.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
      return {failed: kind + ': ' + e.message};
    }
    // A lost context (the GPU reset, the browser reclaiming it) draws nothing until it comes
    // back; then everything is made again and the next picture goes whole.
    canvas.addEventListener('webglcontextlost', event => {
      event.preventDefault();
      screen.lost = true;
    });
    canvas.addEventListener('webglcontextrestored', () => {
      try {
        screen.Build();
        screen.lost = false;
      } catch (e) {
        console.warn('vgaspin: WebGL did not come back (' + e.message + ')');
      }
    });
    return screen;
  }

  // The 2D canvas: the RGBA picture at rgba, the rectangle that changed put straight from the
  // program's memory.
  function Make2dScreen(canvas) {
    return {
      kind: '2d', canvas, context: null, image: null,
      draw(heap, at, width, rows, left, top, right, bottom) {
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
          left = 0, top = 0, right = width, bottom = rows;
        }
        this.context.putImageData(this.image, 0, 0, left, top, right - left, bottom - top);
      },
    };
  }

  // The drawing of the view's canvas, made once for it (a canvas keeps the kind of context it
  // was first given, so the runs after the first draw as it did), as choice ('auto', 'webgl' or
  // '2d'; the page's address by default) has it. A canvas whose WebGL failed after its context
  // was made is replaced by a fresh one for the 2D drawing. Only a failure is said: auto's 2D
  // canvas where WebGL would be slow is the normal drawing there.
  function ScreenFor(view, choice = CanvasChoice().choice) {
    let canvas = view.canvas;
    if (canvas.vgaspinScreen) return canvas.vgaspinScreen;
    let screen = {failed: null};
    if (choice === 'webgl' || (choice === 'auto' && FastWebGl())) screen = MakeGlScreen(canvas, choice === 'auto');
    if (screen.failed !== undefined) {
      if (screen.failed === null && choice === 'webgl') console.warn('vgaspin: drawing without WebGL (the browser gives none)');
      if (screen.failed !== null) {
        console.warn('vgaspin: drawing without WebGL (' + screen.failed + ')');
        const fresh = canvas.cloneNode(false);
        canvas.replaceWith(fresh);
        view.canvas = canvas = fresh;
      }
      screen = Make2dScreen(canvas);
    }
    canvas.vgaspinScreen = screen;
    return screen;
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
      screen: null,    // the canvas's drawing (ScreenFor)
      shown: {heap: null, pixels: 0, colours: 0, rgba: 0, width: 0, rows: 0},  // for the look, kept over
      open() {
        if (view) {
          this.screen = ScreenFor(view);
          this.canvas = view.canvas;
          if (this.screen.haveColours !== undefined) this.screen.haveColours = false;  // this run's own
          LayOut(view);
        }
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
      // Whether the program should hand its pictures over as RGBA as well: for the 2D canvas,
      // and for the CRT look while it is on (look.js).
      wantsRgba() {
        return !this.screen || this.screen.kind === '2d' || Boolean(window.vgaspinLook && window.vgaspinLook.on);
      },
      // Only what changed goes into the canvas, straight from the program's memory: heap is its
      // bytes, pixels where its indexed picture is, colours its DAC as RGBA words, rgba the RGBA
      // picture where it made one (else 0).
      draw(heap, pixels, colours, rgba, width, rows, left, top, right, bottom, coloursChanged, tNs) {
        const canvas = view.canvas, screen = this.screen;
        const resized = canvas.width !== width || canvas.height !== rows;
        if (screen.kind === '2d') screen.draw(heap, rgba, width, rows, left, top, right, bottom);
        else screen.draw(heap, pixels, colours, width, rows, top, bottom, coloursChanged);
        if (resized) LayOut(view);
        if (window.vgaspinLook) {  // look.js: ?look=crt
          const shown = this.shown;
          shown.heap = heap, shown.pixels = pixels, shown.colours = colours, shown.rgba = rgba;
          shown.width = width, shown.rows = rows;
          window.vgaspinLook.draw(view, shown);
        }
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
    // A drawing the page does not know is said on the status line, which keeps it; the page
    // draws as auto.
    const unknownCanvas = CanvasChoice().unknown;
    const note = unknownCanvas === null ? ''
        : '?canvas=' + unknownCanvas + ' is not a drawing the page knows (auto, webgl or 2d): drawing as auto. ';
    if (note) status.textContent = note;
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
        status.textContent = note + 'Escape ends the demonstration; Alt+Enter or F11: fullscreen.';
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
        status.textContent = note + 'The demonstration ended (exit status ' + result.status + ').';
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

  window.vgaspin = {run: Run, dosCodes: DosCodes, files: Files, screenFor: ScreenFor};
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', Start);
  } else {
    Start();
  }
})();
