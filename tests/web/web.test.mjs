// The browser build in Chromium: headless runs in the page give the native run's pictures and
// trace; the real-time page keeps the VGA's pace, takes keys with DOS codes and ends on Escape.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {Base64Files, DemoFiles, LaunchChromium, NativeRun, PageRun, ReadPng, Serve, TorusObject, kWebDir} from './support.mjs';

const kFrameMs = 2000 / 70.086;  // a page flip every other retrace

let server, browser;
before(async () => {
  server = await Serve(kWebDir);
  browser = await LaunchChromium();
});
after(async () => {
  await browser?.close();
  server?.close();
});

async function OpenPage(viewport = {width: 1000, height: 800}) {
  const page = await browser.newPage({viewport});
  const errors = [];
  page.on('pageerror', error => errors.push(error.message));
  await page.goto(server.url + '?run=0');
  return {page, errors};
}

function Events(trace) {
  return trace.trim().split('\n').map(line => JSON.parse(line));
}

// The times of the page flips: the show events whose start address changed.
function Flips(events) {
  const flips = [];
  let start = null;
  for (const event of events) {
    if (event.ev !== 'show') continue;
    if (start !== null && event.start !== start) flips.push(event.t);
    start = event.start;
  }
  return flips;
}

function AssertSameRun(web, native) {
  assert.equal(web.status, native.status);
  assert.equal(web.stdout, native.stdout);
  const webLines = web.trace.split('\n'), nativeLines = native.trace.split('\n');
  const first = nativeLines.findIndex((line, i) => line !== webLines[i]);
  assert.ok(first < 0 && webLines.length === nativeLines.length,
            `the traces part at line ${first + 1}:\n  web:    ${String(webLines[first]).slice(0, 160)}\n` +
            `  native: ${String(nativeLines[first]).slice(0, 160)}`);
  assert.equal(web.pictures.length, native.pictures.length);
  for (let i = 0; i < native.pictures.length; ++i) {
    assert.deepEqual(web.pictures[i], native.pictures[i], `picture ${i} (retrace ${native.pictures[i].retrace})`);
  }
}

describe('headless in the page', () => {
  const cases = [
    // The opening, more than 300 frames, the closing.
    {name: 'the bundled demo', files: () => DemoFiles(), keys: '13500:Esc', minFrames: 300},
    {name: 'a torus that leaves the page', files: () => ({...DemoFiles(), 'object.res': TorusObject()}),
     keys: '9000:Esc', minFrames: 100},
  ];
  for (const c of cases) {
    test(`${c.name}: every picture and the trace equal the native run's`, async () => {
      const files = c.files();
      const native = NativeRun(files, c.keys);
      const {page, errors} = await OpenPage();
      const web = await page.evaluate(PageRun, {display: 'headless', keys: c.keys, capture: true, trace: true,
                                                files: Base64Files(files)});
      await page.close();
      assert.deepEqual(errors, []);
      AssertSameRun(web, native);
      const events = Events(native.trace);
      const key = events.find(e => e.ev === 'key').t;
      const opening = events.find(e => e.ev === 'delay').t + 3000;
      assert.ok(Flips(events).filter(t => t > opening && t < key).length >= c.minFrames);
    });
  }

  test('the query string runs headless and hands back the result', async () => {
    const page = await browser.newPage();
    await page.goto(server.url + '?keys=5000:Esc&capture=1');
    await page.waitForFunction(() => window.vgaspinResult, null, {timeout: 60000});
    const result = await page.evaluate(() => ({status: vgaspinResult.status, pictures: vgaspinResult.pictures.length,
                                               trace: vgaspinResult.trace}));
    await page.close();
    const native = NativeRun(DemoFiles(), '5000:Esc');
    assert.equal(result.status, native.status);
    assert.equal(result.pictures, native.pictures.length);
    assert.equal(result.trace, native.trace);
  });

  test('a bad key script in the query string: the setting\'s message and status 2', async () => {
    const page = await browser.newPage();
    await page.goto(server.url + '?keys=soon:Esc');
    await page.waitForFunction(() => window.vgaspinResult, null, {timeout: 60000});
    const shown = await page.evaluate(() => [vgaspinResult.status, document.getElementById('status').textContent]);
    await page.close();
    assert.equal(shown[0], 2);
    assert.match(shown[1], /VGASPIN_KEYS: 'soon:Esc' is not TIME:KEY/);
  });

  test('a broken object file: the message in text mode, the key wait, the exit status', async () => {
    const files = {...DemoFiles(), 'object.res': Buffer.from('Tri-mesh, Vertices: 3     Faces: 1\nnonsense\n')};
    const native = NativeRun(files, '100:Esc');
    const {page} = await OpenPage();
    const web = await page.evaluate(PageRun, {display: 'headless', keys: '100:Esc', capture: true, trace: true,
                                              files: Base64Files(files)});
    await page.close();
    AssertSameRun(web, native);
    assert.notEqual(native.stdout.trim(), '');
  });
});

