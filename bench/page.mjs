// The browser page's cost while the object spins: Chromium's own counters (the script's time and
// all the tasks' time of the page's renderer) over a stretch of the spinning. The page folder is
// measured as a user here gets it (its default drawing, the 2D canvas where WebGL is software as
// on this machine) and with ?canvas=webgl (WebGL whatever it runs on), and a second folder (the
// base build) beside them, interleaved. Prints the share of a core, median (range) of the rounds,
// and for a base the ratio of each page's script share to the base's round by round. With three
// pages each measures two thirds of the seconds, so a round takes about as long as two did.
//   node bench/page.mjs [--rounds N] [--seconds S] WEB_DIR [BASE_WEB_DIR]
import {Serve, LaunchChromium} from '../tests/web/support.mjs';
import path from 'node:path';

const args = process.argv.slice(2);
let rounds = 3, seconds = 10;
const dirs = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--rounds') rounds = Number(args[++i]);
  else if (args[i] === '--seconds') seconds = Number(args[++i]);
  else dirs.push(path.resolve(args[i]));
}
if (dirs.length < 1 || dirs.length > 2 || !(rounds >= 1) || !(seconds > 0)) {
  console.error('usage: node bench/page.mjs [--rounds N] [--seconds S] WEB_DIR [BASE_WEB_DIR]');
  process.exit(2);
}
const kSettleMs = 7000;  // the opening has played, the object spins

async function Measure(browser, url, seconds) {
  const page = await browser.newPage({viewport: {width: 1280, height: 960}});
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(url);
  await page.waitForTimeout(kSettleMs);
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map(m => [m.name, m.value]));
  const a = await metric();
  await page.waitForTimeout(seconds * 1000);
  const b = await metric();
  // How the page drew: the canvas's drawing, or - where the page has no choice (an older page).
  const kind = await page.evaluate(() => document.getElementById('canvas').vgaspinScreen?.kind || '-');
  await page.close();
  const span = b.Timestamp - a.Timestamp;
  return {kind, script: 100 * (b.ScriptDuration - a.ScriptDuration) / span, tasks: 100 * (b.TaskDuration - a.TaskDuration) / span};
}

const median = v => [...v].sort((x, y) => x - y)[Math.floor(v.length / 2)];
const show = v => `${median(v).toFixed(2)} (${Math.min(...v).toFixed(2)}-${Math.max(...v).toFixed(2)})`;

const servers = await Promise.all(dirs.map(d => Serve(d)));
// The pages measured: the folder's as it comes and with WebGL taken, then the base's as it comes.
const pages = [{label: 'A', server: 0, query: '', target: true},
               {label: 'A webgl', server: 0, query: '?canvas=webgl', target: true}];
if (dirs.length === 2) pages.push({label: 'B', server: 1, query: '', target: false});
const eachSeconds = pages.length > 2 ? seconds * 2 / 3 : seconds;
const browser = await LaunchChromium(['--autoplay-policy=no-user-gesture-required']);
const got = pages.map(() => ({script: [], tasks: [], kinds: new Set()}));
try {
  for (let r = 0; r < rounds; ++r) {
    const order = pages.map((_, i) => i);
    if (r % 2) order.reverse();
    for (const i of order) {
      const m = await Measure(browser, servers[pages[i].server].url + pages[i].query, eachSeconds);
      got[i].script.push(m.script), got[i].tasks.push(m.tasks), got[i].kinds.add(m.kind);
    }
  }
} finally {
  await browser.close();
  servers.forEach(s => s.close());
}
console.log(`${'browser page, spinning'.padEnd(28)} ${'page'.padEnd(9)} ${'script % of a core'.padEnd(22)} ${'target'.padStart(7)} ${'renderer tasks %'.padEnd(22)} drawn through`);
pages.forEach((p, i) => console.log(`${''.padEnd(28)} ${p.label.padEnd(9)} ${show(got[i].script).padEnd(22)} ` +
                                    `${(p.target ? '3.0' : '').padStart(7)} ${show(got[i].tasks).padEnd(22)} ${[...got[i].kinds].join(', ')}`));
if (dirs.length === 2) {
  // Round by round the two ran next to each other: their ratio holds when the machine's speed drifts.
  const base = got[2].script;
  for (const i of [0, 1]) {
    const ratios = got[i].script.map((a, r) => a / base[r]);
    console.log(`${''.padEnd(28)} ${(pages[i].label + '/B').padEnd(9)} ${show(ratios).padEnd(22)}`);
  }
}
console.log(`A: ${dirs[0]} (A webgl: the same with ?canvas=webgl), ${rounds} rounds of ${eachSeconds.toFixed(1)} s each`);
if (dirs.length === 2) console.log(`B: ${dirs[1]}`);
