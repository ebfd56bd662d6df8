// The pages and shell parts of the staff page. Each module registers itself once as it loads:
// { id, open, load (the live reload), events (live event types that reload it), nav (its sidebar
// entry), ready (once every module has loaded, before the shell boots), setup (after sign-in,
// with the sidebar), start (after the shell started), live (every
// live event), connBack, connChange (the server came back or went away), tillShown (the till is
// in view again after a page) … }. The shell knows
// pages only from here.
import { showFailure } from './failure.js';

const parts = [];

export function register(part) {
  parts.push(part);
}

export function registered() {
  return parts;
}

export function partOf(id) {
  return parts.find((p) => p.id === id) || null;
}

// Runs one hook of every part that has it; one part failing does not stop the others.
export function runParts(hook, ...args) {
  for (const p of parts) {
    if (!p[hook]) continue;
    try {
      p[hook](...args);
    } catch (e) {
      showFailure(e, p.id);
    }
  }
}

// The answers of one hook of every part that has it, in order.
export function collectParts(hook, ...args) {
  return parts.filter((p) => p[hook]).map((p) => p[hook](...args));
}
