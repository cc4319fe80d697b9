// The user's own show in the page: files dropped or picked (the three data files as they are,
// pictures placed by the converter's own code built for the page), a title from text, a GIF
// recording, the files to take home, and the show saved as one page that plays offline.
import {GifRecorder} from './record.js';

const kShowFiles = ['object.res', 'intro.res', 'exit.res'];
const kMaxFileBytes = 16 * 1024 * 1024;
const kMaxPageBytes = 1.5 * 1024 * 1024;  // what a saved show is meant to stay under
const kModelExtensions = ['obj', 'stl', 'ply', 'gltf', 'glb'];

const $ = id => document.getElementById(id);
let gCurrent = null;   // the show's files: {name: Uint8Array}
let gConverter = null; // the converter module, once loaded
let gRecording = null;

// --- messages: a line each, under the ones before; the oldest go past twelve ---
function Say(text, kind = '') {
  const line = document.createElement('div');
  line.textContent = text;
  if (kind) line.className = kind;
  $('show-messages').appendChild(line);
  while ($('show-messages').childNodes.length > 12) $('show-messages').firstChild.remove();
}
function ClearMessages() {
  $('show-messages').textContent = '';
}

// --- the converter: vgaspin-convert.js, loaded at its first use ---
function LoadScript(src) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = src;
    script.onload = resolve;
    script.onerror = () => reject(new Error(src + ' could not be loaded'));
    document.head.appendChild(script);
  });
}
async function Converter() {
  if (!gConverter) {
    if (typeof window.createVgaspinConvert !== 'function') await LoadScript('vgaspin-convert.js');
    gConverter = await window.createVgaspinConvert({print: () => {}, printErr: () => {}});
  }
  return gConverter;
}
function Report(m) {
  return m.UTF8ToString(m.ccall('ConvertReport', 'number', [], []));
}

// What vgaspin would make of the files: {runs, report}.
async function CheckFiles(files) {
  const m = await Converter();
  try { m.FS.mkdir('/check'); } catch (e) { /* there already */ }
  for (const name of kShowFiles) m.FS.writeFile('/check/' + name, files[name]);
  const runs = m.ccall('ConvertCheck', 'number', ['string'], ['/check']) === 1;
  return {runs, report: Report(m)};
}

// An RGBA image placed as vgaspin-res picture places it: {bytes, report}, or null with the
// reason said.
async function PlacePicture(image, options, label) {
  const m = await Converter();
  const at = m._malloc(image.data.length);
  try {
    m.HEAPU8.set(image.data, at);
    const ok = m.ccall('ConvertPicture', 'number',
                       ['number', 'number', 'number', 'number', 'number', 'number', 'number', 'string'],
                       [at, image.width, image.height, options.threshold ?? 127, options.invert ? 1 : 0, 0,
                        options.enlarge ? 1 : 0, '/picture.res']);
    const report = Report(m);
    if (!ok) {
      Say(label + ': ' + report, 'bad');
      return null;
    }
    return {bytes: m.FS.readFile('/picture.res'), report};
  } finally {
    m._free(at);
  }
}

// --- reading what the user gives ---
function Kind(name, bytes) {
  const lower = name.toLowerCase();
  if (kShowFiles.includes(lower)) return 'res';
  if (bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4E && bytes[3] === 0x47) return 'picture';
  if (bytes[0] === 0xFF && bytes[1] === 0xD8 && bytes[2] === 0xFF) return 'picture';
  const extension = lower.includes('.') ? lower.slice(lower.lastIndexOf('.') + 1) : '';
  if (kModelExtensions.includes(extension)) return 'model';
  if (['png', 'jpg', 'jpeg'].includes(extension)) return 'broken-picture';
  return 'other';
}

