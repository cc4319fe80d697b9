// The user's own show in the page, in Chromium (playwright-core) and Firefox ESR (puppeteer-core
// over WebDriver BiDi): files through the file input, the converted files equal to what
// vgaspin-res makes, bad input said while the show goes on, the recorded GIF equal to the
// desktop recorder's, and the show saved as one page that plays from file:// offline.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import zlib from 'node:zlib';
import {after, before, describe, test} from 'node:test';

import {GifReader} from 'omggif';

import {Base64Files, DemoFiles, LaunchChromium, NativeRun, PageRun, Serve, kNative, kWebDir} from './support.mjs';

const kRes = path.resolve(process.env.VGASPIN_RES || path.join(path.dirname(kNative), 'tools/res/vgaspin-res'));
const kFirefox = process.env.FIREFOX || '/usr/bin/firefox-esr';

// --- small fixtures ---
function Crc32(bytes) {
  let crc = ~0;
  for (const b of bytes) {
    crc ^= b;
    for (let k = 0; k < 8; ++k) crc = (crc >>> 1) ^ (0xEDB88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}
// An 8-bit RGB PNG of width x height from ink(x, y) (white) on black.
function MakePng(width, height, ink) {
  const raw = Buffer.alloc((3 * width + 1) * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x)
      if (ink(x, y)) raw.fill(255, y * (3 * width + 1) + 1 + 3 * x, y * (3 * width + 1) + 4 + 3 * x);
  const chunk = (kind, body) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(body.length, 0);
    head.write(kind, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(Crc32(Buffer.concat([head.subarray(4), body])));
    return Buffer.concat([head, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8, header[9] = 2;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4E, 0x47, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}
// A 48x48 ring with a bar through it: the logo the page enlarges by whole pixels.
const kLogo = MakePng(48, 48, (x, y) => {
  const r = Math.hypot(x - 23.5, y - 23.5);
  return (r > 14 && r < 21) || (y >= 21 && y < 27 && x > 8 && x < 40);
});

function Scratch() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'vgaspin-show-'));
}

// vgaspin-res on the given files in a fresh folder: {status, out, err, files: {name: Buffer}}.
function Res(args, inputs = {}) {
  const dir = Scratch();
  try {
    for (const [name, data] of Object.entries(inputs)) fs.writeFileSync(path.join(dir, name), data);
    const run = spawnSync(kRes, args, {cwd: dir, encoding: 'utf8'});
    const files = {};
    for (const name of fs.readdirSync(dir)) files[name] = fs.readFileSync(path.join(dir, name));
    return {status: run.status, out: run.stdout, err: run.stderr, files};
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

function Check(files) {
  const dir = Scratch();
  try {
    for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
    return spawnSync(kRes, ['check', dir], {encoding: 'utf8'});
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// The native program's GIF of a headless run.
function NativeGif(files, keys, native) {
  const dir = Scratch();
  try {
    for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
    const env = {...process.env, VGASPIN_DISPLAY: 'headless', VGASPIN_KEYS: keys, VGASPIN_RECORD: 'run.gif'};
    if (native) env.VGASPIN_RECORD_SCALE = 'native';
    const run = spawnSync(kNative, [], {cwd: dir, env, encoding: 'latin1'});
    assert.equal(run.status, 0, run.stderr);
    return fs.readFileSync(path.join(dir, 'run.gif'));
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

// What a GIF shows: its size and aspect byte, and for each frame its delay, its palette and the
// whole picture after it (frames composed as a viewer composes them), as a digest.
function DecodeGif(bytes) {
  const buffer = Buffer.from(bytes);
  const reader = new GifReader(buffer);
  const canvas = new Uint8Array(reader.width * reader.height * 4);
  const frames = [];
  for (let i = 0; i < reader.numFrames(); ++i) {
    const info = reader.frameInfo(i);
    reader.decodeAndBlitFrameRGBA(i, canvas);
    const palette = buffer.subarray(info.palette_offset, info.palette_offset + 3 * info.palette_size).toString('hex');
    frames.push({delay: info.delay, palette, picture: zlib.crc32 ? zlib.crc32(canvas) : Crc32(canvas)});
  }
  return {width: reader.width, height: reader.height, aspect: buffer[12], frames};
}

// --- the two browsers behind one small interface ---
const kBrowsers = [
  {
    name: 'Chromium',
    async launch() {
      const browser = await LaunchChromium();
      return {
        async open(url, {offline = false} = {}) {
          const context = await browser.newContext({viewport: {width: 1000, height: 900}, acceptDownloads: true});
          if (offline) await context.setOffline(true);
          const page = await context.newPage();
          const errors = [];
          page.on('pageerror', error => errors.push(error.message));
          await page.goto(url);
          return {
            errors,
            evaluate: (fn, arg) => page.evaluate(fn, arg),
            waitFor: (fn, arg, timeout = 30000) => page.waitForFunction(fn, arg, {timeout, polling: 100}),
            setFiles: (selector, files) => page.setInputFiles(selector, files.map(f => ({name: f.name, mimeType: 'application/octet-stream', buffer: Buffer.from(f.data)}))),
            // The three files as the download button gives them.
            async downloads(selector, count) {
              const got = [];
              const all = new Promise(resolve => page.on('download', async download => {
                got.push({name: download.suggestedFilename(), data: fs.readFileSync(await download.path())});
                if (got.length === count) resolve(got);
              }));
              await page.click(selector);
              return all;
            },
            close: () => context.close(),
          };
        },
        close: () => browser.close(),
      };
    },
  },
  {
    name: 'Firefox',
    async launch() {
      const {default: puppeteer} = await import('puppeteer-core');
      const browser = await puppeteer.launch({browser: 'firefox', executablePath: kFirefox, headless: true,
                                              protocol: 'webDriverBiDi'});
      return {
        async open(url) {
          const page = await browser.newPage();
          await page.setViewport({width: 1000, height: 900});
          const errors = [];
          page.on('pageerror', error => errors.push(error.message));
          await page.goto(url);
          return {
            errors,
            evaluate: (fn, arg) => page.evaluate(fn, arg),
            waitFor: (fn, arg, timeout = 30000) => page.waitForFunction(fn, {timeout, polling: 100}, arg),
            async setFiles(selector, files) {
              const dir = Scratch();
              const paths = files.map(f => {
                const file = path.join(dir, f.name);
                fs.writeFileSync(file, f.data);
                return file;
              });
              const input = await page.$(selector);
              await input.uploadFile(...paths);
            },
            downloads: null,  // the files are read from the page instead
            close: () => page.close(),
          };
        },
        close: () => browser.close(),
      };
    },
  },
];

// In the page: the show's files, as base64.
function ShowFiles() {
  const files = window.vgaspinShow.files();
  const out = {};
  for (const [name, data] of Object.entries(files)) {
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    out[name] = btoa(text);
  }
  return out;
}
function FromBase64(files) {
  return Object.fromEntries(Object.entries(files).map(([name, text]) => [name, Buffer.from(text, 'base64')]));
}

// In the page: whether the canvas shows a new picture within 8 s (the show goes on; the
// opening holds its picture still for a few seconds).
async function CanvasMoves() {
  const canvas = document.getElementById('canvas');
  const first = canvas.toDataURL();
  for (let i = 0; i < 160; ++i) {
    await new Promise(resolve => setTimeout(resolve, 50));
    if (canvas.toDataURL() !== first) return true;
  }
  return false;
}

let server;
before(async () => {
  server = await Serve(kWebDir);
});
after(() => server?.close());

for (const kind of kBrowsers) {
  describe(`the show in ${kind.name}`, () => {
    let browser;
    before(async () => {
      browser = await kind.launch();
    });
    after(async () => {
      await browser?.close();
    });

    async function OpenShow() {
      const page = await browser.open(server.url);
      await page.waitFor(() => window.vgaspinShow && !document.getElementById('show').hidden && window.vgaspinFirstFrameMs);
      return page;
    }

    test('a PNG through the file input: the opening picture vgaspin-res makes, byte for byte, and the show runs it', async () => {
      const page = await OpenShow();
      await page.setFiles('#show-input', [{name: 'logo.png', data: kLogo}]);
      await page.waitFor(() => document.getElementById('show-messages').textContent.includes('starts again'));
      const files = FromBase64(await page.evaluate(ShowFiles));
      const desktop = Res(['picture', 'logo.png', 'intro.res', '--enlarge'], {'logo.png': kLogo});
      assert.equal(desktop.status, 0, desktop.err);
      assert.ok(files['intro.res'].equals(desktop.files['intro.res']), 'intro.res differs from vgaspin-res picture --enlarge');
      assert.ok(await page.evaluate(CanvasMoves), 'the show plays after the restart');
      let downloaded = null;
      if (page.downloads) {
        downloaded = Object.fromEntries((await page.downloads('#show-download', 3)).map(f => [f.name, f.data]));
        assert.deepEqual(Object.keys(downloaded).sort(), ['exit.res', 'intro.res', 'object.res']);
        for (const name of Object.keys(downloaded)) assert.ok(downloaded[name].equals(files[name]), name);
      }
      const check = Check(downloaded || files);
      assert.equal(check.status, 0, check.stdout);
      assert.match(check.stdout, /intro\.res: accepted: 320x400\n  figure: \d+ pixels, 0 \(0\.0%\) outside/);
      // A headless run in the page with the show's files gives the native run's pictures.
      const keys = '6000:Esc';
      const web = await page.evaluate(PageRun, {display: 'headless', keys, capture: true, trace: true,
                                                files: Base64Files(files)});
      const native = NativeRun(files, keys);
      assert.equal(web.pictures.length, native.pictures.length);
      assert.deepEqual(web.pictures, native.pictures);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('a JPEG through the file input: the closing picture, in the band', async () => {
      const page = await OpenShow();
      // A white disc on black, made by the browser as a JPEG.
      const jpeg = Buffer.from(await page.evaluate(async () => {
        const canvas = document.createElement('canvas');
        canvas.width = 200, canvas.height = 150;
        const context = canvas.getContext('2d');
        context.fillStyle = '#000';
        context.fillRect(0, 0, 200, 150);
        context.fillStyle = '#fff';
        context.beginPath();
        context.arc(100, 75, 60, 0, 2 * Math.PI);
        context.fill();
        const blob = await new Promise(resolve => canvas.toBlob(resolve, 'image/jpeg', 0.9));
        return btoa(String.fromCharCode(...new Uint8Array(await blob.arrayBuffer())));
      }), 'base64');
      await page.evaluate(() => { document.getElementById('show-slot').value = 'exit.res'; });
      await page.setFiles('#show-input', [{name: 'disc.jpg', data: jpeg}]);
      await page.waitFor(() => document.getElementById('show-messages').textContent.includes('starts again'));
      assert.match(await page.evaluate(() => document.getElementById('show-messages').textContent),
                   /disc\.jpg: 200x150 made into exit\.res, placed: 120x150 at column 100, row 124/);
      const check = Check(FromBase64(await page.evaluate(ShowFiles)));
      assert.equal(check.status, 0, check.stdout);
      // pi 60^2 image pixels at 3:5 across: about 6,800 page pixels.
      const figure = /exit\.res: accepted: 320x400\n  figure: (\d+) pixels, 0 \(0\.0%\) outside/.exec(check.stdout);
      assert.ok(figure && Math.abs(Number(figure[1]) - 6786) < 300, check.stdout);
      await page.close();
    });

    test('a title from text: in the band, and the show starts again with it', async () => {
      const page = await OpenShow();
      await page.evaluate(() => {
        document.getElementById('show-line1').value = 'My own';
        document.getElementById('show-line2').value = 'SHOW';
        document.getElementById('show-slot').value = 'exit.res';
        document.getElementById('show-title').click();
      });
      await page.waitFor(() => document.getElementById('show-messages').textContent.includes('starts again'));
      const files = FromBase64(await page.evaluate(ShowFiles));
      const check = Check(files);
      assert.equal(check.status, 0, check.stdout);
      const figure = /exit\.res: accepted: 320x400\n  figure: (\d+) pixels, 0 \(0\.0%\) outside/.exec(check.stdout);
      assert.ok(figure && Number(figure[1]) > 1000, check.stdout);
      assert.ok(files['intro.res'].equals(DemoFiles()['intro.res']), 'the opening stays');
      assert.ok(await page.evaluate(CanvasMoves));
      await page.close();
    });

    const kBadInputs = [
      {name: 'notes.txt', data: Buffer.from('hello'), message: 'notes.txt: not a file the page takes'},
      {name: 'logo.png', data: Buffer.from('GIF89a, not a PNG at all'), message: 'logo.png: not a PNG or JPEG picture'},
      {name: 'huge.png', data: Buffer.alloc(17 * 1024 * 1024), message: 'huge.png: too large (17.0 MB); the page takes files up to 16 MB'},
      {name: 'object.res', data: Buffer.from('Tri-mesh, Vertices: 3     Faces: 1\nVertex list:\n'), message: 'object.res: refused'},
      {name: 'exit.res', data: Buffer.from('not a picture'), message: 'exit.res: refused'},
      {name: 'rook.stl', data: Buffer.from('solid rook\nendsolid rook\n'), message: 'rook.stl: models are converted by vgaspin-res'},
    ];
    test('bad input: a line for each in the page, and the show goes on with its files', async () => {
      const page = await OpenShow();
      const before = await page.evaluate(ShowFiles);
      for (const input of kBadInputs) {
        await page.setFiles('#show-input', [input]);
        await page.waitFor(message => document.getElementById('show-messages').textContent.includes(message), input.message);
        assert.ok(await page.evaluate(CanvasMoves), `${input.name}: the show goes on`);
        assert.deepEqual(await page.evaluate(ShowFiles), before, `${input.name}: the files stay`);
      }
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    const kGifCases = [
      {name: '640x480', native: false, keys: '4000:Esc'},
      {name: 'native 320x400 with its aspect byte', native: true, keys: '4000:Esc'},
    ];
    for (const c of kGifCases) {
      test(`the page's GIF, ${c.name}: the desktop recorder's frames, palettes and delays`, async () => {
        const page = await OpenShow();
        const files = DemoFiles();
        const gif = await page.evaluate(async ({files, keys, native}) => {
          const {GifRecorder} = await import('./record.js');
          const recorder = new GifRecorder({native});
          const decoded = {};
          for (const [name, text] of Object.entries(files)) decoded[name] = Uint8Array.from(atob(text), ch => ch.charCodeAt(0));
          const result = await window.vgaspin.run({display: 'headless', keys, capture: true, files: decoded,
                                                   onPicture: picture => recorder.add(picture)});
          return Array.from(recorder.finish(result.captureEndNs));
        }, {files: Base64Files(files), keys: c.keys, native: c.native});
        await page.close();
        const web = DecodeGif(Uint8Array.from(gif)), desktop = DecodeGif(NativeGif(files, c.keys, c.native));
        assert.equal(web.width, c.native ? 320 : 640);
        assert.equal(web.aspect, c.native ? 92 : 0);  // (64 * 4 * 400 + 480) / 960 - 15: 5:3 pixels
        assert.deepEqual({...web, frames: web.frames.length}, {...desktop, frames: desktop.frames.length});
        for (let i = 0; i < desktop.frames.length; ++i) assert.deepEqual(web.frames[i], desktop.frames[i], `frame ${i}`);
      });
    }

    test('the Record button: the show from its start, then a GIF of it', async () => {
      const page = await OpenShow();
      await page.evaluate(() => document.getElementById('show-record').click());
      await page.evaluate(() => new Promise(resolve => setTimeout(resolve, 1500)));
      await page.evaluate(() => document.getElementById('show-record').click());  // Stop: the closing, then the end
      await page.waitFor(() => window.vgaspinRecording, undefined, 60000);
      const gif = DecodeGif(Uint8Array.from(await page.evaluate(() => Array.from(window.vgaspinRecording))));
      assert.equal(gif.width, 640);
      assert.ok(gif.frames.length > 10, `${gif.frames.length} frames`);
      assert.ok(gif.frames.every(f => f.delay >= 2));
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('the show saved as one page plays from file:// with the network cut', async () => {
      const page = await OpenShow();
      await page.setFiles('#show-input', [{name: 'logo.png', data: kLogo}]);
      await page.waitFor(() => document.getElementById('show-messages').textContent.includes('starts again'));
      const files = FromBase64(await page.evaluate(ShowFiles));
      const html = await page.evaluate(() => window.vgaspinShow.singlePage());
      await page.close();
      assert.ok(Buffer.byteLength(html) < 1.5 * 1024 * 1024, `${Buffer.byteLength(html)} bytes`);
      const dir = Scratch();
      const file = path.join(dir, 'my show.html');
      fs.writeFileSync(file, html);
      try {
        // Playing: pictures drawn, nothing fetched at all.
        const saved = await browser.open(pathToFileURL(file).href, {offline: true});
        await saved.waitFor(() => window.vgaspinFirstFrameMs);
        assert.ok(await saved.evaluate(CanvasMoves));
        assert.deepEqual(await saved.evaluate(() => performance.getEntriesByType('resource').map(e => e.name)), []);
        assert.deepEqual(saved.errors, []);
        await saved.close();
        // The files inside are the show's own: a headless run of the saved page gives the
        // native run's pictures and trace with them.
        const keys = '6000:Esc';
        const headless = await browser.open(pathToFileURL(file).href + '?run=0', {offline: true});
        const web = await headless.evaluate(PageRun, {display: 'headless', keys, capture: true, trace: true});
        await headless.close();
        const native = NativeRun(files, keys);
        assert.equal(web.trace, native.trace);
        assert.deepEqual(web.pictures, native.pictures);
      } finally {
        fs.rmSync(dir, {recursive: true, force: true});
      }
    });
  });
}

// The largest show: an object at the loader's face limit and two pictures of noise, the worst
// the run-length coding of a picture can do with a figure of one colour.
function LargestShow() {
  const rings = 66, segments = 42;  // 2 x 42 x 65 = 5460 faces, 2732 vertices
  const lines = [`v 0 0 1`];
  for (let i = 1; i < rings; ++i)
    for (let j = 0; j < segments; ++j) {
      const t = Math.PI * i / rings, p = 2 * Math.PI * j / segments;
      lines.push(`v ${Math.sin(t) * Math.cos(p)} ${Math.sin(t) * Math.sin(p)} ${Math.cos(t)}`);
    }
  lines.push('v 0 0 -1');
  const at = (ring, j) => 2 + (ring - 1) * segments + (j % segments), south = 2 + (rings - 1) * segments;
  for (let j = 0; j < segments; ++j) {
    lines.push(`f 1 ${at(1, j)} ${at(1, j + 1)}`);
    for (let i = 1; i + 1 < rings; ++i) {
      lines.push(`f ${at(i, j)} ${at(i + 1, j)} ${at(i + 1, j + 1)}`, `f ${at(i, j)} ${at(i + 1, j + 1)} ${at(i, j + 1)}`);
    }
    lines.push(`f ${at(rings - 1, j)} ${south} ${at(rings - 1, j + 1)}`);
  }
  let seed = 12345;
  const noise = MakePng(533, 239, () => ((seed = (seed * 1103515245 + 12345) >>> 0) >>> 16) & 1);
  const mesh = Res(['mesh', 'sphere.obj', 'object.res'], {'sphere.obj': lines.join('\n') + '\n'});
  const picture = Res(['picture', 'noise.png', 'intro.res'], {'noise.png': noise});
  assert.equal(mesh.status, 0, mesh.err);
  assert.equal(picture.status, 0, picture.err);
  assert.match(mesh.out, /wrote object\.res: 2732 vertices, 5460 faces/);
  return {'object.res': mesh.files['object.res'], 'intro.res': picture.files['intro.res'],
          'exit.res': picture.files['intro.res']};
}

test('the largest show saved as one page: under 1.5 MB', async t => {
  const files = LargestShow();
  const browser = await kBrowsers[0].launch();
  try {
    const page = await browser.open(server.url);
    await page.waitFor(() => window.vgaspinShow && window.vgaspinFirstFrameMs);
    await page.setFiles('#show-input', Object.entries(files).map(([name, data]) => ({name, data})));
    await page.waitFor(() => document.getElementById('show-messages').textContent.includes('starts again'));
    const html = await page.evaluate(() => window.vgaspinShow.singlePage());
    await page.close();
    const raw = Object.values(files).reduce((n, data) => n + data.length, 0);
    assert.ok(raw > 400000, `the files are ${raw} bytes`);
    t.diagnostic(`files ${raw} bytes, the page ${Buffer.byteLength(html)} bytes`);
    assert.ok(Buffer.byteLength(html) < 1.5 * 1024 * 1024, `${Buffer.byteLength(html)} bytes`);
  } finally {
    await browser.close();
  }
});

test('the folder make web gives: under 2 MB gzipped', () => {
  let total = 0;
  for (const name of fs.readdirSync(kWebDir)) total += zlib.gzipSync(fs.readFileSync(path.join(kWebDir, name))).length;
  assert.ok(total < 2 * 1024 * 1024, `${total} bytes gzipped`);
});
