// The viewer's web page in Debian's chromium, headless, driven by puppeteer-core:
//   1. the first frames equal quorl-shot's start picture of the default level;
//   2. after Up for a second and Left, the player rests where quorl-shot --play
//      of the same keys puts it (the page runs on its own clock, so within a
//      tolerance), and the canvas equals quorl-shot's picture of the page's
//      exact pose;
//   3. a quorl-level grid 3 level dropped on the page is shown (the canvas
//      equals quorl-shot's picture of that level at the page's pose);
//   4. a truncated file dropped on the page gives one line saying why (the
//      reason quorl-level check gives), and the grid level stays and keeps
//      being drawn;
//   5. the file button and ?level=NAME.boo open levels as well; the viewer's
//      F10, F12, F11 and M work in the page;
//   6. ?level= names that climb out of the page's folder or name another
//      server are refused without a request, and the default level stays.
//
//   node page_test.mjs PAGE_DIR HOST_BIN SOURCE_DIR WORK_DIR
// PAGE_DIR: build-web/page; HOST_BIN: the native bin directory (quorl,
// quorl-shot, quorl-level). WORK_DIR is made afresh; it ends up holding web.png, a picture
// of the page. The browser is QUORL_CHROMIUM, or chromium on the PATH.
import { execFileSync, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

const [pageDir, hostBin, sourceDir, workDir] = process.argv.slice(2);
if (!workDir) {
  console.error('usage: node page_test.mjs PAGE_DIR HOST_BIN SOURCE_DIR WORK_DIR');
  process.exit(2);
}
const require = createRequire(import.meta.url);
const puppeteer = require('puppeteer-core');
const { serve } = await import(pathToFileURL(path.join(sourceDir, 'web', 'serve.mjs')).href);

const W = 320, H = 240;
let passed = 0, failed = 0;
function check(ok, what, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok: ${what}`);
  } else {
    failed++;
    console.log(`FAILED: ${what}${detail ? '\n  ' + detail : ''}`);
  }
  return ok;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- native tools ---------------------------------------------------------
const run = (tool, args) => execFileSync(path.join(hostBin, tool), args, { encoding: 'utf8' });

// An 8-bit RGB PNG as quorl-shot writes it (or RGBA, as a browser does),
// decoded to RGB, one byte per channel.
function readPng(file) {
  const b = fs.readFileSync(file);
  let pos = 8, w = 0, h = 0, bpp = 3;
  const idat = [];
  while (pos < b.length) {
    const len = b.readUInt32BE(pos), type = b.toString('latin1', pos + 4, pos + 8);
    const data = b.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      w = data.readUInt32BE(0);
      h = data.readUInt32BE(4);
      if (data[8] !== 8 || (data[9] !== 2 && data[9] !== 6) || data[12] !== 0)
        throw new Error(`${file}: not an 8-bit RGB or RGBA PNG without interlace`);
      bpp = data[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = w * bpp, px = Buffer.alloc(stride * h);
  for (let y = 0; y < h; y++) {
    const f = raw[y * (stride + 1)], src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? px[y * stride + x - bpp] : 0;
      const up = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? px[(y - 1) * stride + x - bpp] : 0;
      let v = src[x];
      if (f === 1) v += a;
      else if (f === 2) v += up;
      else if (f === 3) v += (a + up) >> 1;
      else if (f === 4) {
        const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      px[y * stride + x] = v & 255;
    }
  }
  const rgb = Buffer.alloc(w * h * 3);
  for (let i = 0; i < w * h; i++) {
    if (bpp === 4 && px[4 * i + 3] !== 255)
      throw new Error(`${file}: a pixel that is not opaque`);
    px.copy(rgb, 3 * i, bpp * i, bpp * i + 3);
  }
  return { w, h, rgb };
}

// quorl-shot's picture of a level: at the start, or at an exact pose.
function shot(level, name, pose) {
  const out = path.join(workDir, name + '.png');
  const args = [level, '--out', out];
  if (pose)
    args.push('--eye', pose.eye, '--angles', pose.angles);
  run('quorl-shot', args);
  return readPng(out);
}

// Pixels of the canvas that differ from the picture. The canvas is the
// window's content, which holds the frame at its top left and is one pixel
// wider and taller than it, as on the desktop; that margin stays black.
function differences(shown, png) {
  const { w, h, rgba } = shown;
  if (png.w !== W || png.h !== H || w < W || h < H)
    return -1;
  let n = 0;
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const i = 4 * (y * w + x), j = 3 * (y * W + x);
      const want = x < W && y < H ? [png.rgb[j], png.rgb[j + 1], png.rgb[j + 2]] : [0, 0, 0];
      if (rgba[i] !== want[0] || rgba[i + 1] !== want[1] || rgba[i + 2] !== want[2] || rgba[i + 3] !== 255)
        n++;
    }
  return n;
}

// ---- the page -------------------------------------------------------------
fs.rmSync(workDir, { recursive: true, force: true });
fs.mkdirSync(workDir, { recursive: true });
const site = path.join(workDir, 'site');
fs.cpSync(pageDir, site, { recursive: true });
const grid = path.join(site, 'grid3.boo');
run('quorl-level', ['grid', '3', '-o', grid]);
const gridBytes = fs.readFileSync(grid);
const truncated = gridBytes.subarray(0, Math.floor(gridBytes.length / 2));
fs.writeFileSync(path.join(workDir, 'truncated.boo'), truncated);

function findChromium() {
  if (process.env.QUORL_CHROMIUM)
    return process.env.QUORL_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try {
        fs.accessSync(p, fs.constants.X_OK);
        return p;
      } catch { /* next */ }
    }
  }
  throw new Error('no chromium on the PATH (set QUORL_CHROMIUM to the browser)');
}

// The server's root holds the page's folder, site/, and a level beside it
// that the page must not reach.
fs.copyFileSync(grid, path.join(workDir, 'outside.boo'));
const { server, port } = await serve(workDir, 0);
const requests = [];
server.on('request', (req) => requests.push(req.url));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorl-chromium-'));
const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  `--user-data-dir=${profile}`, '--window-size=800,700'];
// Chromium refuses to start as root with its sandbox on.
if (process.getuid?.() === 0)
  args.push('--no-sandbox');
const browser = await puppeteer.launch({
  executablePath: findChromium(), headless: true, args,
  userDataDir: profile,
});
const base = `http://127.0.0.1:${port}/site/`;

try {
  const page = await browser.newPage();
  const logs = [];
  page.on('console', (m) => logs.push(`console: ${m.text()}`));
  page.on('pageerror', (e) => logs.push(`page error: ${e.message}`));

  // Polls fn in the page until it gives a true value; the value is returned.
  async function until(what, fn, arg, seconds = 60) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const v = await page.evaluate(fn, arg);
      if (v)
        return v;
      if (Date.now() > end)
        throw new Error(`timed out waiting for ${what}\n${logs.join('\n')}`);
      await sleep(100);
    }
  }
  const frames = () => page.evaluate(() => Module.framesShown);
  const pose = () => page.evaluate(() => {
    const [eye, angles] = UTF8ToString(Module.ccall('quorl_web_pose', 'number', [], [])).split(' ');
    return { eye, angles };
  });
  const canvas = () => page.evaluate(() => {
    const c = document.getElementById('screen');
    return { w: c.width, h: c.height, rgba: Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data) };
  });
  // The player at rest: the same pose over a few frames in a row; then the
  // picture on the canvas is the picture of that pose.
  async function rest() {
    let last = null, same = 0;
    const end = Date.now() + 30000;
    while (same < 3) {
      if (Date.now() > end)
        throw new Error('the player never came to rest');
      const f0 = await frames();
      while ((await frames()) < f0 + 3)
        await sleep(20);
      const p = await pose();
      same = last && p.eye === last.eye && p.angles === last.angles ? same + 1 : 0;
      last = p;
    }
    return { pose: last, pixels: await canvas() };
  }
  const status = () => page.evaluate(() => document.getElementById('status').textContent);
  async function drop(name, bytes) {
    const before = await page.evaluate(() => Module.levelsOpened());
    await page.evaluate((name, data) => {
      const file = new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name);
      const dt = new DataTransfer();
      dt.items.add(file);
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, bubbles: true, cancelable: true }));
    }, name, Buffer.from(bytes).toString('base64'));
    await until(`${name} handed to the viewer`, (n) => Module.levelsOpened() > n, before);
  }

  await page.goto(base, { waitUntil: 'load' });
  await until('the first frame', () => typeof Module !== 'undefined' && Module.calledRun && Module.framesShown > 0);
  check(true, 'the page draws frames');

  // 1. The start.
  const defaultLevel = path.join(site, 'level.boo');
  let r = await rest();
  let d = differences(r.pixels, shot(defaultLevel, 'start'));
  check(d === 0, 'the first frame equals quorl-shot\'s start picture', `${d} pixels differ`);
  check(await page.evaluate(() => getComputedStyle(document.getElementById('screen')).imageRendering) === 'pixelated',
    'the canvas shows sharp pixels');
  // The largest whole factor at which the page still fits the browser's
  // window, for windows of a few sizes: one more and the page would scroll.
  const fits = () => {
    const e = document.documentElement;
    return e.scrollWidth <= innerWidth && e.scrollHeight <= innerHeight;
  };
  for (const [width, height] of [[800, 700], [1280, 900], [500, 330], [1000, 520]]) {
    await page.setViewport({ width, height });
    const f = await frames();
    while ((await frames()) < f + 2)
      await sleep(20);
    const fit = await page.evaluate((fitsSrc) => {
      const fits = eval(fitsSrc);
      const c = document.getElementById('screen'), r = c.getBoundingClientRect();
      const k = r.width / c.width;
      if (r.height / c.height !== k)
        return { k: NaN };
      const now = fits();
      c.style.width = c.width * (k + 1) + 'px';
      c.style.height = c.height * (k + 1) + 'px';
      const more = fits();
      dispatchEvent(new Event('resize'));
      return { k, now, more };
    }, `(${fits})`);
    check(Number.isInteger(fit.k) && fit.k >= 1 && (fit.now || fit.k === 1) && !fit.more,
      `in a ${width} x ${height} window the canvas is scaled by the largest whole factor that fits`, JSON.stringify(fit));
  }
  await page.setViewport({ width: 800, height: 600 });

  // 2. Keys: Up for a second, then Left for half a second.
  await page.keyboard.down('ArrowUp');
  await sleep(1000);
  await page.keyboard.up('ArrowUp');
  await page.keyboard.down('ArrowLeft');
  await sleep(500);
  await page.keyboard.up('ArrowLeft');
  r = await rest();
  const script = path.join(workDir, 'keys.keys');
  fs.writeFileSync(script, '0 forward\n250 left\n375 none\n1000 none\n');
  const played = run('quorl-shot', [defaultLevel, '--play', script]);
  const m = /eye=([-\d.]+),([-\d.]+),([-\d.]+) angles=([-\d.]+),([-\d.]+),([-\d.]+)/.exec(played);
  const [px, py] = r.pose.eye.split(',').map(Number), heading = Number(r.pose.angles.split(',')[2]);
  const dist = Math.hypot(px - Number(m[1]), py - Number(m[2]));
  console.log(`   the page rests ${dist.toFixed(1)} units and ${Math.abs(heading - Number(m[6])).toFixed(3)} rad from quorl-shot --play`);
  // Key presses land within a few frames of the wanted time: at walking
  // speed that is some tens of units and a few hundredths of a radian.
  check(dist < 80, 'the page walks as quorl-shot --play does', `${dist.toFixed(1)} units apart: page ${r.pose.eye}, quorl-shot ${m.slice(1, 4)}`);
  check(Math.abs(heading - Number(m[6])) < 0.1, 'the page turns as quorl-shot --play does', `page ${heading}, quorl-shot ${m[6]}`);
  check(dist > 0 && Math.hypot(px, py) > 0, 'the player moved');
  d = differences(r.pixels, shot(defaultLevel, 'walked', r.pose));
  check(d === 0, 'after the walk the canvas equals quorl-shot at the page\'s pose', `${d} pixels differ at ${r.pose.eye} ${r.pose.angles}`);

  // 3. A second level, dropped on the page.
  await drop('grid3.boo', gridBytes);
  let text = '';
  const gridShown = async () => {
    r = await rest();
    return differences(r.pixels, shot(grid, 'grid', r.pose));
  };
  d = await gridShown();
  check(d === 0, 'a dropped grid level is shown', `${d} pixels differ from quorl-shot of grid3.boo at ${r.pose.eye} ${r.pose.angles}`);

  // 4. A truncated file: one line says why; the grid level stays, drawn on.
  // The line names the file as it was dropped (the page stores it under a
  // name of its own), and the reason is the one quorl-level check and the
  // desktop viewer give for the same file.
  await drop('my truncated.boo', truncated);
  text = await until('the error line', () => document.getElementById('status').textContent);
  const checked = spawnSync(path.join(hostBin, 'quorl-level'), ['check', 'truncated.boo'], { cwd: workDir, encoding: 'utf8' });
  const reason = (/^quorl-level: truncated\.boo: (.+)$/m.exec(checked.stderr) || [])[1];
  check(checked.status === 1 && reason, 'quorl-level check refuses the truncated file', checked.stderr);
  const desktop = spawnSync(path.join(hostBin, 'quorl'), ['truncated.boo'],
    { cwd: workDir, encoding: 'utf8', env: { ...process.env, DISPLAY: '', WAYLAND_DISPLAY: '' } });
  check(desktop.status === 255 && desktop.stderr.split('\n').includes(`truncated.boo: ${reason}`),
    'the desktop viewer gives the same reason', desktop.stderr);
  check(text === `my truncated.boo: ${reason}; still showing the level loaded before`,
    'a truncated file gives one line naming it and why, as quorl-level check says it',
    `${JSON.stringify(text)}, quorl-level check: ${JSON.stringify(reason)}`);
  const f0 = await frames();
  d = await gridShown();
  check(d === 0 && (await frames()) > f0, 'the grid level stays and is drawn on', `${d} pixels differ`);
  check(await status() === text, 'the line stays until the next file');
  await page.screenshot({ path: path.join(workDir, 'web.png') });

  // 5. The file button, and a level named in the address.
  const input = await page.$('#file');
  await input.uploadFile(defaultLevel);
  await until('the file button\'s level', (n) => Module.levelsOpened() > n, 2);
  r = await rest();
  d = differences(r.pixels, shot(defaultLevel, 'picked', r.pose));
  check(d === 0, 'a level picked with the file button is shown', `${d} pixels differ`);
  check(/^level\.boo: loaded$/.test(await status()), 'a level that loads replaces the error line',
    JSON.stringify(await status()));

  // 6. The viewer's other keys: F10 puts the frame rate in the title, F12
  // saves the frame (a download here), F11 and M take the screen and the
  // pointer.
  await page.keyboard.press('F10');
  const title = await until('the frame rate in the title', () => / fps/.test(document.title) && document.title);
  check(/^beQuorl - [\d.]+ fps/.test(title), 'F10 shows the frame rate in the title', title);
  await page.keyboard.press('F10');
  await until('the plain title', () => document.title === 'beQuorl');
  const downloads = path.join(workDir, 'downloads');
  fs.mkdirSync(downloads);
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  r = await rest();
  await page.keyboard.press('F12');
  const end = Date.now() + 20000;
  let saved = [];
  while (Date.now() < end && !(saved = fs.readdirSync(downloads).filter((f) => /^quorl-\d{8}-\d{6}\.png$/.test(f))).length)
    await sleep(100);
  check(saved.length === 1, 'F12 downloads quorl-YYYYMMDD-HHMMSS.png', fs.readdirSync(downloads).join(' '));
  if (saved.length === 1) {
    const want = shot(defaultLevel, 'f12', r.pose), got = readPng(path.join(downloads, saved[0]));
    const same = got.w === want.w && got.h === want.h && got.rgb.equals(want.rgb);
    check(same, 'the screenshot is quorl-shot\'s picture of the same pose', `${got.w}x${got.h}`);
  }
  await page.keyboard.press('F11');
  const full = await until('full screen', () => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    return document.fullscreenElement === document.getElementById('box') &&
      { k: r.width / c.width, ky: r.height / c.height, cw: c.width, ch: c.height, w: innerWidth, h: innerHeight };
  }, null, 10).catch(() => null);
  check(full && Number.isInteger(full.k) && full.k === full.ky &&
        ((full.k + 1) * full.cw > full.w || (full.k + 1) * full.ch > full.h),
    'F11 puts the canvas in full screen at the largest whole factor', JSON.stringify(full));
  await page.keyboard.press('F11');
  check(await until('the page again', () => document.fullscreenElement === null, null, 10).catch(() => false),
    'F11 again brings the page back');

  // M: mouse look; moving the mouse sideways turns the view.
  await page.mouse.move(400, 300);
  r = await rest();
  const before = Number(r.pose.angles.split(',')[2]);
  await page.keyboard.press('m');
  const locked = await until('the pointer captured', () => document.pointerLockElement === document.getElementById('screen'), null, 10).catch(() => false);
  check(locked, 'M captures the pointer');
  for (let i = 1; i <= 10; i++)
    await page.mouse.move(400 - 10 * i, 300);
  r = await rest();
  const after = Number(r.pose.angles.split(',')[2]);
  check(after !== before, 'the captured mouse turns the view', `heading ${before} then ${after}`);
  await page.keyboard.press('m');
  check(await until('the pointer free', () => document.pointerLockElement === null, null, 10).catch(() => false),
    'M again lets the pointer go');

  // ?level=NAME: a level in the page's folder. Names that would climb out of
  // it or reach another server are refused without a request; a name the
  // server does not have says so. Either way the default level stays.
  await page.goto(base + '?level=grid3.boo', { waitUntil: 'load' });
  await until('the level named in the address', () => typeof Module !== 'undefined' && Module.levelsOpened() > 0);
  d = await gridShown();
  check(d === 0, '?level=grid3.boo opens that level', `${d} pixels differ`);
  const start = shot(defaultLevel, 'start-again');
  const refused = /: not a level in the page's folder/, missing = /: cannot be fetched: the server answered 404/;
  const other = await serve(site, 0);
  const otherRequests = [];
  other.server.on('request', (req) => otherRequests.push(req.url));
  requests.length = 0;
  for (const [name, why] of [
    ['missing.boo', missing],
    ['../outside.boo', refused],
    ['sub/../../outside.boo', refused],
    ['./grid3.boo', refused],
    ['/outside.boo', refused],
    ['sub\\..\\..\\outside.boo', refused],
    ['%2e%2e/outside.boo', missing],
    [`//127.0.0.1:${other.port}/grid3.boo`, refused],
    [`http://127.0.0.1:${other.port}/grid3.boo`, refused],
  ]) {
    await page.goto(base + '?level=' + encodeURIComponent(name), { waitUntil: 'load' });
    text = await until(`the error line for ${name}`, () => document.getElementById('status').textContent);
    check(text.startsWith(name + ':') && why.test(text), `?level=${name} is refused or not found`, JSON.stringify(text));
    r = await rest();
    d = differences(r.pixels, start);
    check(d === 0, `after ?level=${name} the default level stays`, `${d} pixels differ`);
  }
  const escaped = requests.filter((u) => !path.posix.normalize(decodeURIComponent(new URL(u, base).pathname)).startsWith('/site/'));
  check(escaped.length === 0, 'no request left the page\'s folder', escaped.join(' '));
  check(otherRequests.length === 0, 'no request went to another server', otherRequests.join(' '));
  other.server.close();
  if (logs.some((l) => l.startsWith('page error')))
    check(false, 'no script errors on the page', logs.join('\n'));
} catch (e) {
  check(false, 'the page test ran to its end', e.stack || String(e));
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
