// @ts-check
// The line under the screen, the help on the keys, full screen, and the question before
// a run or its paper is lost.
import { element } from './embedded.js';
import { paperNotDownloaded, printerOff } from './paper.js';
import { canvas } from './screen.js';
import { fit } from './screen_size.js';
import { session } from './session.js';

// Which keys the browser keeps for itself, and what stands in for them.
const keyboardLock = !!(navigator.keyboard && navigator.keyboard.lock);
const kBrowserKeys = keyboardLock
  ? 'This browser keeps Ctrl+W, Ctrl+Q, Ctrl+T and Ctrl+N outside full screen, and the page asks '
    + 'before a run is lost. In full screen every key goes to the program; hold Esc to leave it.'
  : 'This browser keeps Ctrl+W, Ctrl+Q, Ctrl+T and Ctrl+N, also in full screen, and the page asks '
    + 'before a run is lost; in full screen Esc leaves full screen, so Ctrl+[ stands in for Esc.';
element('help-browser', HTMLElement).textContent = kBrowserKeys;
const fullButton = element('full-screen', HTMLButtonElement);
fullButton.title = keyboardLock
  ? 'Full screen: every key goes to the program (hold Esc to leave)'
  : 'Full screen: the keys go to the program but Ctrl+W, Ctrl+Q, Ctrl+T, Ctrl+N and Esc, '
    + 'which this browser keeps (Esc leaves full screen; Ctrl+[ stands in for it)';
const help = element('help', HTMLElement);
const showHelp = element('show-help', HTMLButtonElement);
showHelp.addEventListener('click', () => {
  help.hidden = !help.hidden;
  showHelp.setAttribute('aria-expanded', String(!help.hidden));
});

// What the PC showed no sign of (a pause, the echo) and what the page's own switch does.
const statusLine = element('status', HTMLElement);
const kIdleStatus = 'F12 leaves the screen \u00b7 ? lists the keys';
export const updateStatus = () => {
  const parts = [];
  if (session.ended) parts.push('Ended: Run again starts a new run');
  else if (session.paused) parts.push('Paused: any key goes on');
  if (session.echo && !session.ended) parts.push('Printer echo on');
  if (printerOff.checked) parts.push('Printer off');
  const text = parts.join(' \u00b7 ') || kIdleStatus;
  if (statusLine.textContent !== text) statusLine.textContent = text;
};
printerOff.addEventListener('change', updateStatus);

// Leaving the page asks first while a run is under way or its paper is not yet kept.
window.addEventListener('beforeunload', (e) => {
  const underWay = session.running && session.begun;
  if (!underWay && !paperNotDownloaded()) return;
  e.preventDefault();
  e.returnValue = '';
});

fullButton.addEventListener('click', async () => {
  if (document.fullscreenElement) { await document.exitFullscreen(); return; }
  await document.documentElement.requestFullscreen();
  canvas.focus();  // full screen is for the program: its keys go to the screen
  // Where the browser has it, every key reaches the page, Esc and the F keys included.
  if (navigator.keyboard && navigator.keyboard.lock) {
    try { await navigator.keyboard.lock(); } catch { /* not granted: keys as before */ }
  }
});
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
    navigator.keyboard.unlock();
  }
  fit();
});
