import {LaunchChromium, Serve} from './support.mjs';
const b = await LaunchChromium(process.argv.slice(3));
for (const dir of ['/tmp/wgA', '/tmp/wgB', '/tmp/wgA', '/tmp/wgB']) {
  const server = await Serve(dir);
  const p = await b.newPage({viewport: {width: 1280, height: 960}});
  await p.goto(server.url);
  await p.waitForTimeout(7000);
  const a = await p.evaluate(() => [window.__dm, window.__dn]);
  await p.waitForTimeout(Number(process.argv[2]) * 1000);
  const c = await p.evaluate(() => [window.__dm, window.__dn]);
  console.log(dir, 'draw ms per picture', ((c[0] - a[0]) / (c[1] - a[1])).toFixed(4), 'pictures', c[1] - a[1]);
  await p.close(); server.close();
}
await b.close();
