// The WebAssembly package against its peers under Node: opencv.js and wasm-vips, installed from
// the npm registry into a scratch folder on first run (never by the tests). Every row times a
// whole call from picture to picture on a 3840 x 2160 RGBA picture, as a page or a service
// would make it: the pixels into the module, the operation, the result's pixels out. The three
// run interleaved, round after round; the table gives each one's median in milliseconds.
//   node bench/wasm_bench.mjs [PACKAGE_FOLDER] [--rounds N]
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { readFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const args = process.argv.slice(2);
const roundsAt = args.indexOf('--rounds');
const rounds = roundsAt >= 0 ? Number(args.splice(roundsAt, 2)[1]) : 7;
const packageDir = path.resolve(args[0] ?? 'build-wasm/package');
const peersDir = path.resolve(process.env.QOR_BENCH_PEERS ?? path.join(packageDir, '../bench-peers'));
const peerVersions = ['wasm-vips@0.0.19', '@techstark/opencv-js@4.5.2'];

if (!existsSync(path.join(peersDir, 'node_modules/wasm-vips')) ||
    !existsSync(path.join(peersDir, 'node_modules/@techstark/opencv-js'))) {
  mkdirSync(peersDir, { recursive: true });
  console.log(`installing ${peerVersions.join(', ')} into ${peersDir}`);
  execFileSync('npm', ['install', '--no-save', '--no-audit', '--no-fund', '--prefix', peersDir,
    ...peerVersions], { stdio: 'inherit' });
}
const require = createRequire(path.join(peersDir, 'package.json'));

const q = await import(pathToFileURL(path.join(packageDir, 'qorimaging.js')).href);
// Not awaited: the module's own `then` hands back the module, which an await would follow again.
const cv = require('@techstark/opencv-js');
if (!cv.Mat) await new Promise((resolve) => { cv.onRuntimeInitialized = resolve; });
const Vips = (await import(pathToFileURL(require.resolve('wasm-vips')).href)).default;
const vips = await Vips();

// The picture: smooth gradients with a little texture, opaque.
const width = 3840, height = 2160;
const data = new Uint8ClampedArray(width * height * 4);
for (let y = 0, p = 0; y < height; ++y) {
  for (let x = 0; x < width; ++x, p += 4) {
    data[p] = (x * 255) / width;
    data[p + 1] = (y * 255) / height;
    data[p + 2] = ((x ^ y) & 63) * 3;
    data[p + 3] = 255;
  }
}
const picture = { data, width, height };

// opencv.js: a Mat from the pixels, the operation, the pixels out.
function withCv(operation) {
  return () => {
    const src = new cv.Mat(height, width, cv.CV_8UC4);
    src.data.set(data);
    const dst = new cv.Mat();
    operation(src, dst);
    const out = new Uint8Array(dst.data);
    src.delete(), dst.delete();
    return out;
  };
}
// wasm-vips: an image over the pixels, the operation, the pixels out.
function withVips(operation) {
  return () => {
    const image = vips.Image.newFromMemory(data, width, height, 4, 'uchar');
    const result = operation(image);
    const out = result.writeToMemory();
    if (result !== image) result.delete();
    image.delete();
    return out;
  };
}

const sharpenKernel = () => cv.matFromArray(3, 3, cv.CV_32F, [-1, -1, -1, -1, 16, -1, -1, -1, -1]
  .map((v) => v / 8));
const rows = [
  ['box blur 11 x 11', () => q.smooth(picture, { mode: 'box', strength: 5 }),
    withCv((s, d) => cv.blur(s, d, new cv.Size(11, 11))), null],
  ['median 3 x 3', () => q.smooth(picture, { mode: 'median', strength: 1 }),
    withCv((s, d) => cv.medianBlur(s, d, 3)), withVips((i) => i.median(3))],
  ['median 5 x 5', () => q.smooth(picture, { mode: 'median', strength: 2 }),
    withCv((s, d) => cv.medianBlur(s, d, 5)), withVips((i) => i.median(5))],
  ['Gaussian 3 x 3', () => q.smooth(picture, { mode: 'gaussian', strength: 1 }),
    withCv((s, d) => cv.GaussianBlur(s, d, new cv.Size(3, 3), 0)), null],
  ['sharpen 3 x 3', () => q.sharpen(picture),
    withCv((s, d) => { const k = sharpenKernel(); cv.filter2D(s, d, -1, k); k.delete(); }), null],
  ['dilate 3 x 3', () => q.morph(picture, { op: 'dilate' }),
    withCv((s, d) => { const k = cv.Mat.ones(3, 3, cv.CV_8U); cv.dilate(s, d, k); k.delete(); }),
    null],
  ['resize to 1920 x 1080', () => q.resize(picture, { size: [1920, 1080] }),
    withCv((s, d) => cv.resize(s, d, new cv.Size(1920, 1080), 0, 0, cv.INTER_AREA)),
    withVips((i) => i.resize(0.5))],
  ['rotate 90', () => q.rotate(picture, 90),
    withCv((s, d) => cv.rotate(s, d, cv.ROTATE_90_CLOCKWISE)), withVips((i) => i.rot90())],
  ['mirror left-right', () => q.mirror(picture, 0), withCv((s, d) => cv.flip(s, d, 1)),
    withVips((i) => i.flip('horizontal'))],
  ['grey', () => q.gray(picture), withCv((s, d) => cv.cvtColor(s, d, cv.COLOR_RGBA2GRAY)),
    withVips((i) => i.colourspace('b-w'))],
];

const median = (times) => [...times].sort((a, b) => a - b)[times.length >> 1];
function time(run) {
  const start = performance.now();
  run();
  return performance.now() - start;
}

console.log(`qorimaging ${q.level} vs opencv.js and wasm-vips under Node ${process.version}; ` +
  `${width} x ${height} RGBA, picture to picture, median of ${rounds} interleaved rounds (ms)`);
console.log('| operation | qorimaging | opencv.js | wasm-vips |');
console.log('|---|---:|---:|---:|');
for (const [name, ours, cvRun, vipsRun] of rows) {
  const times = [[], [], []];
  const runs = [ours, cvRun, vipsRun];
  runs.forEach((run) => run && run());  // warm-up
  for (let round = 0; round < rounds; ++round) {
    runs.forEach((run, i) => run && times[i].push(time(run)));
  }
  const cell = (i) => (runs[i] ? median(times[i]).toFixed(1) : '-');
  console.log(`| ${name} | ${cell(0)} | ${cell(1)} | ${cell(2)} |`);
}
const wasm = readFileSync(path.join(packageDir, 'qorimaging_core.wasm'));
console.log(`qorimaging_core.wasm: ${statSync(path.join(packageDir, 'qorimaging_core.wasm')).size} ` +
  `bytes, ${gzipSync(wasm, { level: 9 }).length} compressed (gzip -9)`);
process.exit(0);
