// Every picture command of the package against `qorimg CMD` of the native build on the same
// pictures: written here as PNG (RGBA, alpha varied), qorimg writes its result as BMP (the
// object's rows as stored), and the bytes must be the function's.
//   node wasm/test/qorimg_test.mjs PACKAGE_FOLDER QORIMG
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { deflateSync, inflateSync } from 'node:zlib';

const [packageDir, qorimg] = process.argv.slice(2).map((p) => path.resolve(p));
const q = await import(pathToFileURL(path.join(packageDir, 'qorimaging.js')).href);
const scratch = mkdtempSync(path.join(tmpdir(), 'qor-qorimg-'));

// A picture of gradients, a disc and varied alpha, from a fixed seed.
function picture(width, height, seed) {
  const data = new Uint8ClampedArray(width * height * 4);
  let state = seed;
  const next = () => (state = (Math.imul(state, 1103515245) + 12345) >>> 0) >>> 16;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const p = 4 * (y * width + x);
      const inside = (x - width / 2) ** 2 + (y - height / 2) ** 2 < (height / 3) ** 2;
      data[p] = (x * 255) / width + (next() & 15);
      data[p + 1] = inside ? 230 : (y * 255) / height;
      data[p + 2] = ((x + y) * 2) & 255;
      data[p + 3] = inside ? 255 : next() % 5 === 0 ? next() & 255 : 255;
    }
  }
  return { data, width, height };
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
// An 8-bit RGBA PNG, no filtering.
function writePng(file, { data, width, height }) {
  const chunk = (type, body) => {
    const out = Buffer.alloc(12 + body.length);
    out.writeUInt32BE(body.length, 0);
    out.write(type, 4, 'latin1');
    body.copy(out, 8);
    out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0), header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (1 + width * 4));
  for (let y = 0; y < height; ++y) raw.set(data.subarray(y * width * 4, (y + 1) * width * 4), y * (1 + width * 4) + 1);
  writeFileSync(file, Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]));
}
// A 32-bit BMP as the image-object library writes it: BGRA rows bottom first.
function readBmp(file) {
  const bytes = readFileSync(file);
  const offset = bytes.readUInt32LE(10), width = bytes.readInt32LE(18), height = bytes.readInt32LE(22);
  assert.equal(bytes.readUInt16LE(28), 32, `${file} is not 32-bit`);
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const s = offset + 4 * ((height - 1 - y) * width + x), d = 4 * (y * width + x);
      data[d] = bytes[s + 2], data[d + 1] = bytes[s + 1], data[d + 2] = bytes[s], data[d + 3] = bytes[s + 3];
    }
  }
  return { data, width, height };
}

