import {LaunchChromium, Serve} from './support.mjs';
const b = await LaunchChromium(process.argv.slice(3));
for (const dir of process.env.DIRS.split(',')) {
  const server = await Serve(dir);
  const p = await b.newPage({viewport: {width: 1280, height: 960}});
  await p.addInitScript(() => {
    window.__t = {};
    for (const P of [WebGL2RenderingContext.prototype]) {
      for (const name of ['texSubImage2D', 'drawArrays', 'activeTexture']) {
        const f = P[name];
        P[name] = function (...a) { const t0 = performance.now(); const r = f.apply(this, a); const e = window.__t[name] || (window.__t[name] = [0, 0]); e[0] += performance.now() - t0; e[1]++; return r; };
      }
    }
  });
  await p.goto(server.url);
  await p.waitForTimeout(7000);
  const a = await p.evaluate(() => JSON.stringify([window.__t, window.__dm, window.__dn]));
  await p.waitForTimeout(Number(process.argv[2]) * 1000);
  const c = await p.evaluate(() => JSON.stringify([window.__t, window.__dm, window.__dn]));
  console.log(dir, a, c);
  await p.close(); server.close();
}
await b.close();
