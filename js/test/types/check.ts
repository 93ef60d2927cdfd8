// Compiled by types.test.mjs with tsc --strict: the lines marked @ts-expect-error must be errors
// (tsc fails when one is not), every other line must compile.
import { ditherBmp, ditherPixels, ditherPixelsToFile, toRGBA } from '../..';

const bytes = new Uint8Array(16);
ditherPixels(bytes, { width: 4, height: 4, method: 'atkinson', dotGain: 10, resize: [2, null], pad: '#fff' });
ditherPixelsToFile(bytes, { width: 4, height: 4, format: 'escpos', cut: true, feed: 4, colors: 'bwr' });
const rgba: Uint8ClampedArray<ArrayBuffer> = toRGBA(ditherPixels({ data: new Uint8ClampedArray(16), width: 2, height: 2 }));
export const image = new ImageData(rgba, 2, 2);
const shown = ditherPixels(bytes, { width: 4, height: 4, colors: 'acep7' });
export const panel = new ImageData(toRGBA(shown, { measured: true }), 4, 4);
export const inks: Array<[number, number, number]> | undefined = shown.measured;
ditherBmp(bytes, { depth: 8, crop: '2x2+0+0', rotate: 90, device: 'thermal-58mm' });

// @ts-expect-error a misspelt key
ditherPixels(bytes, { width: 4, height: 4, methd: 'atkinson' });
// @ts-expect-error measured is true or false
toRGBA(shown, { measured: 'yes' });
// @ts-expect-error raw bytes need their size
ditherPixels(bytes, { method: 'atkinson' });
// @ts-expect-error a name outside the choices
ditherBmp(bytes, { gray: 'luma' });
// @ts-expect-error a depth no format has
ditherBmp(bytes, { depth: 3 });
// @ts-expect-error a file's option for raw pixels
ditherPixels(bytes, { width: 4, height: 4, planes: true });
