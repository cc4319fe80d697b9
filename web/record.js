// The page's recorder: the shown pictures as an animated GIF, made as the desktop recorder
// makes it. Each frame has the DAC as its palette; a frame starts at the hundredth of a second
// nearest its picture's model time, so the rounding never adds up; a picture that would last
// less than 2 hundredths (which browsers stretch to 10) gives way to the next one, and a last
// one that short takes what it lacks from the frame before it. 640x480 by default, or the
// picture's own size with the pixel aspect byte that shows it at 4:3.
import {GIFEncoder} from './gifenc.esm.js';

const kTickNs = 10000000;
const kMinDelay = 2;

// For each of `to` output pixels, the picture pixel whose span holds its centre.
function NearestMap(from, to) {
  const map = new Uint16Array(to);
  for (let i = 0; i < to; ++i) map[i] = Math.min(Math.floor((2 * i + 1) * from / (2 * to)), from - 1);
  return map;
}

function Widen(v) {
  return (v << 2) | (v >> 4);
}

// Pixel aspect (width / height) = (byte + 15) / 64: shown at 4:3, a pixel is 4 * rows wide
// to 3 * width tall.
export function AspectByte(width, rows) {
  const byte = Math.floor((64 * 4 * rows + Math.floor(3 * width / 2)) / (3 * width)) - 15;
  return Math.min(255, Math.max(1, byte));
}

export class GifRecorder {
  constructor({native = false} = {}) {
    this.native = native;
    this.gif = GIFEncoder();
    this.held = null;  // {pixels, dac, width, rows, tick}
    this.last = null;  // the frame written last, kept until the next: {index, palette, delay, transparent}
    this.firstNs = 0;
    this.frames = 0;
  }

  Tick(tNs) {
    return Math.floor((tNs - this.firstNs + kTickNs / 2) / kTickNs);
  }

  // One shown picture: {tNs, width, rows, pixels, dac}; the views are copied.
  add(picture) {
    if (!this.held) {
      this.firstNs = picture.tNs;
      this.width = this.native ? picture.width : 640;
      this.height = this.native ? picture.rows : 480;
      this.aspect = this.native ? AspectByte(picture.width, picture.rows) : 0;
      this.canvas = new Uint32Array(this.width * this.height).fill(0xFFFFFFFF);  // no colour yet
      this.Hold(picture, 0);
      return;
    }
    const tick = this.Tick(picture.tNs);
    if (tick - this.held.tick >= kMinDelay && !this.LooksTheSame(picture)) {
      this.WriteHeld(tick - this.held.tick);
      this.Hold(picture, tick);
    } else {
      this.Hold(picture, this.held.tick);
    }
  }

  Hold(picture, tick) {
    this.held = {pixels: picture.pixels.slice(), dac: picture.dac.slice(), width: picture.width, rows: picture.rows,
                 rgb: Colours(picture.dac), tick};
  }

  LooksTheSame(picture) {
    const held = this.held;
    if (picture.width !== held.width || picture.rows !== held.rows) return false;
    // As the desktop recorder: with the same DAC, the same only when every index is (so a
    // picture drawn under a black palette is a frame of its own).
    if (picture.dac.every((v, i) => v === held.dac[i])) return picture.pixels.every((v, i) => v === held.pixels[i]);
    const rgb = Colours(picture.dac);
    for (let i = 0; i < picture.pixels.length; ++i) {
      if (rgb[picture.pixels[i]] !== held.rgb[held.pixels[i]]) return false;
    }
    return true;
  }

  // The held picture at the GIF's size as a frame of `delay` hundredths: pixels that keep their
  // colour take an index no changed pixel uses, made transparent, over the frame before.
  WriteHeld(delay) {
    this.Flush();
    const held = this.held, w = this.width, h = this.height;
    if (this.mapFor !== held.width + 'x' + held.rows) {
      this.columns = NearestMap(held.width, w);
      this.rows = NearestMap(held.rows, h);
      this.mapFor = held.width + 'x' + held.rows;
    }
    const index = new Uint8Array(w * h), changed = new Uint8Array(w * h), used = new Uint8Array(256);
    for (let y = 0; y < h; ++y) {
      const row = this.rows[y] * held.width;
      for (let x = 0; x < w; ++x) {
        const i = y * w + x, c = held.pixels[row + this.columns[x]];
        index[i] = c;
        if (this.canvas[i] !== held.rgb[c]) {
          this.canvas[i] = held.rgb[c];
          changed[i] = 1;
          used[c] = 1;
        }
      }
    }
    let transparent = used.indexOf(0);
    if (transparent >= 0) {
      for (let i = 0; i < index.length; ++i) if (!changed[i]) index[i] = transparent;
    }
    const palette = [];
    for (let i = 0; i < 256; ++i) palette.push([Widen(held.dac[3 * i]), Widen(held.dac[3 * i + 1]), Widen(held.dac[3 * i + 2])]);
    this.last = {index, palette, delay: Math.min(delay, 65535), transparent};
  }

  Flush() {
    if (!this.last) return;
    const f = this.last;
    this.gif.writeFrame(f.index, this.width, this.height, {
      palette: f.palette, delay: f.delay * 10, repeat: 0, dispose: 1,
      transparent: f.transparent >= 0, transparentIndex: Math.max(0, f.transparent),
    });
    this.last = null;
    ++this.frames;
  }

  // The GIF, ended at the model's time endNs.
  finish(endNs) {
    if (!this.held) {
      const black = {tNs: endNs, width: 320, rows: 400, pixels: new Uint8Array(320 * 400), dac: new Uint8Array(768)};
      this.add(black);
    }
    const delay = this.Tick(endNs) - this.held.tick;
    const lacking = delay < kMinDelay ? kMinDelay - delay : 0;
    if (lacking && this.last && this.last.delay >= kMinDelay + lacking) this.last.delay -= lacking;
    this.WriteHeld(delay + lacking);
    this.Flush();
    this.gif.finish();
    const bytes = this.gif.bytes();
    bytes[12] = this.aspect;  // the logical screen's pixel aspect
    return bytes;
  }
}

function Colours(dac) {
  const rgb = new Uint32Array(256);
  for (let i = 0; i < 256; ++i) rgb[i] = dac[3 * i] << 16 | dac[3 * i + 1] << 8 | dac[3 * i + 2];
  return rgb;
}
