import {LaunchChromium, Serve} from './support.mjs';
const b = await LaunchChromium();
for (const dir of process.env.DIRS.split(',')) {
  const server = await Serve(dir);
  const p = await b.newPage({viewport: {width: 1280, height: 960}});
  const cdp = await p.context().newCDPSession(p);
  await p.goto(server.url);
  await p.waitForTimeout(7000);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', {interval: 100});
  await cdp.send('Profiler.start');
  await p.waitForTimeout(8000);
  const {profile} = await cdp.send('Profiler.stop');
  // self time per function
  const byId = new Map(profile.nodes.map(n => [n.id, n]));
  const counts = new Map();
  for (const s of profile.samples) counts.set(s, (counts.get(s) || 0) + 1);
  const self = new Map();
  let total = 0;
  for (const [id, c] of counts) {
    const n = byId.get(id); const name = n.callFrame.functionName || '(anon)';
    if (name === '(idle)' || name === '(program)') continue;
    const key = name + ' ' + n.callFrame.url.split('/').pop() + ':' + n.callFrame.lineNumber;
    self.set(key, (self.get(key) || 0) + c); total += c;
  }
  const dt = (profile.endTime - profile.startTime) / 1e6;
  console.log(dir, 'busy samples', total, 'of', profile.samples.length, 'span s', dt.toFixed(1));
  [...self].sort((a, b) => b[1] - a[1]).slice(0, 25).forEach(([k, c]) => console.log('  ', (100 * c / profile.samples.length).toFixed(3) + '%', k));
  await p.close(); server.close();
}
await b.close();
