// The page's canvas in Chromium: through WebGL 2, WebGL 1 or the 2D canvas, as the address chooses
// and the browser gives, the canvas holds exactly the picture's pixels through the DAC, after a
// whole picture, a palette change alone, a band of changed rows and a change of size; without
// WebGL (or with a WebGL that cannot draw exactly) the page takes the 2D canvas, and by default it
// takes it where WebGL is drawn in software; the CRT look switched on while the canvas draws
// through WebGL shows the picture on the screen.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {DemoFiles, LaunchChromium, NativeRun, PageRun, Serve, kSwiftShader, kWebDir} from './support.mjs';

let server, browser;
before(async () => {
  server = await Serve(kWebDir);
  browser = await LaunchChromium(kSwiftShader);
});
after(async () => {
  await browser?.close();
  server?.close();
});

// What a page lacks, set up before its scripts run: contexts getContext refuses, a WebGL that
// refuses itself where it is asked to fail on a major performance caveat, a WebGL whose fragment
// shaders have no full-precision floats, or a renderer's name in place of the browser's. The
// kinds of context the page asks for are kept in window.asked.
function Deny({contexts = [], refuseCaveat = false, lowPrecision = false, renderer = null}) {
  window.asked = [];
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, attributes, ...rest) {
    window.asked.push(kind);
    if (contexts.includes(kind)) return null;
    if (refuseCaveat && kind !== '2d' && attributes && attributes.failIfMajorPerformanceCaveat) return null;
    return getContext.call(this, kind, attributes, ...rest);
  };
  for (const api of [WebGLRenderingContext, WebGL2RenderingContext]) {
    if (lowPrecision) api.prototype.getShaderPrecisionFormat = () => ({rangeMin: 14, rangeMax: 14, precision: 10});
    if (renderer !== null) {
      const getParameter = api.prototype.getParameter;
      api.prototype.getParameter = function (name) {
        return name === 0x9246 /* UNMASKED_RENDERER_WEBGL */ ? renderer : getParameter.call(this, name);
      };
    }
  }
}

// In the page: the steps drawn one after the other on the page's canvas as the program hands
// them over (its indices, its DAC as RGBA words and the RGBA picture in one memory), the canvas
// read back after each. Returns the drawing's kind, whether the canvas was replaced, and for each
// step the count of channel values that differ from the picture through the DAC.
function DrawSteps() {
  const widen = v => (v << 2) | (v >> 4);
  const heap = new Uint8Array(1 << 20);
  const kPixels = 64, kColours = 256 * 1024, kRgba = 512 * 1024;
  const words = new Uint32Array(heap.buffer);
  let width = 0, rows = 0;
  const SetDac = dac => {
    for (let i = 0; i < 256; ++i) {
      words[kColours / 4 + i] = (0xFF000000 | widen(dac[3 * i + 2]) << 16 | widen(dac[3 * i + 1]) << 8 |
                                 widen(dac[3 * i])) >>> 0;
    }
  };
  const Convert = () => {
    for (let i = 0; i < width * rows; ++i) words[kRgba / 4 + i] = words[kColours / 4 + heap[kPixels + i]];
  };
  const Busy = (w, h, seed) => {
    width = w, rows = h;
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) heap[kPixels + y * w + x] = (x * 7 + y * 13 + seed + (x >> 3) * (y >> 2)) & 0xFF;
    }
  };
  const Dac = scale => Uint8Array.from({length: 768}, (_, i) => Math.floor(((i * 37 + (i >> 2)) % 64) * scale));
  // Each step: what changes, then the rectangle and whether the colours changed, as the
  // program's display hands them over.
  const steps = [
    () => { Busy(320, 400, 0); SetDac(Dac(1)); return [0, 0, 320, 400, 1]; },
    () => { SetDac(Dac(0.5)); return [0, 0, 0, 0, 1]; },  // a fade: only the palette
    () => {  // rows 150 to 229 change, as the spinning object's band
      for (let y = 150; y < 230; ++y) for (let x = 40; x < 300; ++x) heap[kPixels + y * 320 + x] ^= 0x55;
      return [40, 150, 300, 230, 0];
    },
    () => { heap[kPixels + 399 * 320 + 319] ^= 1; return [319, 399, 320, 400, 0]; },  // the last pixel alone
    () => { Busy(320, 200, 9); return [0, 0, 320, 200, 0]; },  // a new shape, the same palette
  ];
  const view = {box: document.getElementById('screen'), canvas: document.getElementById('canvas'),
                text: document.getElementById('text')};
  const original = view.canvas;
  const screen = window.vgaspin.screenFor(view);
  const reader = document.createElement('canvas').getContext('2d', {willReadFrequently: true});
  const wrong = [];
  for (const step of steps) {
    let [left, top, right, bottom, coloursChanged] = step();
    // The RGBA picture comes whole after a palette change.
    if (screen.kind === '2d' && coloursChanged) left = 0, top = 0, right = width, bottom = rows;
    Convert();
    if (screen.kind === '2d') screen.draw(heap, kRgba, width, rows, left, top, right, bottom);
    else screen.draw(heap, kPixels, kColours, width, rows, top, bottom, coloursChanged);
    // Read back in the same task: the drawing buffer is not kept once it has been shown.
    reader.canvas.width = width, reader.canvas.height = rows;
    reader.drawImage(view.canvas, 0, 0);
    const shown = reader.getImageData(0, 0, width, rows).data;
    let differing = view.canvas.width === width && view.canvas.height === rows ? 0 : -1;
    for (let i = 0; i < width * rows * 4 && differing >= 0; ++i) if (shown[i] !== heap[kRgba + i]) ++differing;
    wrong.push(differing);
  }
  return {kind: screen.kind, replaced: view.canvas !== original, inPage: document.getElementById('canvas') === view.canvas,
          wrong};
}

