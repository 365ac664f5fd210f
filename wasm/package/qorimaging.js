// qorimaging: the library's image operations in browsers and Node, the same bytes as `qorimg`.
// One function per qorimg command that turns pictures into pictures; pictures are ImageData or
// {data, width, height} with RGBA rows top row first, and results are the same kind. `raw` holds
// the library's 53 exports by name. Every call frees what it took of the module's memory.
import createQorModule from './qorimaging_core.js';

const wasmUrl = new URL('./qorimaging_core.wasm', import.meta.url);

// The module's bytes, read here (Node) or fetched (browsers, workers) and handed to the loader.
async function wasmBytes() {
  if (wasmUrl.protocol === 'file:' && typeof process === 'object' && process.versions?.node) {
    const { readFile } = await import('node:fs/promises');
    return readFile(wasmUrl);
  }
  const response = await fetch(wasmUrl);
  if (!response.ok) throw new Error(`qorimaging: cannot load ${wasmUrl}: ${response.status}`);
  return new Uint8Array(await response.arrayBuffer());
}

const M = await createQorModule({
  wasmBinary: await wasmBytes(),
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
});

/** A failed call: the message is the library's log line when it wrote one. */
export class QorError extends Error {
  constructor(message, line = '') {
    super(message);
    this.name = 'QorError';
    this.line = line;
  }
}

const decoder = new TextDecoder();
function cString(pointer) {
  const heap = M.HEAPU8;
  let end = pointer;
  while (heap[end] !== 0) ++end;
  return decoder.decode(heap.subarray(pointer, end));
}

// Throws the library's line for a failed export (or `what` when it logged none).
function fail(what) {
  const line = cString(M._qorjs_last_line());
  throw new QorError(line !== '' ? line : `${what} failed`, line);
}

function refuse(message) {
  throw new RangeError(`qorimaging: ${message}`);
}

// ---- Arguments ----

function integer(value, what, lo, hi) {
  if (typeof value !== 'number' || !Number.isInteger(value)) refuse(`${what} must be an integer`);
  if (value < lo || value > hi) refuse(`${what} must be ${lo} to ${hi}`);
  return value;
}

function finite(value, what) {
  if (typeof value !== 'number' || !Number.isFinite(value)) refuse(`${what} must be a number`);
  return value;
}

// Angles in degrees, within a thousand turns (beyond, a double has lost the fraction of a turn).
function angle(value, what = 'angle') {
  finite(value, what);
  if (Math.abs(value) > 360000) refuse(`${what} must lie within -360000 to 360000`);
  return value;
}

function pair(value, what, check) {
  if (!Array.isArray(value) || value.length !== 2) refuse(`${what} must be [x, y]`);
  return [check(value[0], `${what}[0]`), check(value[1], `${what}[1]`)];
}

function size(value, what, lo, hi, loHeight = lo, hiHeight = hi) {
  if (!Array.isArray(value) || value.length !== 2) refuse(`${what} must be [width, height]`);
  return [integer(value[0], `${what} width`, lo, hi),
    integer(value[1], `${what} height`, loHeight, hiHeight)];
}

/** Colours: "#RRGGBB", "#RRGGBBAA", "R,G,B", "R,G,B,A" or [r, g, b(, a)]; alpha 255 if left out. */
export function parseColour(value, what = 'colour') {
  let parts = null;
  if (Array.isArray(value)) {
    parts = value;
  } else if (typeof value === 'string' && /^#([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/.test(value)) {
    parts = value.slice(1).match(/../g).map((hex) => parseInt(hex, 16));
  } else if (typeof value === 'string' && /^\s*\d+\s*(,\s*\d+\s*){2,3}$/.test(value)) {
    parts = value.split(',').map(Number);
  }
  if (parts === null || (parts.length !== 3 && parts.length !== 4)) {
    refuse(`bad ${what} ${JSON.stringify(value)}: write #RRGGBB[AA], R,G,B[,A] or [r, g, b(, a)]`);
  }
  const [red, green, blue, alpha = 255] = parts.map((v, i) => integer(v, `${what}[${i}]`, 0, 255));
  return { red, green, blue, alpha };
}
const argb = (c) => ((c.alpha << 24) | (c.red << 16) | (c.green << 8) | c.blue) >>> 0;

