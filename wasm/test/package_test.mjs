// The qorimaging package under Node: its functions give the bytes of the committed same-bytes
// table (tests/same_bytes) on the same pictures, refuse bad arguments, throw the library's line
// on failure, and leave the module's memory as they found it.
//   node wasm/test/package_test.mjs PACKAGE_FOLDER
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const packageDir = path.resolve(process.argv[2] ?? 'build-wasm/package');
const q = await import(pathToFileURL(path.join(packageDir, 'qorimaging.js')).href);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// ---- The same-bytes test's pictures and digests, in JavaScript ----

// std::mt19937, raw output.
function mt19937(seed) {
  const mt = new Uint32Array(624);
  mt[0] = seed >>> 0;
  for (let i = 1; i < 624; ++i) {
    const prev = mt[i - 1] ^ (mt[i - 1] >>> 30);
    mt[i] = (Math.imul(1812433253, prev) + i) >>> 0;
  }
  let index = 624;
  return () => {
    if (index >= 624) {
      for (let i = 0; i < 624; ++i) {
        const y = (mt[i] & 0x80000000) | (mt[(i + 1) % 624] & 0x7fffffff);
        mt[i] = mt[(i + 397) % 624] ^ (y >>> 1) ^ (y & 1 ? 0x9908b0df : 0);
      }
      index = 0;
    }
    let y = mt[index++];
    y ^= y >>> 11;
    y ^= (y << 7) & 0x9d2c5680;
    y ^= (y << 15) & 0xefc60000;
    y ^= y >>> 18;
    return y >>> 0;
  };
}

// make_picture of tests/same_bytes: gradients with noise, alpha varied, RGBA top row first.
function makePicture(seed, width, height) {
  const rng = mt19937(seed);
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const noise = rng();
      const b = (Math.trunc((x * 255) / width) + (noise & 31)) & 255;
      const g = (Math.trunc((y * 255) / height) + ((noise >>> 8) & 31)) & 255;
      const r = (Math.trunc(((x + y) * 128) / (width + height)) + ((noise >>> 16) & 63)) & 255;
      const a = noise >>> 24 < 40 ? noise >>> 24 : 255;
      data.set([r, g, b, a], 4 * (y * width + x));
    }
  }
  return { data, width, height };
}

// FNV-1a as the test computes it: values as 8 little-endian bytes, images as width, height,
// depth (32) and their rows in the object's order (bottom row first, bytes blue green red alpha).
class Digest {
  constructor() { this.hash = 0xcbf29ce484222325n; }
  byte(b) { this.hash = ((this.hash ^ BigInt(b)) * 0x100000001b3n) & 0xffffffffffffffffn; }
  value(v) {
    const u = BigInt.asUintN(64, BigInt(v));
    for (let i = 0n; i < 8n; ++i) this.byte(Number((u >> (8n * i)) & 0xffn));
  }
  image({ data, width, height }) {
    this.value(width), this.value(height), this.value(32);
    for (let y = height - 1; y >= 0; --y) {
      for (let x = 0; x < width; ++x) {
        const p = 4 * (y * width + x);
        this.byte(data[p + 2]), this.byte(data[p + 1]), this.byte(data[p]), this.byte(data[p + 3]);
      }
    }
  }
  hex() { return `0x${this.hash.toString(16).padStart(16, '0')}`; }
}

const table = new Map();
for (const match of readFileSync(path.join(root, 'tests/same_bytes/same_bytes_table.inc'), 'utf8')
  .matchAll(/\{"([^"]+)", (0x[0-9a-f]+)ull\}/g)) {
  table.set(match[1], match[2]);
}