describe('real time in the page', () => {
  test('title, spinning object, farewell at the VGA pace; keys with DOS codes; Escape closes', async t => {
    // 1600 x 1200 is 5 x 3 canvas pixels per picture pixel: sharp, so a screenshot is the
    // picture scaled. (The screen at whole pixels of the page: the text above it would put it
    // at a fraction, and its rows a fraction off the screenshot's.)
    const {page, errors} = await OpenPage({width: 1600, height: 1200});
    await page.addStyleTag({content: '#screen { position: fixed; left: 0; top: 0; width: 1600px !important; ' +
                                     'height: 1200px !important; }'});
    const running = page.evaluate(PageRun, {view: true, capture: true, trace: true});
    await page.waitForTimeout(2500);  // the title, held for 3000 ms from about 1 s
    const title = ReadPng(await page.locator('#canvas').screenshot());
    await page.waitForTimeout(8000);  // the object spins, from about 5 s
    const spinA = await page.locator('#canvas').screenshot();
    await page.waitForTimeout(300);
    const spinB = await page.locator('#canvas').screenshot();
    for (const key of ['a', 'ArrowUp', 'F1', 'Control+b', 'Alt+x', 'Shift+Tab']) await page.keyboard.press(key);
    await page.waitForTimeout(200);
    await page.keyboard.press('Escape');
    await page.waitForTimeout(1500);  // the farewell, held for 3000 ms
    const farewell = ReadPng(await page.locator('#canvas').screenshot());
    const web = await running;
    const textShown = await page.evaluate(() => !document.getElementById('text').hidden);
    await page.close();
    assert.deepEqual(errors, []);
    assert.equal(web.status, 0);
    assert.ok(textShown, 'text mode shows the messages in the canvas\'s place');

    const events = Events(web.trace);
    const keys = events.filter(e => e.ev === 'key').map(e => e.code);
    assert.deepEqual(keys, [97, 0, 0x48, 0, 0x3B, 2, 0, 0x2D, 0, 0x0F, 27]);
    const escape = events.filter(e => e.ev === 'key').at(-1);
    assert.equal(events.filter(e => e.ev === 'delay').length, 2, 'the opening and the closing sequence ran');

    // The same run headless, with the keys read at the same model times, is the same run (a
    // code of one digit is written with two, as a single digit is that character).
    const script = events.filter(e => e.ev === 'key').map(e => `${Math.floor(e.t)}:${String(e.code).padStart(2, "0")}`).join(',');
    const native = NativeRun(DemoFiles(), script, true);
    AssertSameRun(web, native);

    // The screenshots are the captured pictures, each pixel 5 x 3: the title as the opening
    // holds it, the farewell as the closing does (what was written before a hold shows from
    // the retrace after its start).
    const [opening, closing] = events.filter(e => e.ev === 'delay').map(e => e.t);
    AssertScaled(title, PictureAt(native, events, opening + 100), 'the title on the canvas');
    AssertScaled(farewell, PictureAt(native, events, closing + 100), 'the farewell on the canvas');
    assert.notDeepEqual(spinA, spinB, 'the object spins');
    // Each screenshot of the spinning object is one of the pictures the program showed, whole:
    // the part that changed from one picture to the next, and all of it, went into the canvas.
    for (const [shot, what] of [[spinA, 'the spinning object'], [spinB, 'the spinning object later']]) {
      const png = ReadPng(shot);
      const picture = ShownPicture(png, native.pictures);
      assert.ok(picture, `${what}: the canvas shows none of the pictures captured`);
      AssertScaled(png, picture, what);
    }

    // Page flips land every 28.54 ms of the model's time, and the model keeps real time.
    const flips = Flips(events).filter(t => t > 5000 && t < escape.t);
    assert.ok(flips.length > 80);
    assert.ok(flips.slice(1).every((t, i) => Math.abs(t - flips[i] - kFrameMs) < 0.002), 'a flip every other retrace');
    const mean = RealFlipMs(web.draws, 5200, 10300);
    t.diagnostic(`a flip drawn every ${mean.toFixed(3)} ms; first picture ` +
                 `${web.firstFrameMs.toFixed(0)} ms after the page's start`);
    // How close the real drawing keeps to 28.54 ms is a figure of the benchmarks: a busy
    // machine moves it, the model's times above it cannot.
  });
});