// An option that may also be given as the bare number of the CLI's positional argument.
function options(value, positional) {
  if (typeof value === 'number' && positional) return { [positional]: value };
  return value ?? {};
}

// ---- Pictures in and out of the module ----

function checkPicture(img, what) {
  if (img === null || typeof img !== 'object') refuse(`${what} must be ImageData or {data, width, height}`);
  const { data, width, height } = img;
  if (!(data instanceof Uint8ClampedArray || data instanceof Uint8Array)) {
    refuse(`${what}.data must be a Uint8ClampedArray or Uint8Array`);
  }
  integer(width, `${what}.width`, 1, 0x7fffffff);
  integer(height, `${what}.height`, 1, 0x7fffffff);
  if (data.length !== width * height * 4) {
    refuse(`${what}.data holds ${data.length} bytes; ${width} x ${height} RGBA needs ${width * height * 4}`);
  }
  return img;
}

// A call's image objects, destroyed when it ends whatever happens.
class Scope {
  constructor() {
    this.objects = [];
    M._qorjs_begin();
  }
  keep(object) {
    if (object !== 0) this.objects.push(object);
    return object;
  }
  empty() {
    const object = this.keep(M._ImageCreate());
    if (object === 0) throw new QorError('out of memory');
    return object;
  }
  // A 32-bit object of width x height, zero or `fill` everywhere.
  blank(width, height, fill) {
    const object = this.empty();
    if (!M._ImageAllocate(object, width, height, 32) || M._ImageGetBits(object) === 0) {
      throw new QorError(`cannot make a ${width} x ${height} picture`);
    }
    if (fill !== undefined) M._ImageFill(object, fill);
    return object;
  }
  // An object holding the picture's pixels.
  picture(img, what = 'picture') {
    const { data, width, height } = checkPicture(img, what);
    const object = this.blank(width, height);
    copyIn(object, data, width, height);
    M._qorjs_swap_rows_red_blue(object);
    return object;
  }
  // A second object holding the same pixels (copied inside the module).
  copy(object) {
    const copy = this.empty();
    if (!M._ImageSetContent(copy, M._ImageGetWidth(object), M._ImageGetHeight(object),
      M._ImageGetBits(object))) {
      throw new QorError('out of memory');
    }
    return copy;
  }
  close() {
    for (const object of this.objects) M._ImageDestroy(object);
    this.objects = [];
  }
}

function copyIn(object, data, width, height) {
  const bits = M._ImageGetBits(object);
  const pitch = M._ImageGetPitch(object);
  const row = width * 4;
  if (pitch === row) {
    M.HEAPU8.set(data, bits);
  } else {
    for (let y = 0; y < height; ++y) M.HEAPU8.set(data.subarray(y * row, y * row + row), bits + y * pitch);
  }
}

// The object's pixels as the input's kind (ImageData stays ImageData). The object is turned
// in place: it is the call's own and destroyed afterwards.
function pictureOut(object, like) {
  const width = M._ImageGetWidth(object);
  const height = M._ImageGetHeight(object);
  if (M._ImageGetBits(object) === 0 || width < 1 || height < 1) {
    throw new QorError('the result holds no pixels');
  }
  if (!M._qorjs_swap_rows_red_blue(object)) throw new QorError('the result is not 32-bit');
  const bits = M._ImageGetBits(object);
  const pitch = M._ImageGetPitch(object);
  const row = width * 4;
  const Kind = like?.data instanceof Uint8Array ? Uint8Array : Uint8ClampedArray;
  const data = new Kind(row * height);
  for (let y = 0; y < height; ++y) data.set(M.HEAPU8.subarray(bits + y * pitch, bits + y * pitch + row), y * row);
  if (typeof ImageData === 'function' && like instanceof ImageData && Kind === Uint8ClampedArray) {
    return new ImageData(data, width, height);
  }
  return { data, width, height };
}

function run(body) {
  const scope = new Scope();
  try {
    return body(scope);
  } finally {
    scope.close();
  }
}

// Bytes in module memory for the length of a call.
function withBytes(count, body) {
  const pointer = M._malloc(Math.max(count, 1));
  if (pointer === 0) throw new QorError('out of memory');
  try {
    return body(pointer);
  } finally {
    M._free(pointer);
  }
}

