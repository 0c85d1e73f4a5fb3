// @ts-check
// How large the picture is shown: "sharp" takes whole device pixels a dot where that fills
// about 85% of the space, else as large as it fits; "fit" as large as it fits; "4:3" as
// large as it fits in the PC monitor's shape.

export const kSizes = ['sharp', 'fit', '4:3'];
const kWholeFill = 0.85;

/**
 * Picture pixels to device pixels across and down, for a space of w x h device pixels.
 * @param {string} mode  one of kSizes
 * @param {number} w
 * @param {number} h
 * @param {number} widthPx  the picture's size
 * @param {number} heightPx
 * @returns {[number, number]}
 */
export const scalesFor = (mode, w, h, widthPx, heightPx) => {
  if (mode === '4:3') {
    const width = Math.min(w, (h * 4) / 3);
    return [width / widthPx, (width * 3) / 4 / heightPx];
  }
  const room = Math.min(w / widthPx, h / heightPx);
  const whole = Math.floor(room);
  const scale = mode === 'sharp' && whole >= 1 && whole >= kWholeFill * room ? whole : room;
  return [scale, scale];
};
