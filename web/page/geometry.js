// @ts-check
// The PC's text screen as the page draws it, and the timing of its display and keyboard.

export const kRows = 25;
export const kCols = 80;
export const kCellW = 8;
export const kCellH = 16;
export const kBorderCells = 1;  // the border around the text, in cells
// The picture at the PC's own size, one pixel a dot.
export const widthPx = (kCols + 2 * kBorderCells) * kCellW;
export const heightPx = (kRows + 2 * kBorderCells) * kCellH;
// Blinking text and the cursor change every 16 frames of the PC's 70 Hz display.
export const kBlinkMs = 229;
// The PC's typematic rate: the first repeat after 500 ms, then 10.9 a second.
export const kRepeatDelayMs = 500;
export const kRepeatMs = 92;
