// The page's names on window: the program's module, the probe for tests, and the hook a
// test may set to hear of each painted frame.
interface Window {
  Module: import('./contract.js').ProgramModule;
  numino: import('./contract.js').PageProbe;
  numinoFramePainted?: (at: number) => void;
}

// The Keyboard Lock API, where the browser has it (full screen takes every key then).
interface Navigator {
  keyboard?: { lock?: () => Promise<void>; unlock?: () => void };
}