// dst = operation(dst, src) into a 32-bit object of the picture's size (first filled with `fill`).
function inOut(img, name, fill) {
  return run((s) => {
    const src = s.picture(img);
    const dst = s.blank(img.width, img.height, fill);
    if (!M[`_${name}`](dst, src)) fail(name);
    return pictureOut(dst, img);
  });
}

// dst starts as a copy of the picture (every pixel has content from the start).
function onCopy(img, name, ...args) {
  return run((s) => {
    const src = s.picture(img);
    const dst = s.copy(src);
    if (!M[`_${name}`](dst, src, ...args)) fail(name);
    return pictureOut(dst, img);
  });
}

// dst starts as an empty object the export sizes itself.
function onEmpty(img, name, ...args) {
  return run((s) => {
    const src = s.picture(img);
    const dst = s.empty();
    if (!M[`_${name}`](dst, src, ...args)) fail(name);
    return pictureOut(dst, img);
  });
}

// A new object made by the export from the picture.
function made(img, name, ...args) {
  return run((s) => {
    const src = s.picture(img);
    const result = s.keep(M[`_${name}`](src, ...args));
    if (result === 0) fail(name);
    return pictureOut(result, img);
  });
}

// ---- Filters and morphology ----

/** BlurImage: RADIUS (0 to 1000) replicated edge pixels around the picture, box-blurred. */
export function blur(img, opts) {
  const { radius } = options(opts, 'radius');
  return onEmpty(img, 'BlurImage', integer(radius, 'radius', 0, 1000));
}
/** BlurImageEx: box blur where pixels outside the picture count as transparent black. */
export function blur_ex(img, opts) {
  const { radius } = options(opts, 'radius');
  return onEmpty(img, 'BlurImageEx', integer(radius, 'radius', 0, 1000));
}
const smoothModes = { box: 0, median: 1, horizontal: 2, vertical: 3, cross: 4, gaussian: 5 };
/** SmoothImage: mode 0 box, 1 median (default), 2/3/4 3-tap medians, 5 Gaussian; strength 0-100. */
export function smooth(img, { mode = 1, strength = 1 } = {}) {
  const code = typeof mode === 'string' ? smoothModes[mode] : mode;
  if (code === undefined) refuse(`unknown smooth mode '${mode}'`);
  return onCopy(img, 'SmoothImage', integer(code, 'mode', -1000, 1000),
    integer(strength, 'strength', 0, 100));
}
/** FilterSharpen: passes (0 to 1000, default 1) of the 3 x 3 sharpening kernel. */
export function sharpen(img, { passes = 1 } = {}) {
  return onCopy(img, 'FilterSharpen', integer(passes, 'passes', 0, 1000));
}
/** DilateImage by a (2 radius + 1) square on a grown canvas; radius 0 to 1000, default 1. */
export function dilate(img, { radius = 1 } = {}) {
  return onEmpty(img, 'DilateImage', integer(radius, 'radius', 0, 1000));
}
/** ErodeImage: passes (0 to 1000, default 1) of the 3 x 3 minimum. */
export function erode(img, { passes = 1 } = {}) {
  return onCopy(img, 'ErodeImage', integer(passes, 'passes', 0, 1000));
}
const morphOps = { open: 0, close: 1, gradient: 2, dilate: 3, erode: 4 };
/** MorphImage: op open (default), close, gradient, dilate, erode, or its number. */
export function morph(img, { op = 'open' } = {}) {
  const code = typeof op === 'string' ? morphOps[op] : op;
  if (code === undefined) refuse(`unknown morph op '${op}'`);
  return onCopy(img, 'MorphImage', integer(code, 'op', -0x80000000, 0x7fffffff));
}

// ---- Colour and tone ----

