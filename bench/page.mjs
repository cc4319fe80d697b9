// The browser page's cost while the object spins: Chromium's own counters (the script's time and
// all the tasks' time of the page's renderer) over a stretch of the spinning, for one page folder
// or two side by side (interleaved). Prints the share of a core, median (range) of the rounds,
// and for two folders the ratio of their scripts' shares round by round.
//   node bench/page.mjs [--rounds N] [--seconds S] WEB_DIR [WEB_DIR_B]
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
const kSettleMs = 7000;  // the opening has played, the object spins

async function Measure(browser, url) {
  const page = await browser.newPage({viewport: {width: 1280, height: 960}});
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(url);
  await page.waitForTimeout(kSettleMs);
  const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map(m => [m.name, m.value]));
  const a = await metric();
  await page.waitForTimeout(seconds * 1000);
  const b = await metric();
  await page.close();
  const span = b.Timestamp - a.Timestamp;
  return {script: 100 * (b.ScriptDuration - a.ScriptDuration) / span, tasks: 100 * (b.TaskDuration - a.TaskDuration) / span};
}

const median = v => [...v].sort((x, y) => x - y)[Math.floor(v.length / 2)];
const show = v => `${median(v).toFixed(2)} (${Math.min(...v).toFixed(2)}-${Math.max(...v).toFixed(2)})`;

const servers = await Promise.all(dirs.map(d => Serve(d)));
const browser = await LaunchChromium(['--autoplay-policy=no-user-gesture-required']);
const got = dirs.map(() => ({script: [], tasks: []}));
try {
  for (let r = 0; r < rounds; ++r) {
    const order = dirs.map((_, i) => i);
    if (r % 2) order.reverse();
    for (const i of order) {
      const m = await Measure(browser, servers[i].url);
      got[i].script.push(m.script), got[i].tasks.push(m.tasks);
    }
  }
} finally {
  await browser.close();
  servers.forEach(s => s.close());
}
console.log(`${'browser page, spinning'.padEnd(28)} ${'build'.padEnd(5)} ${'script % of a core'.padEnd(22)} ${'target'.padStart(7)} ${'renderer tasks %'.padEnd(22)}`);
dirs.forEach((d, i) => console.log(`${''.padEnd(28)} ${'AB'[i].padEnd(5)} ${show(got[i].script).padEnd(22)} ${'3.0'.padStart(7)} ${show(got[i].tasks).padEnd(22)}`));
if (dirs.length === 2) {
  // Round by round the two ran next to each other: their ratio holds when the machine's speed drifts.
  const ratios = got[0].script.map((a, r) => a / got[1].script[r]);
  console.log(`${''.padEnd(28)} ${'A/B'.padEnd(5)} ${show(ratios).padEnd(22)}`);
}
dirs.forEach((d, i) => console.log(`${'AB'[i]}: ${d}`));
