// The demo page in a real browser: Debian's chromium, headless, loads it from a server on this
// machine, runs a blur on the sample, and the result must be the bytes the package gives under
// Node for the same decoded pixels; the opaque pixels on the canvas must be those bytes too.
// A screenshot of the page is kept as SCREENSHOT. Chromium is driven through its DevTools
// protocol over a pipe (no package needed).
//   node wasm/test/demo_test.mjs BUILD_FOLDER [SCREENSHOT]
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const build = path.resolve(process.argv[2] ?? 'build-wasm');
const screenshot = path.resolve(process.argv[3] ?? path.join(build, 'demo-test.png'));
const browser = process.env.CHROMIUM ?? '/usr/bin/chromium';

// ---- A server for the build folder (package/ and demo/), on the loopback address only ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.jpg': 'image/jpeg', '.png': 'image/png' };
const server = createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  const file = path.join(build, path.normalize(name));
  if (!file.startsWith(build + path.sep)) {
    response.writeHead(403).end();
    return;
  }
  try {
    const body = readFileSync(file);
    response.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
    response.end(body);
  } catch {
    response.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const options = { radius: 4 };
const url = `http://127.0.0.1:${server.address().port}/demo/index.html?test=blur&options=` +
  encodeURIComponent(JSON.stringify(options));

// ---- Chromium over the DevTools pipe (file descriptors 3 and 4) ----
const profile = mkdtempSync(path.join(tmpdir(), 'qor-chromium-'));
const chromium = spawn(browser, ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic',
  '--no-first-run', '--disable-background-networking', '--disable-component-update',
  '--disable-sync', '--disable-dev-shm-usage', `--user-data-dir=${profile}`,
  '--remote-debugging-pipe', '--window-size=1400,1000', 'about:blank'],
{ stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let chromiumLog = '';
chromium.stderr.on('data', (chunk) => { chromiumLog += chunk; });
const toBrowser = chromium.stdio[3], fromBrowser = chromium.stdio[4];
let nextId = 1, pending = new Map(), buffered = '';
fromBrowser.on('data', (chunk) => {
  buffered += chunk;
  let end;
  while ((end = buffered.indexOf('\0')) >= 0) {
    const message = JSON.parse(buffered.slice(0, end));
    buffered = buffered.slice(end + 1);
    const waiter = pending.get(message.id);
    if (waiter) {
      pending.delete(message.id);
      message.error ? waiter.reject(new Error(JSON.stringify(message.error))) : waiter.resolve(message.result);
    }
  }
});
function send(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  toBrowser.write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  return new Promise((resolve, reject) => pending.set(id, { resolve, reject }));
}

const deadline = setTimeout(() => {
  console.log('FAIL the page gave no result within 120 s');
  console.log(chromiumLog.slice(-2000));
  chromium.kill();
  process.exit(1);
}, 120000);

let result;
try {
  const { targetId } = await send('Target.createTarget', { url: 'about:blank' });
  const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
  await send('Page.enable', {}, sessionId);
  await send('Page.navigate', { url }, sessionId);
  for (;;) {
    const { result: value } = await send('Runtime.evaluate', {
      expression: "(() => { const r = document.getElementById('result'); return r && !r.hidden ? r.textContent : ''; })()",
      returnByValue: true }, sessionId);
    if (value.value) {
      result = JSON.parse(value.value);
      break;
    }
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  const shot = await send('Page.captureScreenshot', { format: 'png' }, sessionId);
  writeFileSync(screenshot, Buffer.from(shot.data, 'base64'));
  await send('Browser.close').catch(() => {});
} finally {
  clearTimeout(deadline);
  if (chromium.exitCode === null) {
    const ended = new Promise((resolve) => chromium.once('exit', resolve));
    chromium.kill();
    await ended;
  }
  server.close();
  // Chromium's helper processes may still be writing into the profile for a moment.
  for (let attempt = 0; ; ++attempt) {
    try {
      rmSync(profile, { recursive: true, force: true });
      break;
    } catch (error) {
      if (attempt === 20) {
        console.log(`note: ${profile} left behind: ${error.message}`);
        break;
      }
      await new Promise((resolve) => setTimeout(resolve, 250));
    }
  }
}

// ---- The page's result against the package under Node ----
if (result.error) {
  console.log(`FAIL the page failed: ${result.error}`);
  process.exit(1);
}
const q = await import(pathToFileURL(path.join(build, 'package/qorimaging.js')).href);
const input = { data: new Uint8ClampedArray(Buffer.from(result.input.rgba, 'base64')),
  width: result.input.width, height: result.input.height };
const expected = q.blur(input, options);
let hash = 0xcbf29ce484222325n;
for (const b of expected.data) hash = ((hash ^ BigInt(b)) * 0x100000001b3n) & 0xffffffffffffffffn;
assert.equal(result.level, 'WASM SIMD128');
assert.deepEqual([result.output.width, result.output.height], [expected.width, expected.height]);
assert.equal(result.output.digest, hash.toString(16).padStart(16, '0'), 'the browser gave other bytes');
assert.equal(result.opaqueDifferences, 0, 'the canvas shows other pixels than the result');
console.log(`demo page: blur ${JSON.stringify(options)} of the ${input.width} x ${input.height} ` +
  `sample in chromium = the package under Node (${result.output.digest}); screenshot ${screenshot}`);