describe('the page\'s canvas', () => {
  // query: the page's address; warned: a console warning that the page draws without WebGL.
  // This machine has no GPU: its Chromium draws WebGL through SwiftShader, and the rows that
  // take WebGL (?canvas=webgl, or auto with a GPU's name put in) take it there.
  const kGpu = 'ANGLE (NVIDIA, NVIDIA GeForce RTX 3060 (0x00002504) Direct3D11 vs_5_0 ps_5_0, D3D11)';
  const cases = [
    {name: 'WebGL 2', query: 'canvas=webgl', deny: {}, kind: 'webgl2', replaced: false, warned: false},
    {name: 'WebGL 1 where there is no WebGL 2', query: 'canvas=webgl', deny: {contexts: ['webgl2']}, kind: 'webgl',
     replaced: false, warned: false},
    {name: 'the 2D canvas where there is no WebGL', query: 'canvas=webgl', deny: {contexts: ['webgl2', 'webgl']},
     kind: '2d', replaced: false, warned: true},
    // The WebGL context was made, so the 2D drawing needs a canvas of its own.
    {name: 'the 2D canvas where WebGL cannot look up 256 colours exactly', query: 'canvas=webgl',
     deny: {lowPrecision: true}, kind: '2d', replaced: true, warned: true},
    {name: '?canvas=2d: the 2D canvas, WebGL never asked for', query: 'canvas=2d', deny: {}, kind: '2d',
     replaced: false, warned: false, noWebGl: true},
    // Auto: WebGL only where it is not drawn in software, and the 2D canvas there without a word.
    {name: 'auto: WebGL 2 on a GPU', query: '', deny: {renderer: kGpu}, kind: 'webgl2', replaced: false, warned: false},
    {name: 'auto: the 2D canvas where the browser refuses a slow WebGL', query: 'canvas=auto',
     deny: {refuseCaveat: true, renderer: kGpu}, kind: '2d', replaced: false, warned: false},
    {name: 'auto: the 2D canvas where the WebGL is SwiftShader\'s', query: '',
     deny: {renderer: 'ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)'},
     kind: '2d', replaced: false, warned: false},
    {name: 'auto: the 2D canvas where the WebGL is Mesa\'s llvmpipe', query: '',
     deny: {renderer: 'llvmpipe (LLVM 15.0.6, 256 bits)'}, kind: '2d', replaced: false, warned: false},
  ];
  for (const c of cases) {
    test(`${c.name}: the picture, a palette change, a band, a pixel, a new size, exactly`, async () => {
      const page = await browser.newPage();
      const errors = [], warnings = [];
      page.on('pageerror', error => errors.push(error.message));
      page.on('console', message => { if (/^vgaspin:/.test(message.text())) warnings.push(message.text()); });
      await page.addInitScript(Deny, c.deny);
      await page.goto(server.url + '?run=0' + (c.query ? '&' + c.query : ''));
      const got = await page.evaluate(DrawSteps);
      const asked = await page.evaluate(() => window.asked);
      await page.close();
      assert.deepEqual(errors, []);
      assert.equal(got.kind, c.kind);
      assert.equal(got.replaced, c.replaced);
      assert.ok(got.inPage, 'the canvas drawn on is the page\'s');
      assert.deepEqual(got.wrong, [0, 0, 0, 0, 0], 'channel values off the picture through the DAC, step by step');
      assert.equal(warnings.length, c.warned ? 1 : 0, warnings.join('\n'));
      if (c.noWebGl) assert.deepEqual(asked.filter(kind => kind !== '2d'), [], 'contexts asked for');
    });
  }

  // As a user here gets the page (nothing put in): Chromium's WebGL here is SwiftShader's, so
  // the page draws through the 2D canvas; a drawing it does not know is said on the status line
  // and the page runs as auto.
  for (const query of ['', '?canvas=vulkan']) {
    test(`the page as it comes${query ? ', with ' + query : ''}: the 2D canvas here, the program running`, async () => {
      const page = await browser.newPage();
      const errors = [];
      page.on('pageerror', error => errors.push(error.message));
      await page.goto(server.url + query);
      await page.waitForFunction(() => window.vgaspinFirstFrameMs, null, {timeout: 20000});
      const got = await page.evaluate(() => {
        const probe = document.createElement('canvas').getContext('webgl2');
        const info = probe && probe.getExtension('WEBGL_debug_renderer_info');
        return {kind: document.getElementById('canvas').vgaspinScreen.kind,
                status: document.getElementById('status').textContent,
                renderer: info ? probe.getParameter(info.UNMASKED_RENDERER_WEBGL) : ''};
      });
      await page.close();
      assert.deepEqual(errors, []);
      assert.match(got.renderer, /SwiftShader/, 'this machine\'s Chromium draws WebGL in software');
      assert.equal(got.kind, '2d');
      if (query) {
        assert.match(got.status, /^\?canvas=vulkan is not a drawing the page knows \(auto, webgl or 2d\): drawing as auto\. Escape ends/);
      } else {
        assert.match(got.status, /^Escape ends/);
      }
    });
  }

  test('the CRT look switched on over a WebGL canvas shows the picture held on it', async () => {
    const page = await browser.newPage({viewport: {width: 1000, height: 800}});
    const errors = [];
    page.on('pageerror', error => errors.push(error.message));
    await page.goto(server.url + '?run=0&canvas=webgl');
    const running = page.evaluate(PageRun, {view: true, trace: true});
    // The title is held from about 1 s to 4 s: the look switched on at 2.5 s takes it from the
    // program's indexed picture (the canvas's WebGL had no RGBA one made).
    await page.waitForTimeout(2500);
    const kind = await page.evaluate(() => document.getElementById('canvas').vgaspinScreen.kind);
    await page.click('#look');
    const looked = await page.evaluate(() => {
      const kept = window.vgaspinLook.kept;
      return {on: window.vgaspinLook.on, crt: !document.getElementById('crt').hidden,
              rgba: kept ? Array.from(kept.subarray(0, 320 * 400 * 4)) : null};
    });
    await page.waitForTimeout(3500);  // the object spins, the look on: the program's RGBA picture now
    await page.keyboard.press('Escape');
    const web = await running;
    await page.close();
    assert.deepEqual(errors, []);
    assert.equal(kind, 'webgl2');
    assert.deepEqual([looked.on, looked.crt], [true, true]);
    assert.equal(web.status, 0);
    const events = web.trace.trim().split('\n').map(line => JSON.parse(line));
    const script = events.filter(e => e.ev === 'key').map(e => `${Math.floor(e.t)}:${String(e.code).padStart(2, '0')}`).join(',');
    const native = NativeRun(DemoFiles(), script, true);
    // The title: the picture shown 100 ms into the opening's hold.
    const first = events.find(e => e.ev === 'show'), opening = events.find(e => e.ev === 'delay').t;
    const title = native.pictures.filter(p => first.t + (p.retrace - first.retrace) * 1000 / 70.086 <= opening + 100).at(-1);
    const {pixels, palette} = title.png;
    let wrong = 0;
    for (let i = 0; i < 320 * 400; ++i) {
      for (let k = 0; k < 3; ++k) if (looked.rgba[i * 4 + k] !== palette[pixels[i] * 3 + k]) ++wrong;
      if (looked.rgba[i * 4 + 3] !== 255) ++wrong;
    }
    assert.equal(wrong, 0, 'channel values of the look\'s picture off the title');
  });
});