// The picture's pixels as the file holds them: no colour management, alpha not premultiplied.
async function DecodePicture(bytes) {
  const bitmap = await createImageBitmap(new Blob([bytes]), {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
  const canvas = document.createElement('canvas');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext('2d', {willReadFrequently: true});
  context.drawImage(bitmap, 0, 0);
  bitmap.close();
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

function MegaBytes(n) {
  return (n / (1024 * 1024)).toFixed(1) + ' MB';
}

// Files from the input or a drop: what they make of the show, checked, then the show again.
async function TakeFiles(fileList) {
  ClearMessages();
  const given = {};
  const slots = [$('show-slot').value, $('show-slot').value === 'intro.res' ? 'exit.res' : 'intro.res'];
  let pictures = 0;
  for (const file of Array.from(fileList)) {
    if (file.size > kMaxFileBytes) {
      Say(`${file.name}: too large (${MegaBytes(file.size)}); the page takes files up to 16 MB`, 'bad');
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const kind = Kind(file.name, bytes);
    if (kind === 'res') {
      given[file.name.toLowerCase()] = bytes;
    } else if (kind === 'picture') {
      if (pictures >= 2) {
        Say(`${file.name}: left out; the show has two pictures, the opening and the closing`, 'bad');
        continue;
      }
      let image;
      try {
        image = await DecodePicture(bytes);
      } catch (e) {
        Say(`${file.name}: not a PNG or JPEG picture this browser can read`, 'bad');
        continue;
      }
      const placed = await PlacePicture(image, {enlarge: $('show-enlarge').checked}, file.name);
      if (!placed) continue;
      const slot = slots[pictures++];
      given[slot] = placed.bytes;
      Say(`${file.name}: ${image.width}x${image.height} made into ${slot}, ${placed.report.split('\n').join('; ')}`);
    } else if (kind === 'model') {
      Say(`${file.name}: models are converted by vgaspin-res on the desktop (vgaspin-res mesh); ` +
          'bring its object.res here', 'bad');
    } else if (kind === 'broken-picture') {
      Say(`${file.name}: not a PNG or JPEG picture (its first bytes are neither)`, 'bad');
    } else {
      Say(`${file.name}: not a file the page takes: object.res, intro.res, exit.res, or a PNG or JPEG picture`, 'bad');
    }
  }
  if (Object.keys(given).length) await UseFiles(given);
}

// The show's files with the given ones in their places, if vgaspin would run them.
async function UseFiles(given) {
  const files = {...gCurrent, ...given};
  const check = await CheckFiles(files);
  if (!check.runs) {
    for (const line of check.report.split('\n')) if (line.includes('refused')) Say(line, 'bad');
    Say('The show goes on with the files it had.', 'bad');
    return false;
  }
  gCurrent = files;
  Say('The show starts again with ' + Object.keys(given).join(', ') + '.', 'good');
  Restart();
  return true;
}

function Restart(options) {
  if (gRecording && !(options && options.onPicture)) StopRecording(false);
  window.vgaspin.restart(gCurrent, options);
}

// --- a title from text: the lines set on a canvas, then placed by the converter ---
const kTitleFont = '"DejaVu Sans", "Verdana", sans-serif';
export function TitleImage(lines) {
  const canvas = document.createElement('canvas');
  const context = canvas.getContext('2d', {willReadFrequently: true});
  // As vgaspin-res title: the largest size up to 72 pixels a line at which the lines fit the
  // band's 239 rows and the page's 320 columns (533 pixels of the image at 4:3).
  let size = 72, widths = [];
  const Measure = () => {
    context.font = `bold ${size}px ${kTitleFont}`;
    widths = lines.map(line => {
      const m = context.measureText(line);
      return {left: m.actualBoundingBoxLeft, width: Math.ceil(m.actualBoundingBoxLeft + m.actualBoundingBoxRight)};
    });
  };
  for (;; --size) {
    Measure();
    const widest = Math.max(1, ...widths.map(w => w.width));
    if (size <= 5 || (Math.ceil(size * 1.164) * lines.length <= 239 && widest * 3 <= 320 * 5)) break;
  }
  const lineHeight = Math.ceil(size * 1.164), widest = Math.max(1, ...widths.map(w => w.width));
  canvas.width = widest;
  canvas.height = lineHeight * lines.length;
  context.font = `bold ${size}px ${kTitleFont}`;
  context.fillStyle = '#fff';
  context.textBaseline = 'alphabetic';
  lines.forEach((line, i) => {
    const x = (widest - widths[i].width) / 2 + widths[i].left;
    context.fillText(line, Math.round(x), Math.round(i * lineHeight + size * 0.928));
  });
  return context.getImageData(0, 0, canvas.width, canvas.height);
}

async function MakeTitle() {
  ClearMessages();
  const lines = ['show-line1', 'show-line2', 'show-line3'].map(id => $(id).value).filter(line => line.trim());
  if (!lines.length) {
    Say('A title needs at least one line of text.', 'bad');
    return;
  }
  const slot = $('show-slot').value;
  const placed = await PlacePicture(TitleImage(lines), {}, 'the title');
  if (!placed) return;
  Say(`The title made into ${slot}: ${placed.report.split('\n').join('; ')}`);
  await UseFiles({[slot]: placed.bytes});
}

// --- recording ---
function StartRecording() {
  ClearMessages();
  const recorder = new GifRecorder({native: $('show-native').checked});
  gRecording = recorder;
  $('show-record').textContent = 'Stop recording';
  Say('Recording from the start; Stop ends the show (its closing included) and offers the GIF.');
  Restart({
    capture: true,
    onPicture: picture => recorder.add(picture),
    onEnd: result => {
      if (gRecording !== recorder) return;
      StopRecording(result.status !== null, result);
    },
  });
}

function StopRecording(finished, result) {
  const recorder = gRecording;
  gRecording = null;
  $('show-record').textContent = 'Record';
  if (!finished || !recorder) {
    if (recorder) Say('The recording was left off: the show started again.', 'bad');
    return;
  }
  const bytes = recorder.finish(result.captureEndNs);
  Offer(new Blob([bytes], {type: 'image/gif'}), 'vgaspin.gif',
        `The recording: ${recorder.frames} frames, ${MegaBytes(bytes.length)}`);
  window.vgaspinRecording = bytes;
}

function EndShow() {
  // Escape, as the user would press it: the program plays its closing and ends.
  document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));
}

// --- taking things home ---
function Offer(blob, name, text) {
  const link = $('show-link');
  if (link.href) URL.revokeObjectURL(link.href);
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.textContent = text + ' (' + name + ')';
  link.hidden = false;
  link.click();
}

function Download(bytes, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function Base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

// Gzipped, then base64: the page saved as one file unpacks it with DecompressionStream.
async function Packed(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('gzip'));
  return Base64(new Uint8Array(await new Response(stream).arrayBuffer()));
}

async function Text(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(url + ': ' + response.status);
  return response.text();
}

// The program, the page's script and the three files in one HTML file that plays offline.
export async function SinglePage(files) {
  const [program, page, wasm] = await Promise.all([
    Text('vgaspin.js'), Text('page.js'),
    fetch('vgaspin.wasm').then(r => r.arrayBuffer()).then(b => new Uint8Array(b))]);
  const embedded = {wasm: await Packed(wasm), files: {}};
  for (const name of kShowFiles) embedded.files[name] = await Packed(files[name]);
  const script = text => '<script>' + text.replace(/<\/(script)/gi, '<\\/$1') + '</script>';
  const style = document.querySelector('style').textContent;
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>vgaspin: a show</title>
<style>${style}</style>
</head>
<body>
<main>
  <h1>vgaspin</h1>
  <p>A show made with vgaspin: its program and its files are inside this page, which plays
  offline. Escape ends it; Alt+Enter or F11: fullscreen.</p>
  <div class="bar"><button id="fullscreen" type="button">Fullscreen</button><button id="again" type="button" hidden>Again</button><span id="status">Loading…</span></div>
  <div id="screen"><canvas id="canvas" width="320" height="400" tabindex="0"></canvas><pre id="text" hidden></pre></div>
  <div id="pictures"></div>
  <pre id="trace"></pre>
</main>
${script('window.vgaspinEmbedded = ' + JSON.stringify(embedded) + ';')}
${script(program)}
${script(page)}
</body>
</html>
`;
}

async function SaveShow() {
  try {
    const html = await SinglePage(gCurrent);
    if (html.length > kMaxPageBytes) {
      Say(`The page is ${MegaBytes(html.length)}, more than 1.5 MB: its files are large.`, 'bad');
    }
    Offer(new Blob([html], {type: 'text/html'}), 'vgaspin-show.html', `The show as one page, ${MegaBytes(html.length)}`);
  } catch (e) {
    Say('The show could not be saved: ' + e.message, 'bad');
  }
}

// A failure on the way is a line in the page; the show goes on.
function Guarded(promise) {
  return promise.catch(e => {
    const what = e && e.errno !== undefined ? 'the converter\'s file system refused (errno ' + e.errno + ')' : String(e && e.message || e);
    Say('That did not work: ' + what + '. The show goes on.', 'bad');
    console.error(e);
  });
}

async function Start() {
  const query = new URLSearchParams(window.location.search);
  if (query.has('keys') || query.get('headless') === '1' || query.get('capture') === '1' || query.get('run') === '0') return;
  if (window.vgaspinEmbedded) return;
  try {
    gCurrent = await window.vgaspin.files();
  } catch (e) {
    return;  // the page could not read its own files: it says so itself
  }
  $('show').hidden = false;
  $('show-input').addEventListener('change', event => {
    Guarded(TakeFiles(event.target.files)).finally(() => { event.target.value = ''; });
  });
  $('show-title').addEventListener('click', () => Guarded(MakeTitle()));
  $('show-record').addEventListener('click', () => (gRecording ? EndShow() : StartRecording()));
  $('show-download').addEventListener('click', () => {
    for (const name of kShowFiles) Download(gCurrent[name], name);
  });
  $('show-save').addEventListener('click', () => SaveShow());
  document.addEventListener('dragover', event => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', event => {
    if (!event.relatedTarget) document.body.classList.remove('dropping');
  });
  document.addEventListener('drop', event => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    if (event.dataTransfer && event.dataTransfer.files.length) Guarded(TakeFiles(event.dataTransfer.files));
  });
  window.vgaspinShow = {files: () => gCurrent, take: TakeFiles, singlePage: () => SinglePage(gCurrent), TitleImage};
}

Start();
