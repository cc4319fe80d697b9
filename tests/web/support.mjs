// What the browser tests share: the folder served on the loopback, Chromium, native headless
// runs to compare with, a PNG reader, a torus mesh.
import {spawnSync} from 'node:child_process';
import {createHash} from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

const here = path.dirname(fileURLToPath(import.meta.url));
export const kRoot = path.resolve(here, '../..');
export const kWebDir = path.resolve(process.env.VGASPIN_WEB_DIR || path.join(kRoot, 'build/web'));
export const kNative = path.resolve(process.env.VGASPIN_NATIVE || path.join(kRoot, 'build/release/vgaspin'));
export const kChromium = process.env.CHROMIUM || '/usr/bin/chromium';
export const kAssets = path.join(kRoot, 'assets');

// The folder on a loopback port, as any static web server would serve it.
export async function Serve(dir) {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, name === '/' ? 'index.html' : name);
    if (!file.startsWith(dir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(response);
  });
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  return {url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close()};
}

// SwiftShader, Chromium's own software GPU, where the machine has none: only for the tests that
// draw through WebGL, since with these flags the GPU process composites the whole page in
// software (about 1.7 cores while a page spins).
export const kSwiftShader = ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

export async function LaunchChromium(args = []) {
  const {chromium} = await import('playwright-core');
  return chromium.launch({executablePath: kChromium, args: ['--no-sandbox', ...args]});
}

// An indexed or true-colour 8-bit PNG: {width, height, channels, pixels, palette}.
export function ReadPng(bytes) {
  let at = 8, width = 0, height = 0, type = 0, palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), kind = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0), height = body.readUInt32BE(4), type = body[9];
      if (body[8] !== 8 || body[12] !== 0) throw new Error('only 8-bit, non-interlaced PNG files');
    } else if (kind === 'PLTE') {
      palette = Buffer.from(body);
    } else if (kind === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[type];
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels, pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      pixels[y * stride + x] = (line[x] + predictor) & 0xFF;
    }
  }
  return {width, height, channels, pixels, palette};
}

// A picture's digest: its size, its indices and its palette as 8-bit levels.
export function PictureDigest(width, rows, pixels, palette) {
  return createHash('sha256').update(`${width}x${rows}:`).update(pixels).update(palette).digest('hex');
}

// A native headless run in a fresh folder with the given files:
// {status, stdout, trace, pictures: [{retrace, digest}]}, and with keep each picture's PNG as
// well (picture.png).
export function NativeRun(files, keys, keep = false) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vgaspin-web-'));
  try {
    for (const [name, data] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), data);
    const run = spawnSync(kNative, [], {
      cwd: dir, encoding: 'latin1', stdio: ['ignore', 'pipe', 'pipe'],
      env: {...process.env, VGASPIN_DISPLAY: 'headless', VGASPIN_KEYS: keys, VGASPIN_CAPTURE: 'cap',
            VGASPIN_TRACE: 'trace.jsonl'},
    });
    const pictures = fs.readdirSync(path.join(dir, 'cap')).sort().map(name => {
      const png = ReadPng(fs.readFileSync(path.join(dir, 'cap', name)));
      const picture = {retrace: Number(name.slice(0, 6)), digest: PictureDigest(png.width, png.height, png.pixels, png.palette)};
      if (keep) Object.defineProperty(picture, 'png', {value: png, enumerable: false});
      return picture;
    });
    return {status: run.status, stdout: run.stdout, stderr: run.stderr,
            trace: fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8'), pictures};
  } finally {
    fs.rmSync(dir, {recursive: true, force: true});
  }
}

export function DemoFiles() {
  const files = {};
  for (const name of ['object.res', 'intro.res', 'exit.res']) files[name] = fs.readFileSync(path.join(kAssets, name));
  return files;
}

// A torus of 40 x 16 quads, large enough to leave the page at times, as an object file.
export function TorusObject() {
  const nu = 40, nv = 16, R = 1500, r = 700;
  const g = x => Math.fround(x).toPrecision(9);
  const lines = [`Tri-mesh, Vertices: ${nu * nv}     Faces: ${2 * nu * nv}`, 'Vertex list:'];
  for (let i = 0; i < nu; ++i) {
    const u = 2 * Math.PI * i / nu;
    for (let j = 0; j < nv; ++j) {
      const v = 2 * Math.PI * j / nv, ring = R + r * Math.cos(v);
      lines.push(`Vertex ${i * nv + j}:  X: ${g(ring * Math.cos(u))}     Y: ${g(ring * Math.sin(u))}     Z: ${g(r * Math.sin(v))}`);
    }
  }
  lines.push('Face list:');
  const V = (i, j) => (i % nu) * nv + (j % nv);
  let k = 0;
  for (let i = 0; i < nu; ++i) {
    for (let j = 0; j < nv; ++j) {
      lines.push(`Face ${k++}:    A:${V(i, j)} B:${V(i + 1, j)} C:${V(i + 1, j + 1)} 1 1 1`);
      lines.push(`Face ${k++}:    A:${V(i, j)} B:${V(i + 1, j + 1)} C:${V(i, j + 1)} 1 1 1`);
    }
  }
  return Buffer.from(lines.join('\n') + '\n');
}

// The page-side half of a run through window.vgaspin.run: the pictures come back as digests.
// Runs inside the page (page.evaluate).
export async function PageRun({files, ...options}) {
  const decoded = {};
  for (const [name, base64] of Object.entries(files || {})) {
    decoded[name] = Uint8Array.from(atob(base64), c => c.charCodeAt(0));
  }
  if (options.view) {
    options.view = {box: document.getElementById('screen'), canvas: document.getElementById('canvas'),
                    text: document.getElementById('text')};
  }
  const result = await window.vgaspin.run({...options, files: decoded, timing: true});
  const pictures = [];
  for (const picture of result.pictures) {
    const palette = picture.dac.map(v => (v << 2) | (v >> 4));
    const head = new TextEncoder().encode(`${picture.width}x${picture.rows}:`);
    const all = new Uint8Array(head.length + picture.pixels.length + palette.length);
    all.set(head, 0);
    all.set(picture.pixels, head.length);
    all.set(palette, head.length + picture.pixels.length);
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', all));
    pictures.push({retrace: picture.retrace, digest: Array.from(digest, b => b.toString(16).padStart(2, '0')).join('')});
  }
  return {status: result.status, stdout: result.stdout, stderr: result.stderr, trace: result.trace, pictures,
          firstFrameMs: result.firstFrameMs, draws: result.draws};
}

export function Base64Files(files) {
  return Object.fromEntries(Object.entries(files).map(([name, data]) => [name, Buffer.from(data).toString('base64')]));
}
