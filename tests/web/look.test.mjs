// The page's CRT look in Chromium: WebGL2 draws the window's shader, and its picture matches the
// processor's rendering of the same constants (build/release/tests/look/look_render); ?look=crt
// and the toggle switch it on and off; the sharp canvas is the page's own throughout.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {LaunchChromium, Serve, kNative, kSwiftShader, kWebDir} from './support.mjs';

const kLookRender = path.resolve(process.env.VGASPIN_LOOK_RENDER ||
                                 path.join(path.dirname(kNative), 'tests/look/look_render'));
// As in the window's test: within 2 levels a channel, and on average much less.
const kTolerance = 2;

let server, browser;
before(async () => {
  server = await Serve(kWebDir);
  browser = await LaunchChromium(kSwiftShader);
});
after(async () => {
  await browser?.close();
  server?.close();
});

// Blocks of 16 colours and a white rule, as the window's test draws (tests/look/look_fixture.h).
function BusyPicture() {
  const width = 320, rows = 400, indices = new Uint8Array(width * rows), dac = new Uint8Array(768);
  for (let y = 0; y < rows; ++y) {
    for (let x = 0; x < width; ++x) indices[y * width + x] = (Math.floor(x / 7) + Math.floor(y / 5) * 3) % 16;
  }
  for (let i = 0; i < 16; ++i) dac.set([(i * 37) % 64, (i * 23 + 10) % 64, (i * 51 + 5) % 64], i * 3);
  dac.set([63, 63, 63], 255 * 3);
  for (let x = 40; x < 120; ++x) indices[300 * width + x] = 255;
  return {width, rows, indices, dac};
}

function Rgba({width, rows, indices, dac}) {
  const rgba = new Uint8Array(width * rows * 4);
  const widen = v => (v << 2) | (v >> 4);
  for (let i = 0; i < width * rows; ++i) {
    const c = indices[i] * 3;
    rgba.set([widen(dac[c]), widen(dac[c + 1]), widen(dac[c + 2]), 255], i * 4);
  }
  return rgba;
}

function ProcessorLook(picture, outWidth, outHeight) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vgaspin-look-'));
  try {
    const input = Buffer.alloc(4 + picture.indices.length + 768);
    input.writeUInt16LE(picture.width, 0);
    input.writeUInt16LE(picture.rows, 2);
    input.set(picture.indices, 4);
    input.set(picture.dac, 4 + picture.indices.length);
    fs.writeFileSync(path.join(dir, 'in'), input);
    const run = spawnSync(kLookRender, [path.join(dir, 'in'), path.join(dir, 'out'), String(outWidth), String(outHeight)]);
    assert.equal(run.status, 0, String(run.stderr));
    return fs.readFileSync(path.join(dir, 'out'));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

describe('the CRT look in the page', () => {
  test('WebGL2 draws what the processor renders, at 1.8, 3 and 4.5 window pixels a line', async () => {
    const page = await browser.newPage();
    await page.goto(server.url + '?run=0');
    const picture = BusyPicture(), rgba = Rgba(picture);
    for (const [outWidth, outHeight] of [[960, 720], [960, 1200], [1440, 1800]]) {
      // Across as base64: an array of numbers this long is slow to pass.
      const gpu = Buffer.from(await page.evaluate(([data, w, h]) => {
        const bytes = Uint8Array.from(atob(data), c => c.charCodeAt(0));
        const out = window.vgaspinLook.render(bytes, 320, 400, w, h);
        let text = '';
        for (let i = 0; i < out.length; i += 0x8000) text += String.fromCharCode.apply(null, out.subarray(i, i + 0x8000));
        return btoa(text);
      }, [Buffer.from(rgba).toString('base64'), outWidth, outHeight]), 'base64');
      const cpu = ProcessorLook(picture, outWidth, outHeight);
      assert.equal(gpu.length, cpu.length);
      let worst = 0, at = 0, total = 0;
      for (let i = 0; i < cpu.length; ++i) {
        if (i % 4 === 3) continue;
        const d = Math.abs(gpu[i] - cpu[i]);
        total += d;
        if (d > worst) worst = d, at = i;
      }
      const mean = total / (cpu.length * 3 / 4);
      const x = (at / 4) % outWidth, y = Math.floor(at / 4 / outWidth);
      assert.ok(worst <= kTolerance, `${outWidth}x${outHeight}: ${worst} levels off at (${x}, ${y})`);
      assert.ok(mean < 0.01, `${outWidth}x${outHeight}: ${mean} levels off on average`);
    }
    await page.close();
  });

  test('?look=crt shows it over the page\'s canvas; the toggle switches it off and on', async () => {
    const page = await browser.newPage({viewport: {width: 1000, height: 800}});
    const warnings = [];
    page.on('console', message => message.type() === 'warning' && warnings.push(message.text()));
    await page.goto(server.url + '?look=crt');
    await page.waitForSelector('#crt', {timeout: 15000});
    const shown = () => page.evaluate(() => ({
      crt: !document.getElementById('crt').hidden,
      sharp: getComputedStyle(document.getElementById('canvas')).visibility !== 'hidden',
      pressed: document.getElementById('look').getAttribute('aria-pressed'),
      size: [document.getElementById('crt').width, document.getElementById('crt').height],
    }));
    let state = await shown();
    assert.deepEqual([state.crt, state.sharp, state.pressed], [true, false, 'true']);
    assert.ok(state.size[0] >= 640 && Math.abs(state.size[0] * 3 - state.size[1] * 4) <= 4, `size ${state.size}`);
    await page.click('#look');
    state = await shown();
    assert.deepEqual([state.crt, state.sharp, state.pressed], [false, true, 'false']);
    await page.click('#look');
    state = await shown();
    assert.deepEqual([state.crt, state.sharp, state.pressed], [true, false, 'true']);
    assert.deepEqual(warnings, []);
    await page.close();
  });
});