const opaqueBlack = 0xff000000;
/** RGBToHLS: hue, lightness, saturation into bytes 0, 1, 2 (shown as blue, green, red). */
export const hls = (img) => inOut(img, 'RGBToHLS', opaqueBlack);
/** HLSToRGB: reads hue, lightness, saturation from bytes 0, 1, 2. */
export const hls_back = (img) => inOut(img, 'HLSToRGB', opaqueBlack);
/** RGBToHSV: byte 0 read as red; hue, saturation, value into bytes 0, 1, 2. */
export const hsv = (img) => inOut(img, 'RGBToHSV', opaqueBlack);
/** HSVToRGB: the inverse of hsv. */
export const hsv_back = (img) => inOut(img, 'HSVToRGB', opaqueBlack);
/** RGBToGray: weights 0.299, 0.587, 0.114 on bytes 0, 1, 2 (blue, green, red as stored). */
export const gray = (img) => made(img, 'RGBToGray');
/** GammaCorrect: the Rec. 709 curve; alpha kept. */
export const gamma = (img) => inOut(img, 'GammaCorrect');
/** HistEqualization over blue, green and red together; alpha kept. */
export const histeq = (img) => inOut(img, 'HistEqualization');
/** HistogramStretch between the 0.5 % cut points. */
export const stretch = (img) => inOut(img, 'HistogramStretch');
/** AutoWhiteBalance from near-white pixels; a copy when no cast is clear. */
export const autowb = (img) => inOut(img, 'AutoWhiteBalance');
/** WhiteBalance: the reference colour `ref` becomes grey of its own luma. */
export function wb(img, { ref } = {}) {
  const colour = parseColour(ref, 'ref');
  return run((s) => {
    const src = s.picture(img);
    const dst = s.blank(img.width, img.height);
    return withBytes(12, (reference) => {
      M.HEAP32.set([colour.blue, colour.green, colour.red], reference >> 2);
      if (!M._WhiteBalance(dst, src, reference)) fail('WhiteBalance');
      return pictureOut(dst, img);
    });
  });
}

// ---- Resizing and geometry ----