describe('other monitor rates', () => {
  // Animation frames at another rate, as a 144 Hz or a 30 Hz screen gives them, stand in for
  // Chromium's own.
  for (const hz of [144, 30]) {
    test(`at ${hz} Hz the page still draws a flip every 28.54 ms`, async t => {
      const {page, errors} = await OpenPage();
      await page.evaluate(hz => {
        window.requestAnimationFrame = callback => setTimeout(() => callback(performance.now()), 1000 / hz);
      }, hz);
      const running = page.evaluate(PageRun, {view: true, trace: true});
      await page.waitForTimeout(8000);
      await page.keyboard.press('Escape');
      const web = await running;
      await page.close();
      assert.deepEqual(errors, []);
      assert.equal(web.status, 0);
      t.diagnostic(`a flip drawn every ${RealFlipMs(web.draws, 5200, 7800).toFixed(3)} ms`);
      const flips = Flips(Events(web.trace)).filter(t => t > 5200 && t < 7800);
      assert.ok(flips.slice(1).every((t, i) => Math.abs(t - flips[i] - kFrameMs) < 0.002), 'a flip every other retrace');
    });
  }
});

describe('the page around the run', () => {
  test('a hidden page stops the model\'s clock; Alt+Enter and F11 are the page\'s', async () => {
    const {page, errors} = await OpenPage();
    const running = page.evaluate(PageRun, {view: true, trace: true});
    await page.waitForTimeout(6000);  // the object spins: a picture every flip
    const SetHidden = hidden => page.evaluate(value => {
      Object.defineProperty(document, 'hidden', {configurable: true, get: () => value});
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await SetHidden(true);
    await page.waitForTimeout(1200);
    await SetHidden(false);
    await page.waitForTimeout(500);
    const shown = await page.evaluate(() => performance.now());
    await page.keyboard.press('Alt+Enter');
    const fullscreen = await page.evaluate(() => document.fullscreenElement?.id);
    await page.keyboard.press('F11');
    await page.waitForTimeout(300);
    const windowed = await page.evaluate(() => document.fullscreenElement);
    await page.keyboard.press('Escape');
    const web = await running;
    await page.close();
    assert.deepEqual(errors, []);
    assert.equal(fullscreen, 'screen');
    assert.equal(windowed, null);
    assert.deepEqual(Events(web.trace).filter(e => e.ev === 'key').map(e => e.code), [27]);
    // While the object spins a picture comes every flip, except over the hidden spell, in
    // which the model's time stood still. (The opening's hold is a long gap of model time.)
    const gaps = [];
    for (let i = 1; i < web.draws.length && web.draws[i][0] < shown; ++i) {
      const real = web.draws[i][0] - web.draws[i - 1][0], model = web.draws[i][1] - web.draws[i - 1][1];
      if (real > 200) gaps.push([Math.round(real), Math.round(model)]);
    }
    assert.ok(gaps.some(([real, model]) => real > 1100 && model < 100), `gaps (real, model): ${JSON.stringify(gaps)}`);
  });

  test('a broken object file: its message in the canvas\'s place, and a key ends the run', async () => {
    const files = {...DemoFiles(), 'object.res': Buffer.from('Tri-mesh, Vertices: 3     Faces: 1\nnonsense\n')};
    const native = NativeRun(files, '100:Space');
    const {page, errors} = await OpenPage();
    const running = page.evaluate(PageRun, {view: true, trace: true, files: Base64Files(files)});
    await page.waitForFunction(() => !document.getElementById('text').hidden);
    await page.waitForTimeout(300);
    const shown = await page.evaluate(() => document.getElementById('text').textContent);
    await page.keyboard.press('Space');
    const web = await running;
    await page.close();
    assert.deepEqual(errors, []);
    assert.equal(web.status, native.status);
    assert.equal(web.stdout, native.stdout);
    assert.equal(shown, native.stdout);
    assert.deepEqual(Events(web.trace).filter(e => e.ev === 'key').map(e => e.code), [32]);
  });

  test('keys give the codes DOS gives, as in the desktop window', async () => {
    const cases = [
      // [key, modifiers, codes]; null: the page's own key
      ['Escape', {}, [27]], ['Enter', {}, [13]], ['Enter', {ctrlKey: true}, [10]], ['Enter', {altKey: true}, null],
      ['F11', {}, null], ['Backspace', {}, [8]], ['Backspace', {ctrlKey: true}, [127]], ['Tab', {}, [9]],
      ['Tab', {shiftKey: true}, [0, 0x0F]], ['F1', {}, [0, 0x3B]], ['F10', {shiftKey: true}, [0, 0x5D]],
      ['F2', {ctrlKey: true}, [0, 0x5F]], ['F3', {altKey: true}, [0, 0x6A]], ['ArrowLeft', {}, [0, 0x4B]],
      ['ArrowLeft', {ctrlKey: true}, [0, 0x73]], ['Insert', {ctrlKey: true}, [0, 0x92]], ['PageDown', {}, [0, 0x51]],
      ['a', {}, [97]], ['A', {shiftKey: true}, [65]], [' ', {}, [32]], ['~', {}, [126]], ['q', {ctrlKey: true}, [17]],
      ['z', {altKey: true}, [0, 0x2C]], ['@', {ctrlKey: true, altKey: true}, [64]], ['é', {}, []],
      ['Shift', {shiftKey: true}, []], ['F12', {}, []],
    ];
    const {page} = await OpenPage();
    const codes = await page.evaluate(cases => cases.map(([key, modifiers]) =>
        window.vgaspin.dosCodes(new KeyboardEvent('keydown', {key, ...modifiers}))), cases);
    await page.close();
    cases.forEach(([key, modifiers, expected], i) => assert.deepEqual(codes[i], expected, `${key} ${JSON.stringify(modifiers)}`));
  });

  test('the folder: the page, the program under 1 MB, the data files', () => {
    for (const name of ['index.html', 'page.js', 'favicon.ico', 'vgaspin.js', 'object.res', 'intro.res', 'exit.res']) {
      assert.ok(fs.existsSync(path.join(kWebDir, name)), name);
    }
    assert.ok(fs.statSync(path.join(kWebDir, 'vgaspin.wasm')).size < 1 << 20);
  });

  test('opened as a file where the browser allows it, the page runs', async () => {
    const local = await LaunchChromium(['--allow-file-access-from-files']);
    const page = await local.newPage();
    await page.goto('file://' + kWebDir + '/index.html?keys=5000:Esc&capture=1');
    await page.waitForFunction(() => window.vgaspinResult, null, {timeout: 60000});
    const result = await page.evaluate(() => ({status: vgaspinResult.status, pictures: vgaspinResult.pictures.length}));
    await local.close();
    assert.deepEqual(result, {status: 0, pictures: NativeRun(DemoFiles(), '5000:Esc').pictures.length});
  });

  test('opened as a file, the page says to serve the folder', async () => {
    const page = await browser.newPage();
    await page.goto('file://' + kWebDir + '/index.html');
    await page.waitForFunction(() => !/Loading/.test(document.getElementById('status').textContent));
    const status = await page.evaluate(() => document.getElementById('status').textContent);
    await page.close();
    assert.match(status, /serve the folder/);
  });
});

// The page's time per flip while the object spins, from `from` to `to` ms after the first
// picture: the model's flips come every 28.54 ms of model time (the trace shows it), and each
// drawing notes both clocks, so their ratio scales that to the page's time. A model that fell
// behind, or ran ahead, shows in the ratio. (Counting the drawings alone would not do: after a
// stall the frame that catches up draws several at once.)
function RealFlipMs(draws, from, to) {
  const start = draws[0][0];
  const within = draws.filter(([t]) => t - start > from && t - start < to);
  const real = within.at(-1)[0] - within[0][0], model = within.at(-1)[1] - within[0][1];
  assert.ok(real > (to - from) * 0.9, `drawings over ${real} ms`);
  return kFrameMs * real / model;
}

// The picture shown at model time t: the last one captured at a retrace up to then.
function PictureAt(run, events, t) {
  const first = events.find(e => e.ev === 'show');
  const retraceMs = 1000 / 70.086;
  return run.pictures.filter(p => first.t + (p.retrace - first.retrace) * retraceMs <= t).at(-1);
}

// The picture among these that a screenshot at 1600 x 1200 shows, read at the centre of each
// pixel's 5 x 3; undefined where it shows none.
function ShownPicture(shot, pictures) {
  return pictures.find(({png: {width, height, pixels, palette}}) => {
    if (width !== 320 || height !== 400) return false;
    for (let y = 0; y < 400; ++y) {
      for (let x = 0; x < 320; ++x) {
        const index = pixels[y * 320 + x], at = ((y * 3 + 1) * 1600 + x * 5 + 2) * shot.channels;
        for (let k = 0; k < 3; ++k) if (shot.pixels[at + k] !== palette[index * 3 + k]) return false;
      }
    }
    return true;
  });
}

// A screenshot of the canvas at 1600 x 1200 is the picture with each pixel 5 x 3, exactly.
function AssertScaled(shot, picture, what) {
  assert.equal(shot.width, 1600, what);
  assert.equal(shot.height, 1200, what);
  const {pixels, palette} = picture.png;
  let wrong = 0;
  for (let y = 0; y < 1200; ++y) {
    for (let x = 0; x < 1600; ++x) {
      const index = pixels[Math.floor(y / 3) * 320 + Math.floor(x / 5)];
      const at = (y * 1600 + x) * shot.channels;
      for (let k = 0; k < 3; ++k) if (shot.pixels[at + k] !== palette[index * 3 + k]) ++wrong;
    }
  }
  assert.equal(wrong, 0, `${what}: ${wrong} channel values differ from the capture scaled`);
}
