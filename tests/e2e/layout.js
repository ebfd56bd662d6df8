// Checks of the screen in front of a person on a phone: nothing scrolls sideways, every control is
// inside the screen and big enough for a finger, and long names wrap between words.
'use strict';

const TAP = 44;

// Runs in the page. Controls are what a finger presses; a checkbox counts through its label, and
// links inside running text are exempt, as they are in the usual accessibility rules.
function pageFaults(tap) {
  const W = document.documentElement.clientWidth;
  const faults = [];
  const name = (el) => {
    const text = (el.getAttribute('aria-label') || el.textContent || el.value || el.placeholder || '').trim().replace(/\s+/g, ' ').slice(0, 40);
    return el.tagName.toLowerCase() + (el.id ? '#' + el.id : '') + (el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : '') + (text ? ' “' + text + '”' : '');
  };
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return false;
    const cs = getComputedStyle(el);
    return cs.visibility !== 'hidden' && cs.opacity !== '0';
  };
  if (document.documentElement.scrollWidth > W) faults.push('the page scrolls sideways: ' + document.documentElement.scrollWidth + ' > ' + W);
  for (const el of document.body.querySelectorAll('*')) {
    const ox = getComputedStyle(el).overflowX;
    if ((ox === 'auto' || ox === 'scroll') && el.scrollWidth > el.clientWidth + 1 && shown(el)) faults.push('scrolls sideways inside: ' + name(el));
  }
  const controls = document.body.querySelectorAll('button, a[href], input:not([type="hidden"]), select, textarea, [role="tab"]');
  for (const el of controls) {
    if (el.classList.contains('file-input')) continue;  // pressed through its label, which is a button
    let target = el;
    if (el.type === 'checkbox' && !el.classList.contains('switch-input')) target = el.closest('label') || el;
    if (el.tagName === 'A' && getComputedStyle(el).display === 'inline' && el.closest('p, li, td, span')) continue;
    if (!shown(target)) continue;
    const r = target.getBoundingClientRect();
    if (r.left < -0.5 || r.right > W + 0.5) faults.push('outside the screen: ' + name(el) + ' at ' + Math.round(r.left) + '…' + Math.round(r.right));
    if (r.width < tap - 0.5 || r.height < tap - 0.5) faults.push('smaller than ' + tap + ' px: ' + name(el) + ' ' + Math.round(r.width) + '×' + Math.round(r.height));
  }
  return faults;
}

// The faults of the page as it is now; `where` names the screen in the messages.
async function layoutFaults(page, where) {
  // A dialog still sliding in is not where it will stay.
  await page.evaluate(() => Promise.all(document.getAnimations()
    .filter((a) => a.effect && a.effect.getComputedTiming().endTime !== Infinity)
    .map((a) => a.finished.catch(() => null))));
  const faults = await page.evaluate(pageFaults, TAP);
  return faults.map((f) => where + ': ' + f);
}

// Runs in the page: for every element matching the selector, the words of its text that are broken
// across lines, whether it spills out of its row, and how many lines it takes.
function wrapFacts(selector) {
  return Array.from(document.querySelectorAll(selector)).map((el) => {
    const text = el.firstChild && el.firstChild.nodeType === Node.TEXT_NODE ? el.firstChild : null;
    const broken = [];
    const tops = new Set();
    if (text) {
      const re = /\S+/g;
      let m;
      while ((m = re.exec(text.data))) {
        const range = document.createRange();
        range.setStart(text, m.index);
        range.setEnd(text, m.index + m[0].length);
        const rects = Array.from(range.getClientRects()).filter((r) => r.width > 0);
        if (rects.length !== 1) broken.push(m[0]);
        rects.forEach((r) => tops.add(Math.round(r.top)));
      }
    }
    const row = el.closest('tr, .cat-row, .card, li') || el.parentElement;
    const r = el.getBoundingClientRect(), rr = row.getBoundingClientRect();
    return { text: el.textContent, broken, lines: tops.size, spills: r.right > rr.right + 0.5 || r.left < rr.left - 0.5 };
  });
}

async function wrapping(page, selector) {
  return page.evaluate(wrapFacts, selector);
}

module.exports = { layoutFaults, wrapping };