const kMaxSide = 32768;
/** ippResize to exactly size [w, h]; letterbox keeps the shape over bars of colour `bars`. */
export function resize(img, { size: wanted, letterbox = false, bars = [0, 0, 0, 0] } = {}) {
  const [width, height] = size(wanted, 'size', 1, kMaxSide);
  const fill = letterbox ? argb(parseColour(bars, 'bars')) : undefined;
  return run((s) => {
    const src = s.picture(img);
    const dst = s.blank(width, height, fill);
    if (!M._ippResize(src, dst, letterbox ? 1 : 0)) fail('ippResize');
    return pictureOut(dst, img);
  });
}
/** ippResizeScale: round(W fx) by round(H fy) pixels. */
export function scale(img, { fx, fy } = {}) {
  if (!(fx > 0) || !(fy > 0) || !Number.isFinite(fx) || !Number.isFinite(fy)) {
    refuse('factors must be positive and finite');
  }
  checkPicture(img, 'picture');
  if (img.width * fx > kMaxSide || img.height * fy > kMaxSide) {
    refuse('the result would exceed 32768 pixels a side');
  }
  return made(img, 'ippResizeScale', fx, fy);
}
/** ResizeImageToFile's picture: scaled by the smaller of box/size ratios, sides made even. */
export function fit(img, { box } = {}) {
  const [maxWidth, maxHeight] = size(box, 'box', -0x80000000, 0x7fffffff);
  checkPicture(img, 'picture');
  const [width, height] = withBytes(8, (out) => {
    if (!M._qorjs_fit_to_box(img.width, img.height, maxWidth, maxHeight, out)) {
      refuse(`no picture fits ${maxWidth} x ${maxHeight}`);
    }
    return [M.HEAP32[out >> 2], M.HEAP32[(out >> 2) + 1]];
  });
  return run((s) => {
    const src = s.picture(img);
    const dst = s.blank(width, height);
    if (!M._ippResize(src, dst, 0)) fail('ippResize');
    return pictureOut(dst, img);
  });
}
/** ippRotate by `angle` degrees clockwise as shown, into a new image that fits. */
export function rotate(img, opts) {
  const { angle: a } = options(opts, 'angle');
  return made(img, 'ippRotate', angle(a));
}
/** ippMirror: mode 0 left to right, 1 (and any other) top to bottom, 2 both. */
export function mirror(img, opts) {
  const { mode } = options(opts, 'mode');
  return made(img, 'ippMirror', integer(mode, 'mode', -0x80000000, 0x7fffffff));
}
/** ippCropRect: rect [x, y, w, h] from column x of stored row y (row 0 is the bottom row). */
export function crop(img, { rect } = {}) {
  if (!Array.isArray(rect) || rect.length !== 4) refuse('rect must be [x, y, width, height]');
  const [x, y, w, h] = rect.map((v, i) => integer(v, `rect[${i}]`, 0, kMaxSide * 4));
  return made(img, 'ippCropRect', x, y, w, h);
}
/** MakeBorder: the picture `left` columns and `top` rows into a size [w, h] image, edges repeated. */
export function border(img, { size: wanted, left = 0, top = 0, region = null } = {}) {
  const [width, height] = size(wanted, 'size', 1, kMaxSide);
  const [regionWidth, regionHeight] = region === null ? [-1, -1]
    : size(region, 'region', -0x80000000, 0x7fffffff);
  integer(left, 'left', -0x80000000, 0x7fffffff);
  integer(top, 'top', -0x80000000, 0x7fffffff);
  return run((s) => {
    const src = s.picture(img);
    const dst = s.blank(width, height);
    if (!M._MakeBorder(dst, src, regionWidth, regionHeight, top, left)) fail('MakeBorder');
    return pictureOut(dst, img);
  });
}
/** ImageGeometry: scale about the centre, turn by `angle` clockwise, shift; the picture's size. */
export function geometry(img, { angle: a = 0, shift = [0, 0], scale: factors = [1, 1] } = {}) {
  angle(a);
  const [sx, sy] = pair(shift, 'shift', finite);
  const [fx, fy] = pair(factors, 'scale', finite);
  return run((s) => {
    const src = s.picture(img);
    const dst = s.blank(img.width, img.height);
    if (!M._ImageGeometry(dst, src, a, sx, sy, fx, fy)) fail('ImageGeometry');
    return pictureOut(dst, img);
  });
}
/** ImageWarp*Quad: the picture onto quad [x0, y0, ..., x3, y3]; affine or perspective. */
export function warp(img, { quad, source_quad = null, perspective = false, size: wanted = null } = {}) {
  const corners = (value, what) => {
    if (!Array.isArray(value) || value.length !== 8) refuse(`${what} must hold 8 numbers`);
    return value.map((v, i) => finite(v, `${what}[${i}]`));
  };
  const target = corners(quad, 'quad');
  const source = source_quad === null ? null : corners(source_quad, 'source_quad');
  if (source && perspective) refuse('source_quad goes with the affine warp only');
  checkPicture(img, 'picture');
  const [width, height] = wanted === null ? [img.width, img.height] : size(wanted, 'size', 1, kMaxSide);
  return run((s) => {
    const src = s.picture(img);
    const dst = s.blank(width, height);
    return withBytes(128, (quads) => {
      M.HEAPF64.set(target, quads >> 3);
      if (source) M.HEAPF64.set(source, (quads >> 3) + 8);
      const ok = perspective ? M._ImageWarpPerspectQuad(dst, src, quads)
        : source ? M._ImageWarpAffineQuadEx(dst, src, quads, quads + 64)
          : M._ImageWarpAffineQuad(dst, src, quads);
      if (!ok) fail('the warp');
      return pictureOut(dst, img);
    });
  });
}

// ---- Compositing and the bitmap utilities ----

const composeOps = ['over', 'in', 'out', 'atop', 'xor', 'plus', 'over-premul', 'in-premul',
  'out-premul', 'atop-premul', 'xor-premul', 'plus-premul'];
