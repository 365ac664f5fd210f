// The demo page: a picture (a photo of yours or the sample, decoded by the browser), one of
// qorimg's commands with its options, before and after side by side with the time taken.
// With ?test=COMMAND&options=JSON it runs that on the sample at once and writes what it did
// into #result (the browser test, wasm/test/demo_test.mjs, reads it).
import * as q from '../package/qorimaging.js';

// Commands of one picture, with the options they start with (as qorimg's demo runs them).
const commands = {
  blur: { radius: 8 }, blur_ex: { radius: 8 }, smooth: { mode: 'median', strength: 3 },
  sharpen: { passes: 2 }, dilate: { radius: 3 }, erode: { passes: 3 }, morph: { op: 'open' },
  hls: {}, hls_back: {}, hsv: {}, hsv_back: {}, gray: {}, gamma: {}, histeq: {}, stretch: {},
  wb: { ref: '160,180,200' }, autowb: {}, resize: { size: [320, 320], letterbox: true, bars: '#203040' },
  scale: { fx: 0.5, fy: 0.5 }, fit: { box: [400, 300] }, rotate: { angle: 30 },
  mirror: { mode: 0 }, crop: { rect: [200, 150, 400, 300] },
  border: { size: [900, 700], left: 50, top: 50 },
  geometry: { angle: 20, shift: [40, 30], scale: [0.7, 0.7] },
  warp: { quad: [80, 0, 720, 0, 560, 600, 240, 600], perspective: true },
  alpha: { value: 128 }, to32: {}, frame: { colour: '#ff8000', margin: 12 },
};

const $ = (id) => document.getElementById(id);
const status = (text, error = false) => {
  $('status').textContent = text;
  $('status').className = error ? 'error' : '';
};
let picture = null;

for (const name of Object.keys(commands)) $('command').add(new Option(name, name));
$('command').addEventListener('change', () => {
  $('options').value = JSON.stringify(commands[$('command').value]);
});
$('command').dispatchEvent(new Event('change'));

function show(canvas, image) {
  canvas.width = image.width;
  canvas.height = image.height;
  canvas.getContext('2d').putImageData(image, 0, 0);
}

async function decode(blob) {
  const bitmap = await createImageBitmap(blob, { colorSpaceConversion: 'none',
    premultiplyAlpha: 'none' });
  const canvas = $('before');
  canvas.width = bitmap.width;
  canvas.height = bitmap.height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.clearRect(0, 0, bitmap.width, bitmap.height);
  context.drawImage(bitmap, 0, 0);
  picture = context.getImageData(0, 0, bitmap.width, bitmap.height);
  status(`${bitmap.width} x ${bitmap.height} picture; the module runs at ${q.level}`);
}

async function loadSample() {
  const response = await fetch('sample.jpg');
  await decode(await response.blob());
}

function run(name, options) {
  const started = performance.now();
  const result = q[name](picture, options);
  const took = performance.now() - started;
  show($('after'), result);
  status(`${name} ${JSON.stringify(options)}: ${picture.width} x ${picture.height} -> ` +
         `${result.width} x ${result.height} in ${took.toFixed(1)} ms (${q.level})`);
  return result;
}

$('file').addEventListener('change', () => {
  if ($('file').files[0]) decode($('file').files[0]).catch((e) => status(String(e), true));
});
$('sample').addEventListener('click', () => loadSample().catch((e) => status(String(e), true)));
$('run').addEventListener('click', () => {
  try {
    if (picture === null) throw new Error('open a photo or use the sample first');
    run($('command').value, JSON.parse($('options').value || '{}'));
  } catch (error) {
    status(String(error.message ?? error), true);
  }
});

// FNV-1a over bytes, as hex.
function fnv(bytes) {
  let hash = 0xcbf29ce484222325n;
  for (const b of bytes) hash = ((hash ^ BigInt(b)) * 0x100000001b3n) & 0xffffffffffffffffn;
  return hash.toString(16).padStart(16, '0');
}
function base64(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text);
}

const test = new URLSearchParams(location.search);
if (test.has('test')) {
  try {
    await loadSample();
    const options = JSON.parse(test.get('options') ?? '{}');
    const result = run(test.get('test'), options);
    // What the canvas holds now: opaque pixels must come back exactly (others are stored
    // premultiplied by the canvas and may not).
    const shown = $('after').getContext('2d').getImageData(0, 0, result.width, result.height).data;
    let opaqueDifferences = 0;
    for (let i = 0; i < shown.length; i += 4) {
      if (result.data[i + 3] === 255 && (shown[i] !== result.data[i] ||
          shown[i + 1] !== result.data[i + 1] || shown[i + 2] !== result.data[i + 2] ||
          shown[i + 3] !== 255)) ++opaqueDifferences;
    }
    $('result').textContent = JSON.stringify({
      command: test.get('test'), options, level: q.level,
      input: { width: picture.width, height: picture.height, rgba: base64(picture.data) },
      output: { width: result.width, height: result.height, digest: fnv(result.data) },
      opaqueDifferences,
    });
  } catch (error) {
    $('result').textContent = JSON.stringify({ error: String(error.stack ?? error) });
  }
  $('result').hidden = false;
} else {
  loadSample().catch((e) => status(String(e), true));
}