// An 8-bit RGB or RGBA PNG, as the library's fit writes it (any filter, no interlacing).
function readPng(file) {
  const bytes = readFileSync(file);
  let at = 8, width = 0, height = 0, channels = 0;
  const compressed = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0), height = body.readUInt32BE(4);
      assert.equal(body[8], 8), assert.equal(body[12], 0);
      channels = { 2: 3, 6: 4 }[body[9]];
    } else if (type === 'IDAT') {
      compressed.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(compressed)), stride = width * channels;
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? rows[y * stride + i - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + i] : 0;
      const corner = y > 0 && i >= channels ? rows[(y - 1) * stride + i - channels] : 0;
      const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
      const predicted = [0, left, up, (left + up) >> 1,
        pa <= pb && pa <= pc ? left : pb <= pc ? up : corner][filter];
      rows[y * stride + i] = (line[i] + predicted) & 255;
    }
  }
  const data = new Uint8ClampedArray(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    data.set(rows.subarray(i * channels, i * channels + 3), 4 * i);
    data[4 * i + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { data, width, height };
}
const joined = (...planes) => Buffer.concat(planes.map((p) => Buffer.from(p)));

const a = picture(67, 41, 1), b = picture(45, 30, 2), c = picture(30, 50, 3);
const files = { a: path.join(scratch, 'a.png'), b: path.join(scratch, 'b.png'), c: path.join(scratch, 'c.png') };
writePng(files.a, a), writePng(files.b, b), writePng(files.c, c);
const out = path.join(scratch, 'out.bmp');
const outPng = path.join(scratch, 'out.png'), outYuv = path.join(scratch, 'out.yuv');
const even = picture(66, 40, 4), frame = q.to_yv12(even), planes = q.yuv420(even);
const files2 = { yv12: path.join(scratch, 'frame.yuv'), yuv420: path.join(scratch, 'planes.yuv') };
writeFileSync(files2.yv12, joined(frame.y, frame.v, frame.u));
writeFileSync(files2.yuv420, joined(planes.y, planes.u, planes.v));
const evenFile = path.join(scratch, 'even.png');
writePng(evenFile, even);

// [qorimg arguments with IN and OUT in place, the package's call]
const cases = [
  [['blur', 'A', 'OUT', '3'], () => q.blur(a, { radius: 3 })],
  [['blur-ex', 'A', 'OUT', '5'], () => q.blur_ex(a, 5)],
  [['smooth', 'A', 'OUT'], () => q.smooth(a)],
  [['smooth', 'A', 'OUT', '--mode', '0', '--strength', '4'], () => q.smooth(a, { mode: 'box', strength: 4 })],
  [['smooth', 'A', 'OUT', '--mode', '4', '--strength', '3'], () => q.smooth(a, { mode: 'cross', strength: 3 })],
  [['sharpen', 'A', 'OUT', '--passes', '2'], () => q.sharpen(a, { passes: 2 })],
  [['dilate', 'A', 'OUT', '--radius', '2'], () => q.dilate(a, { radius: 2 })],
  [['erode', 'A', 'OUT', '--passes', '2'], () => q.erode(a, { passes: 2 })],
  [['morph', 'A', 'OUT', '--op', 'gradient'], () => q.morph(a, { op: 'gradient' })],
  [['hls', 'A', 'OUT'], () => q.hls(a)],
  [['hls-back', 'A', 'OUT'], () => q.hls_back(a)],
  [['hsv', 'A', 'OUT'], () => q.hsv(a)],
  [['hsv-back', 'A', 'OUT'], () => q.hsv_back(a)],
  [['gray', 'A', 'OUT'], () => q.gray(a)],
  [['gamma', 'A', 'OUT'], () => q.gamma(a)],
  [['histeq', 'A', 'OUT'], () => q.histeq(a)],
  [['stretch', 'A', 'OUT'], () => q.stretch(a)],
  [['wb', 'A', 'OUT', '--ref', '160,180,200'], () => q.wb(a, { ref: '160,180,200' })],
  [['autowb', 'A', 'OUT'], () => q.autowb(a)],
  [['resize', 'A', 'OUT', '--size', '50x30', '--letterbox', '--bars', '#203040'],
    () => q.resize(a, { size: [50, 30], letterbox: true, bars: '#203040' })],
  [['scale', 'A', 'OUT', '--fx', '0.6', '--fy', '1.4'], () => q.scale(a, { fx: 0.6, fy: 1.4 })],
  [['rotate', 'A', 'OUT', '--angle', '30'], () => q.rotate(a, { angle: 30 })],
  [['rotate', 'A', 'OUT', '--angle', '-90'], () => q.rotate(a, -90)],
  [['mirror', 'A', 'OUT', '--mode', '0'], () => q.mirror(a, { mode: 0 })],
  [['crop', 'A', 'OUT', '--rect', '5,7,33,21'], () => q.crop(a, { rect: [5, 7, 33, 21] })],
  [['border', 'A', 'OUT', '--size', '90x60', '--left', '7', '--top', '5'],
    () => q.border(a, { size: [90, 60], left: 7, top: 5 })],
  [['geometry', 'A', 'OUT', '--angle', '20', '--shift', '3,2', '--scale', '0.8,0.9'],
    () => q.geometry(a, { angle: 20, shift: [3, 2], scale: [0.8, 0.9] })],
  [['warp', 'A', 'OUT', '--quad', '6,0,60,4,50,40,10,38', '--perspective'],
    () => q.warp(a, { quad: [6, 0, 60, 4, 50, 40, 10, 38], perspective: true })],
  [['compose', 'A', 'B', 'OUT', '--at', '10,5', '--op', 'xor'], () => q.compose(a, b, { at: [10, 5], op: 'xor' })],
  [['compose', 'A', 'B', 'OUT', '--at', '-4,20'], () => q.compose(a, b, { at: [-4, 20] })],
  [['alpha', 'A', 'OUT', '--value', '77'], () => q.alpha(a, { value: 77 })],
  [['black-on-transparent', 'A', 'A', 'OUT'], () => q.black_on_transparent(a, a)],
  [['to32', 'A', 'OUT'], () => q.to32(a)],
  [['merge', 'B', 'C', 'OUT', '--size', '120x50'], () => q.merge(b, c, { size: [120, 50] })],
  [['frame', 'A', 'OUT', '--colour', '#ff8000', '--margin', '5'], () => q.frame(a, { colour: '#ff8000', margin: 5 })],
  [['fit', 'A', 'OUT.png', '--box', '40x40'], () => q.fit(a, { box: [40, 40] })],
  [['yuv420', 'A', 'OUT.yuv'], () => { const p = q.yuv420(a); return joined(p.y, p.u, p.v); }],
  [['yuv420-back', 'YUV420', '66x40', 'OUT'], () => q.yuv420_back(planes)],
  [['to-yv12', 'EVEN', 'OUT.yuv'], () => { const f = q.to_yv12(even); return joined(f.y, f.v, f.u); }],
  [['from-yv12', 'YV12', '66x40', 'OUT'], () => q.from_yv12(frame)],
  [['yv12-resize', 'YV12', '66x40', 'OUT.yuv', '50x34', '--mode', '3'],
    () => { const f = q.yv12_resize(frame, { size: [50, 34], mode: 3 }); return joined(f.y, f.v, f.u); }],
  [['yv12-rotate', 'YV12', '66x40', 'OUT.yuv', '--angle', '270'],
    () => { const f = q.yv12_rotate(frame, { angle: 270 }); return joined(f.y, f.v, f.u); }],
];

let failures = 0;
try {
  for (const [argv, call] of cases) {
    const words = { OUT: out, 'OUT.png': outPng, 'OUT.yuv': outYuv, A: files.a, B: files.b,
      C: files.c, EVEN: evenFile, YV12: files2.yv12, YUV420: files2.yuv420 };
    const args = argv.map((word) => words[word] ?? word);
    const name = `qorimg ${argv.join(' ')}`;
    try {
      [out, outPng, outYuv].forEach((file) => rmSync(file, { force: true }));
      execFileSync(qorimg, args, { stdio: ['ignore', 'ignore', 'pipe'] });
      const ours = call();
      if (argv.includes('OUT.yuv')) {
        assert.ok(readFileSync(outYuv).equals(ours), 'other bytes');
      } else {
        const native = argv.includes('OUT.png') ? readPng(outPng) : readBmp(out);
        assert.deepEqual([ours.width, ours.height], [native.width, native.height]);
        assert.ok(Buffer.from(ours.data).equals(Buffer.from(native.data)), 'other bytes');
      }
      console.log(`ok   ${name}`);
    } catch (error) {
      ++failures;
      console.log(`FAIL ${name}: ${error.stderr ?? ''}${error.message}`);
    }
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
if (failures !== 0) {
  console.log(`${failures} of ${cases.length} commands gave other bytes than qorimg`);
  process.exit(1);
}
console.log(`all ${cases.length} commands give qorimg's bytes`);