/** ImageAlphaComp(Ex): overlay's top-left corner at [x, y] of the background; op by name. */
export function compose(bg, overlay, { at, op = 'over' } = {}) {
  const [x, y] = pair(at, 'at', (v, what) => integer(v, what, -0x80000000, 0x7fffffff));
  const code = composeOps.indexOf(op.replace('_', '-'));
  if (code < 0) refuse(`unknown operation '${op}'`);
  return run((s) => {
    const background = s.picture(bg, 'bg');
    const top = s.picture(overlay, 'overlay');
    const ok = code === 0 ? M._ImageAlphaComp(background, top, x, y)
      : M._ImageAlphaCompEx(background, top, x, y, code);
    if (!ok) fail('the composition');
    return pictureOut(background, bg);
  });
}
/** DIChangeAlphaWithValue: every pixel's alpha set to `value` (0 to 255). */
export function alpha(img, opts) {
  const { value } = options(opts, 'value');
  integer(value, 'alpha value', 0, 255);
  return run((s) => {
    const image = s.picture(img);
    M._DIChangeAlphaWithValue(M._ImageGetBits(image), M._ImageGetHeader(image), value);
    return pictureOut(image, img);
  });
}
/** DIMakeBlackOnTransPixel: opaque black wherever the mask (at least as large) has alpha 0. */
export function black_on_transparent(img, mask) {
  checkPicture(img, 'picture');
  checkPicture(mask, 'mask');
  if (mask.width < img.width || mask.height < img.height) {
    refuse('the mask must be at least as wide and as high as the picture');
  }
  return run((s) => {
    const image = s.picture(img);
    M._DIMakeBlackOnTransPixel(image, s.picture(mask, 'mask'));
    return pictureOut(image, img);
  });
}
/** ConvertImgTo32B of the 32-bit picture: the width cut to a multiple of 4. */
export const to32 = (img) => made(img, 'ConvertImgTo32B');
/** HarfMergeImage: left and right, each fitted into its half of an opaque black size [w, h]. */
export function merge(left, right, { size: wanted } = {}) {
  const [width, height] = size(wanted, 'size', 2, 16384, 1, 16384);
  return run((s) => {
    const a = s.picture(left, 'left');
    const b = s.picture(right, 'right');
    const dst = s.blank(width, height, opaqueBlack);
    if (!M._HarfMergeImage(dst, a, b)) fail('HarfMergeImage');
    return pictureOut(dst, left);
  });
}
/** MakeImageFrame: a layer `margin` pixels larger holding `colour` over the opaque silhouette. */
export function frame(img, { colour, color, margin } = {}) {
  const c = parseColour(colour ?? color, 'colour');
  integer(margin, 'margin', 0, 1000);
  return run((s) => {
    const src = s.picture(img);
    const dst = s.empty();
    return withBytes(16, (values) => {
      M.HEAP32.set([c.blue, c.green, c.red, c.alpha], values >> 2);
      if (!M._MakeImageFrame(dst, src, values, margin)) fail('MakeImageFrame');
      return pictureOut(dst, img);
    });
  });
}

// ---- Planar YUV ----

/** RGBToYUV420: {y, u, v, width, height}; chroma (W+1)/2 x (H+1)/2, top row first. */
export function yuv420(img) {
  checkPicture(img, 'picture');
  const { width, height } = img;
  const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
  const luma = width * height, chroma = cw * ch;
  return run((s) => {
    const src = s.picture(img);
    return withBytes(luma + 2 * chroma, (planes) => {
      M.HEAPU8.fill(16, planes, planes + luma);
      M.HEAPU8.fill(128, planes + luma, planes + luma + 2 * chroma);
      if (!M._RGBToYUV420(planes, width, planes + luma, cw, planes + luma + chroma, cw, src)) {
        fail('RGBToYUV420');
      }
      const bytes = M.HEAPU8.slice(planes, planes + luma + 2 * chroma);
      return { y: bytes.subarray(0, luma), u: bytes.subarray(luma, luma + chroma),
        v: bytes.subarray(luma + chroma), width, height };
    });
  });
}
/** YUV420ToRGB of {y, u, v, width, height} as yuv420 gives it: an opaque picture. */
export function yuv420_back({ y, u, v, width, height } = {}) {
  integer(width, 'width', 1, kMaxSide);
  integer(height, 'height', 1, kMaxSide);
  const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
  const luma = width * height, chroma = cw * ch;
  if (y?.length !== luma || u?.length !== chroma || v?.length !== chroma) {
    refuse(`a ${width} x ${height} 4:2:0 frame has planes of ${luma}, ${chroma} and ${chroma} bytes`);
  }
  return run((s) => {
    const dst = s.blank(width, height, opaqueBlack);
    return withBytes(luma + 2 * chroma, (planes) => {
      M.HEAPU8.set(y, planes);
      M.HEAPU8.set(u, planes + luma);
      M.HEAPU8.set(v, planes + luma + chroma);
      if (!M._YUV420ToRGB(dst, planes, width, planes + luma, cw, planes + luma + chroma, cw)) {
        fail('YUV420ToRGB');
      }
      return pictureOut(dst);
    });
  });
}