const kWidth = 67, kHeight = 41;
// dst = op(dst, src) cases: the result, then the untouched source.
const inOut = (seed, op) => () => {
  const src = makePicture(seed, kWidth, kHeight);
  const d = new Digest();
  d.value(1), d.image(op(src)), d.image(src);
  return d.hex();
};
const made = (op) => () => {
  const d = new Digest();
  d.image(op(makePicture(2, kWidth, kHeight)));
  return d.hex();
};
const cases = {
  'BlurImage r1': inOut(1, (p) => q.blur(p, { radius: 1 })),
  'BlurImage r3': inOut(1, (p) => q.blur(p, 3)),
  'BlurImage r9': inOut(1, (p) => q.blur(p, { radius: 9 })),
  'BlurImageEx r3': inOut(1, (p) => q.blur_ex(p, { radius: 3 })),
  'DilateImage r3': inOut(1, (p) => q.dilate(p, { radius: 3 })),
  'SmoothImage mode 1 n2': inOut(1, (p) => q.smooth(p, { mode: 'median', strength: 2 })),
  'SmoothImage mode 5 n2': inOut(1, (p) => q.smooth(p, { mode: 5, strength: 2 })),
  'FilterSharpen n2': inOut(1, (p) => q.sharpen(p, { passes: 2 })),
  'GammaCorrect': inOut(1, q.gamma),
  'HistEqualization': inOut(1, q.histeq),
  'HistogramStretch': inOut(1, q.stretch),
  'AutoWhiteBalance': inOut(1, q.autowb),
  'WhiteBalance': inOut(1, (p) => q.wb(p, { ref: [90, 140, 180] })),
  'RGBToGray': made(q.gray),
  'ConvertImgTo32B': made(q.to32),
  'ippResizeScale 0.37 x 2.6': made((p) => q.scale(p, { fx: 0.37, fy: 2.6 })),
  'ippRotate 33.300000': made((p) => q.rotate(p, { angle: 33.3 })),
  'ippRotate 90.000000': made((p) => q.rotate(p, 90)),
  'ippMirror 2': made((p) => q.mirror(p, { mode: 2 })),
  'ippCropRect': made((p) => q.crop(p, { rect: [5, 7, 33, 21] })),
  'ImageGeometry 123.400000': inOut(1, (p) => q.geometry(p, {
    angle: 123.4, shift: [3.5, -2.25], scale: [0.8, 1.3] })),
  'ippResize mode 0 to 150x97': () => {
    const d = new Digest();
    d.value(1), d.image(q.resize(makePicture(6, kWidth, kHeight), { size: [150, 97] }));
    return d.hex();
  },
  'ImageAlphaCompEx 4': () => {
    const d = new Digest();
    d.value(1);
    d.image(q.compose(makePicture(7, kWidth, kHeight), makePicture(8, 45, 30),
      { at: [-3, 17], op: 'xor' }));
    return d.hex();
  },
  // Through the exports themselves, as the test calls them: the destination starts zero-filled
  // (the merge command's starts opaque black).
  'HarfMergeImage': () => {
    const r = q.raw;
    const object = ({ data, width, height }) => {
      const image = r.ImageCreate();
      r.ImageAllocate(image, width, height, 32);
      const bits = r.ImageGetBits(image), pitch = r.ImageGetPitch(image), heap = r.memory();
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const p = 4 * (y * width + x), o = bits + (height - 1 - y) * pitch + 4 * x;
          heap[o] = data[p + 2], heap[o + 1] = data[p + 1], heap[o + 2] = data[p], heap[o + 3] = data[p + 3];
        }
      }
      return image;
    };
    const left = object(makePicture(9, kWidth, kHeight)), right = object(makePicture(10, 30, 50));
    const dst = r.ImageCreate();
    r.ImageAllocate(dst, 120, 50, 32);
    const d = new Digest();
    d.value(r.HarfMergeImage(dst, left, right));
    const bits = r.ImageGetBits(dst), heap = r.memory(), data = new Uint8Array(120 * 50 * 4);
    for (let y = 0; y < 50; ++y) {
      for (let x = 0; x < 120; ++x) {
        const o = bits + (49 - y) * r.ImageGetPitch(dst) + 4 * x, p = 4 * (y * 120 + x);
        data[p] = heap[o + 2], data[p + 1] = heap[o + 1], data[p + 2] = heap[o], data[p + 3] = heap[o + 3];
      }
    }
    d.image({ data, width: 120, height: 50 });
    [left, right, dst].forEach(r.ImageDestroy);
    return d.hex();
  },
};

let failures = 0;
function check(name, body) {
  try {
    body();
    console.log(`ok   ${name}`);
  } catch (error) {
    ++failures;
    console.log(`FAIL ${name}\n     ${error.stack ?? error}`);
  }
}

for (const [name, compute] of Object.entries(cases)) {
  check(`same bytes: ${name}`, () => {
    assert.ok(table.has(name), `no row '${name}' in the table`);
    assert.equal(compute(), table.get(name));
  });
}

