// @ts-check
// The data blocks the page carries: the PC facts, the font, the glyph table, the program.
import { unicodeToPc } from './characters.js';

/** @param {string} id */
const blockText = (id) => {
  const block = document.getElementById(id);
  if (!block || block.textContent === null) throw new Error(`the page lacks #${id}`);
  return block.textContent;
};

/** @param {string} text */
const decodeBase64Text = (text) => {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
};
/** @param {string} id */
const decodeBase64 = (id) => decodeBase64Text(blockText(id));

// The program, compiled on the browser's own threads when its loader asks for it.
/** @type {Promise<WebAssembly.Module> | null} */
let compiling = null;
export const compileProgram = () => {
  if (!compiling) compiling = WebAssembly.compile(decodeBase64('numino-wasm'));
  return compiling;
};
// The program's own script (the toolchain's loader), run when the page asks: after the
// first frame, which it would otherwise hold back.
export const runProgramScript = () => {
  const script = document.createElement('script');
  script.textContent = blockText('numino-program');
  document.body.appendChild(script);
};
// The PC facts, written at build time from the program's own definitions
// (web/make_facts.cpp): the palette, the keys, the characters they type, the calls.
/** @type {import('./contract.js').PcFacts} */
export const facts = JSON.parse(blockText('numino-facts'));
export const font = decodeBase64('numino-font');  // 256 glyphs of 16 rows, bit 7 leftmost
/** @type {number[]} code -> Unicode */
export const glyphs = JSON.parse(blockText('numino-glyphs'));
export const fromUnicode = unicodeToPc(glyphs);
// The program's first frame (the title waiting for its key), written at build time by the
// program itself (web/make_title.cpp): painted before the program has compiled.
const title = JSON.parse(blockText('numino-title'));
/** @type {import('./contract.js').Frame} */
export const firstFrame = { ...title, cells: decodeBase64Text(title.cells) };

/**
 * The page's element of that id, of that kind.
 * @template {HTMLElement} T
 * @param {string} id
 * @param {new () => T} kind
 * @returns {T}
 */
export const element = (id, kind) => {
  const found = document.getElementById(id);
  if (!(found instanceof kind)) throw new Error(`the page lacks #${id}`);
  return found;
};