function checkFrame(frame, what = 'frame') {
  const { y, v, u, width, height } = frame ?? {};
  integer(width, `${what} width`, 2, kMaxSide);
  integer(height, `${what} height`, 2, kMaxSide);
  const luma = width * height, chroma = (width >> 1) * (height >> 1);
  if (y?.length !== luma || v?.length !== chroma || u?.length !== chroma) {
    refuse(`a ${width} x ${height} YV12 frame has planes of ${luma}, ${chroma} and ${chroma} bytes`);
  }
  return frame;
}
function newFrame(width, height) {
  const luma = width * height, chroma = (width >> 1) * (height >> 1);
  const bytes = new Uint8Array(luma + 2 * chroma).fill(128, luma);
  return { y: bytes.subarray(0, luma), v: bytes.subarray(luma, luma + chroma),
    u: bytes.subarray(luma + chroma), width, height };
}
const clampByte = (v) => Math.trunc(Math.min(Math.max(v + 0.5, 0), 255));

/** A YV12 frame {y, v, u, width, height} of the picture: full-range BT.601, 2 x 2 chroma means. */
export function to_yv12(img) {
  checkPicture(img, 'picture');
  const { data, width, height } = img;
  if (width < 2 || height < 2) refuse('the picture must be at least 2x2');
  const f = newFrame(width, height);
  for (let i = 0; i < width * height; ++i) {
    f.y[i] = clampByte(0.299 * data[4 * i] + 0.587 * data[4 * i + 1] + 0.114 * data[4 * i + 2]);
  }
  const cw = width >> 1;
  for (let cy = 0; cy < height >> 1; ++cy) {
    for (let cx = 0; cx < cw; ++cx) {
      let b = 0, g = 0, r = 0;
      for (let dy = 0; dy < 2; ++dy) {
        const p = 4 * ((2 * cy + dy) * width + 2 * cx);
        b += data[p + 2] + data[p + 6];
        g += data[p + 1] + data[p + 5];
        r += data[p] + data[p + 4];
      }
      b /= 4, g /= 4, r /= 4;
      f.u[cy * cw + cx] = clampByte(128 - 0.168736 * r - 0.331264 * g + 0.5 * b);
      f.v[cy * cw + cx] = clampByte(128 + 0.5 * r - 0.418688 * g - 0.081312 * b);
    }
  }
  return f;
}
/** The opaque picture of a YV12 frame, full-range BT.601. */
export function from_yv12(frame) {
  const { y, v, u, width, height } = checkFrame(frame);
  const data = new Uint8ClampedArray(width * height * 4);
  const cw = width >> 1, chh = height >> 1;
  for (let row = 0; row < height; ++row) {
    const cy = Math.min(row >> 1, chh - 1);
    for (let x = 0; x < width; ++x) {
      const cx = Math.min(x >> 1, cw - 1);
      const luma = y[row * width + x];
      const cb = u[cy * cw + cx] - 128.0, cr = v[cy * cw + cx] - 128.0;
      const p = 4 * (row * width + x);
      data[p + 2] = clampByte(luma + 1.772 * cb);
      data[p + 1] = clampByte(luma - 0.344136 * cb - 0.714136 * cr);
      data[p] = clampByte(luma + 1.402 * cr);
      data[p + 3] = 255;
    }
  }
  return { data, width, height };
}

