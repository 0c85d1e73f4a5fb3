// @ts-check
// What the page and the program (WebAssembly) agree on: the facts the build embeds, the
// calls the program makes into the page, and the calls the page makes into the program.

/**
 * The PC facts, written at build time from the program's own definitions.
 * @typedef {object} PcFacts
 * @property {number[]} palette  the 16 text colours, 0xRRGGBB
 * @property {Record<string, [number, number]>} keys  KeyboardEvent.code -> [make code, separate key (E0)]
 * @property {Record<string, [number, number, number, number]>} controlKeys
 *   the characters Esc, Enter, Tab and Backspace type: plain, with Shift, with Ctrl, with both
 * @property {Record<string, number>} ctrlCharacters  code -> the control character it types with Ctrl
 * @property {Record<string, string>} characterKeys  a US-layout character -> the code of its key
 * @property {{pause: number, numLock: number, prtSc: number}} makeCodes
 * @property {KeyCalls} calls
 */

/**
 * A frame of the program's as the page shows it: the cells (character and attribute per
 * cell, row by row), the cursor (1-based), the border and what the program waits for.
 * @typedef {object} Frame
 * @property {Uint8Array} cells
 * @property {{row: number, col: number, visible: boolean, block: boolean}} cursor
 * @property {number} border
 * @property {boolean} waiting
 * @property {boolean} paused
 * @property {boolean} echo
 */

/**
 * The numbers of the page's key call: modifier bits and what happened to the key.
 * @typedef {object} KeyCalls
 * @property {number} shiftBit
 * @property {number} ctrlBit
 * @property {number} altBit
 * @property {number} press
 * @property {number} repeat
 * @property {number} release
 */

/**
 * What the program calls on the page.
 * @typedef {object} PageCalls
 * @property {(cells: Uint8Array, row: number, col: number, visible: boolean, block: boolean,
 *             border: number) => void} present
 *   the screen (character and attribute per cell), the cursor (1-based) and the border colour
 * @property {(waiting: boolean, paused: boolean, echo: boolean) => void} state
 * @property {() => void} bell
 * @property {(byte: number) => void} print  one byte to the printer
 * @property {() => boolean} printerOff
 * @property {(status: number) => void} ended
 */

/**
 * The program as the toolchain's loader builds it from this object.
 * @typedef {object} ProgramModule
 * @property {(imports: WebAssembly.Imports,
 *             receive: (instance: WebAssembly.Instance) => void) => object} instantiateWasm
 * @property {() => string} locateFile
 * @property {(text: string) => void} print
 * @property {(text: string) => void} printErr
 * @property {() => void} onRuntimeInitialized
 * @property {PageCalls} numinoPage
 * @property {() => void} [_numino_run]  starts a run (added by the loader)
 * @property {(make: number, extended: number, ch: number, mods: number, action: number) => void}
 *   [_numino_key]  one key event (added by the loader)
 */

/**
 * What tests and tools read of the page.
 * @typedef {object} PageProbe
 * @property {() => [number, number][][]} cells  the rows of [character, attribute]
 * @property {() => {row: number, col: number, visible: boolean}} cursor
 * @property {(index?: number) => string} printed  a run's printed bytes, one character a byte
 * @property {() => boolean} paperNotDownloaded
 * @property {() => boolean} ended
 * @property {() => boolean} painted
 * @property {() => number} presented  the frames the program presented in this run (0 while
 *   the page shows the first frame it carries)
 */

export {};
