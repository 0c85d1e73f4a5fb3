// @ts-check
// Where the run stands, as every part of the page sees it.

export const session = {
  running: false,  // the program runs and takes keys
  begun: false,    // a key has reached the program in this run
  ended: false,    // the run ended and its last screen stays
  waiting: false,  // the program waits for a key
  paused: false,   // the program is paused
  echo: false,     // what the screen shows goes to the printer too
};
