// @ts-check
// The PC's characters (code page 437) and Unicode, both ways.

/**
 * Unicode code point -> the PC's character code: the first printable code that shows it.
 * @param {number[]} glyphs  the Unicode code point of each of the 256 codes
 * @returns {Map<number, number>}
 */
export const unicodeToPc = (glyphs) => {
  const fromUnicode = new Map();
  glyphs.forEach((cp, code) => { if (code >= 32 && !fromUnicode.has(cp)) fromUnicode.set(cp, code); });
  return fromUnicode;
};

/**
 * The PC's code of a typed code point (ASCII as itself), or 0 where the PC has none.
 * @param {Map<number, number>} fromUnicode
 * @param {number} cp
 */
export const pcCodeOf = (fromUnicode, cp) => (cp < 127 ? cp : fromUnicode.get(cp) || 0);

/**
 * The PC codes of a text's characters that the PC can show (from the space up).
 * @param {Map<number, number>} fromUnicode
 * @param {string} text
 * @returns {number[]}
 */
export const typedCodes = (fromUnicode, text) => {
  const codes = [];
  for (const chr of text) {
    const code = pcCodeOf(fromUnicode, /** @type {number} */ (chr.codePointAt(0)));
    if (code >= 32) codes.push(code);
  }
  return codes;
};
