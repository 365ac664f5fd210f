// Types of the qorimaging package (qorimaging.js).

/** A picture: RGBA bytes, top row first, as ImageData holds them. */
export interface Picture {
  data: Uint8ClampedArray | Uint8Array;
  width: number;
  height: number;
}
/** Results are the kind of the (first) picture given: ImageData stays ImageData. */
type Out<P extends Picture> = P;

/** "#RRGGBB", "#RRGGBBAA", "R,G,B", "R,G,B,A" or [r, g, b] / [r, g, b, a]; alpha 255 if left out. */
export type Colour = string | readonly number[];
export type Size = readonly [width: number, height: number];

/** A failed call; the message is the library's log line when it wrote one. */
export class QorError extends Error {
  line: string;
}

export function parseColour(value: Colour, what?: string): {
  red: number; green: number; blue: number; alpha: number;
};

export function blur<P extends Picture>(img: P, opts: { radius: number } | number): Out<P>;
export function blur_ex<P extends Picture>(img: P, opts: { radius: number } | number): Out<P>;
export function smooth<P extends Picture>(img: P, opts?: {
  mode?: number | 'box' | 'median' | 'horizontal' | 'vertical' | 'cross' | 'gaussian';
  strength?: number;
}): Out<P>;
export function sharpen<P extends Picture>(img: P, opts?: { passes?: number }): Out<P>;
export function dilate<P extends Picture>(img: P, opts?: { radius?: number }): Out<P>;
export function erode<P extends Picture>(img: P, opts?: { passes?: number }): Out<P>;
export function morph<P extends Picture>(img: P, opts?: {
  op?: 'open' | 'close' | 'gradient' | 'dilate' | 'erode' | number;
}): Out<P>;

export function hls<P extends Picture>(img: P): Out<P>;
export function hls_back<P extends Picture>(img: P): Out<P>;
export function hsv<P extends Picture>(img: P): Out<P>;
export function hsv_back<P extends Picture>(img: P): Out<P>;
export function gray<P extends Picture>(img: P): Out<P>;
export function gamma<P extends Picture>(img: P): Out<P>;
export function histeq<P extends Picture>(img: P): Out<P>;
export function stretch<P extends Picture>(img: P): Out<P>;
export function autowb<P extends Picture>(img: P): Out<P>;
export function wb<P extends Picture>(img: P, opts: { ref: Colour }): Out<P>;

export function resize<P extends Picture>(img: P, opts: {
  size: Size; letterbox?: boolean; bars?: Colour;
}): Out<P>;
export function scale<P extends Picture>(img: P, opts: { fx: number; fy: number }): Out<P>;
export function fit<P extends Picture>(img: P, opts: { box: Size }): Out<P>;
/** Degrees clockwise as shown. */
export function rotate<P extends Picture>(img: P, opts: { angle: number } | number): Out<P>;
export function mirror<P extends Picture>(img: P, opts: { mode: number } | number): Out<P>;
/** rect: [x, y, width, height], y counted from the bottom row. */
export function crop<P extends Picture>(img: P, opts: {
  rect: readonly [number, number, number, number];
}): Out<P>;
export function border<P extends Picture>(img: P, opts: {
  size: Size; left?: number; top?: number; region?: Size | null;
}): Out<P>;
export function geometry<P extends Picture>(img: P, opts?: {
  angle?: number; shift?: readonly [number, number]; scale?: readonly [number, number];
}): Out<P>;
export function warp<P extends Picture>(img: P, opts: {
  quad: readonly number[]; source_quad?: readonly number[] | null; perspective?: boolean;
  size?: Size | null;
}): Out<P>;

export function compose<P extends Picture>(bg: P, overlay: Picture, opts: {
  at: readonly [number, number];
  op?: 'over' | 'in' | 'out' | 'atop' | 'xor' | 'plus' | 'over-premul' | 'in-premul' |
    'out-premul' | 'atop-premul' | 'xor-premul' | 'plus-premul';
}): Out<P>;
export function alpha<P extends Picture>(img: P, opts: { value: number } | number): Out<P>;
export function black_on_transparent<P extends Picture>(img: P, mask: Picture): Out<P>;
export function to32<P extends Picture>(img: P): Out<P>;
export function merge<P extends Picture>(left: P, right: Picture, opts: { size: Size }): Out<P>;
export function frame<P extends Picture>(img: P, opts: {
  colour?: Colour; color?: Colour; margin: number;
}): Out<P>;

/** Planar 4:2:0: Y width x height, U and V (width+1)/2 x (height+1)/2, top row first. */
export interface Yuv420 {
  y: Uint8Array; u: Uint8Array; v: Uint8Array; width: number; height: number;
}
/** A YV12 frame: Y width x height, V and U (width/2) x (height/2). */
export interface Yv12 {
  y: Uint8Array; v: Uint8Array; u: Uint8Array; width: number; height: number;
}
export function yuv420(img: Picture): Yuv420;
export function yuv420_back(planes: Yuv420): Picture;
export function to_yv12(img: Picture): Yv12;
export function from_yv12(frame: Yv12): Picture;
export function yv12_resize(frame: Yv12, opts: { size: Size; mode?: number; angle?: number }): Yv12;
/** Counter-clockwise. */
export function yv12_rotate(frame: Yv12, opts: { angle: 90 | 270; mode?: number }): Yv12;

/** The 53 exports by name and the image-object functions; addresses are numbers. */
export const raw: {
  readonly [name: string]: ((...args: number[]) => number) | unknown;
  memory(): Uint8Array;
  lastLine(): string;
  clearLine(): void;
  heapInUse(): number;
};
/** The processor level the module runs ("WASM SIMD128"). */
export const level: string;