function yv12Call(frame, width, height, call) {
  const src = checkFrame(frame);
  const out = newFrame(width, height);
  const sizes = [src.y.length, src.v.length, src.u.length, out.y.length, out.v.length, out.u.length];
  const total = sizes.reduce((a, b) => a + b, 0);
  return withBytes(total + 72, (base) => {
    const at = [];
    let offset = base + 72;  // two frame descriptions of 36 bytes first
    for (const n of sizes) at.push(offset), offset += n;
    M.HEAPU8.set(src.y, at[0]), M.HEAPU8.set(src.v, at[1]), M.HEAPU8.set(src.u, at[2]);
    M.HEAPU8.set(out.y, at[3]), M.HEAPU8.set(out.v, at[4]), M.HEAPU8.set(out.u, at[5]);
    // YuvFrameDesc: data, width, height, step, (unused), roi {x, y, width, height}.
    const describe = (pointer, f, data) => M.HEAP32.set(
      [data, f.width, f.height, f.width, 0, 0, 0, f.width, f.height], pointer >> 2);
    describe(base, src, at[0]);
    describe(base + 36, out, at[3]);
    M._qorjs_begin();
    if (!call(base, base + 36, at)) fail('the YV12 export');
    out.y.set(M.HEAPU8.subarray(at[3], at[3] + out.y.length));
    out.v.set(M.HEAPU8.subarray(at[4], at[4] + out.v.length));
    out.u.set(M.HEAPU8.subarray(at[5], at[5] + out.u.length));
    return out;
  });
}
/** YUVImageResizeYV12 to size [w, h]; mode 0 or 2 linear, 1 nearest, 3 cubic. */
export function yv12_resize(frame, { size: wanted, mode = 0, angle: a = 0 } = {}) {
  const [width, height] = size(wanted, 'size', 2, kMaxSide);
  integer(mode, 'mode', 0, 3);
  integer(a, 'angle', -0x80000000, 0x7fffffff);
  const { width: sw } = checkFrame(frame);
  return yv12Call(frame, width, height, (s, d, at) => M._YUVImageResizeYV12(
    s, at[0], at[1], at[2], sw, sw >> 1, sw >> 1, d, at[3], at[4], at[5], width, width >> 1,
    width >> 1, mode, a, 0, 0, 0, 0));
}
/** YUVImageRotateYV12 by 90 or 270 degrees counter-clockwise. */
export function yv12_rotate(frame, { angle: a, mode = 0 } = {}) {
  if (a !== 90 && a !== 270) refuse('angle must be 90 or 270');
  integer(mode, 'mode', -0x80000000, 0x7fffffff);
  const { width, height } = checkFrame(frame);
  return yv12Call(frame, height, width, (s, d, at) => M._YUVImageRotateYV12(
    s, at[0], at[1], at[2], 0, 0, 0, d, at[3], at[4], at[5], 0, 0, 0, mode, a));
}

// ---- The exports themselves ----

const exportNames = ['ippRotate', 'ippResizeScale', 'ippResize', 'ippCropRect', 'ippMirror',
  'ippMirrorEx', 'GetExifInfo', 'VanOpenFile', 'VanRemoveFile', 'UPathToAPath', 'APathToUPath',
  'ImageAlphaComp', 'ImageAlphaCompEx', 'ImageGeometry', 'ImageWarpAffineQuad',
  'ImageWarpAffineQuadEx', 'ImageWarpPerspectQuad', 'MakeBorder', 'RGBToHLS', 'HLSToRGB',
  'RGBToHSV', 'HSVToRGB', 'HistEqualization', 'HistogramStretch', 'GammaCorrect', 'BlurImage',
  'BlurImageEx', 'SmoothImage', 'FilterSharpen', 'DilateImage', 'DilateImageI', 'ErodeImage',
  'MorphImage', 'AutoWhiteBalance', 'WhiteBalance', 'MakeImageFrame', 'YUV420ToRGB',
  'RGBToYUV420', 'RGBToYUV420Ex', 'ConvertImgTo32B', 'RGBToGray', 'RGB32ToGrayEx', 'YUV420ToARGB',
  'GetImageInfo', 'ResizeImageToFileOutOfProcess', 'ResizeImageToFile', 'DIChangeContent',
  'DIReset', 'DIMakeBlackOnTransPixel', 'YUVImageResizeYV12', 'YUVImageRotateYV12',
  'DIChangeAlphaWithValue', 'HarfMergeImage'];
const objectNames = ['ImageCreate', 'ImageDestroy', 'ImageAllocate', 'ImageGetBits',
  'ImageGetPitch', 'ImageGetBitCount', 'ImageGetWidth', 'ImageGetHeight', 'ImageGetHeader',
  'ImageFill', 'ImageSetContent', 'ImageReset', 'malloc', 'free'];

/**
 * The library's 53 exports by name, the image-object functions and the allocator, taking and
 * giving module addresses as numbers; `memory()` is the module's memory as bytes (it changes
 * when memory grows), `lastLine()` the library's last log line. Nothing here frees for you.
 */
export const raw = Object.freeze({
  ...Object.fromEntries([...exportNames, ...objectNames].map((name) => [name, M[`_${name}`]])),
  memory: () => M.HEAPU8,
  lastLine: () => cString(M._qorjs_last_line()),
  clearLine: () => M._qorjs_begin(),
  heapInUse: () => M._qorjs_heap_in_use() >>> 0,
});

/** The processor level the module runs ("WASM SIMD128"). */
export const level = cString(M._qorjs_variant_name());