check('the 53 exports are reachable by name', () => {
  const names = Object.keys(q.raw).filter((n) => /^[A-Zia-z]/.test(n) && typeof q.raw[n] === 'function');
  const exports = readFileSync(path.join(root, 'frame/export_table.tsv'), 'utf8').split('\n')
    .filter((line) => /^\d/.test(line)).map((line) => line.split('\t')[1]);
  assert.equal(exports.length, 53);
  for (const name of exports) assert.equal(typeof q.raw[name], 'function', name);
  assert.ok(names.length >= 53);
  assert.equal(q.level, 'WASM SIMD128');
});

check('results keep the input kind and orientation', () => {
  // A 2 x 2 picture: mirror left to right swaps the columns of each row.
  const data = new Uint8Array([1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255]);
  const out = q.mirror({ data, width: 2, height: 2 }, { mode: 0 });
  assert.ok(out.data instanceof Uint8Array);
  assert.deepEqual([...out.data], [4, 5, 6, 255, 1, 2, 3, 255, 10, 11, 12, 255, 7, 8, 9, 255]);
  const clamped = q.alpha({ data: new Uint8ClampedArray(data), width: 2, height: 2 }, { value: 7 });
  assert.ok(clamped.data instanceof Uint8ClampedArray);
  assert.deepEqual([...clamped.data.filter((_, i) => i % 4 === 3)], [7, 7, 7, 7]);
});

check('bad arguments are refused before the library runs', () => {
  const p = makePicture(1, 8, 8);
  assert.throws(() => q.blur(p, { radius: -1 }), RangeError);
  assert.throws(() => q.blur(p, { radius: 1.5 }), RangeError);
  assert.throws(() => q.blur({ data: new Uint8Array(10), width: 8, height: 8 }, 1), RangeError);
  assert.throws(() => q.resize(p, { size: [0, 10] }), RangeError);
  assert.throws(() => q.wb(p, { ref: '#12345' }), RangeError);
  assert.throws(() => q.smooth(p, { mode: 'sideways' }), RangeError);
  assert.throws(() => q.rotate(p, { angle: 1e9 }), RangeError);
});

check("a failed export throws the library's log line", () => {
  const p = makePicture(1, 8, 8);
  assert.throws(() => q.geometry(p, { scale: [0, 1] }), (error) => {
    assert.ok(error instanceof q.QorError);
    assert.match(error.message, /ippStsCoeffErr/);
    assert.equal(error.message, error.line);
    return true;
  });
  // An export that fails without a line: its name says what failed.
  assert.throws(() => q.crop(p, { rect: [4, 4, 10, 10] }),
    (error) => error instanceof q.QorError && error.message === 'ippCropRect failed');
});

check('planes: yuv420 and back, YV12 resize and rotate', () => {
  const p = makePicture(5, 68, 42);
  const planes = q.yuv420(p);
  assert.equal(planes.u.length, 34 * 21);
  const back = q.yuv420_back(planes);
  assert.equal(back.width, 68);
  const frame = q.to_yv12(p);
  const turned = q.yv12_rotate(frame, { angle: 90 });
  assert.deepEqual([turned.width, turned.height], [42, 68]);
  const small = q.yv12_resize(frame, { size: [34, 20], mode: 3 });
  assert.equal(small.y.length, 34 * 20);
  assert.equal(q.from_yv12(small).width, 34);
});

check('no call leaks module memory', () => {
  const p = makePicture(3, 64, 48);
  const calls = [() => q.blur(p, 2), () => q.resize(p, { size: [31, 17] }),
    () => q.rotate(p, 30), () => q.wb(p, { ref: '#a0b0c0' }), () => q.yuv420(p),
    () => { try { q.crop(p, { rect: [60, 0, 10, 10] }); } catch { /* refused */ } }];
  for (const call of calls) call();  // first use: the allocator's own set-up
  const inUse = q.raw.heapInUse(), size = q.raw.memory().length;
  for (let i = 0; i < 3000; ++i) calls[i % calls.length]();
  assert.equal(q.raw.heapInUse(), inUse);
  assert.equal(q.raw.memory().length, size);
});

if (failures !== 0) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
console.log('all package checks passed');
