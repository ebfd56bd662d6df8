// Back-office frame: page descriptions, side sheets for forms, the unsaved-changes bar and the
// clean-up that every page body gets (scrolling tables, number columns, empty-state notes).

import { $, append, h, icon, prepend, replaceKids } from './app.js';

export const PAGE_DESC = {
  staff: 'Nhân viên, vai trò, mã PIN và thiết bị đang đăng nhập.',
  audit: 'Mọi thay đổi về tiền, thực đơn, cài đặt và nhân viên, không sửa được.',
  backup: 'Bản sao lưu hằng đêm, sao lưu ngay và khôi phục dữ liệu.',
  transfers: 'Tiền chuyển khoản vào tài khoản quán và hoá đơn tương ứng.',
  diag: 'Kiểm tra máy chủ, máy in, mạng và ổ đĩa.',
  update: 'Phiên bản đang chạy và bản cập nhật mới.',
};

export let sheetNext = false;

// Opens the dialog of fn as a side sheet from the right.
export function sheetify(fn) {
  const wrapped = function () {
    sheetNext = true;
    try { return fn.apply(this, arguments); } finally { sheetNext = false; }
  };
  wrapped.sheetified = true;
  return wrapped;
}

// options {onSave, onCancel} shows the bar; null hides it.
export function unsavedBar(options) {
  const bar = $('unsavedBar');
  if (!options) { bar.classList.add('hidden'); replaceKids(bar); return; }
  const save = h('button', { class: 'btn primary', type: 'button', text: 'Lưu thay đổi' });
  save.addEventListener('click', async function () {
    save.disabled = true;
    try { await options.onSave(); } finally { save.disabled = false; }
  });
  replaceKids(bar, h('span', { class: 'unsaved-text', text: 'Bạn có thay đổi chưa lưu' }),
    h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { if (options.onCancel) options.onCancel(); } }),
    save);
  bar.classList.remove('hidden');
}

// Percent and week-on-week chips of the dashboard.
function pctChip(value) {
  const v = Number(value) || 0;
  return h('span', { class: 'delta ' + (v > 0 ? 'up' : v < 0 ? 'down' : 'flat'), text: (v > 0 ? '+' : '') + v.toFixed(1).replace('.', ',') + '%' });
}
function deltaChip(now, before) {
  if (!before) return null;
  return pctChip(((now - before) / Math.abs(before)) * 100);
}

// Names every body cell after its column heading, so that on a phone (components.css) each row can
// show as a card of "heading  value" lines. Tables with a phone layout of their own (the menu's item
// list) keep it; cells that carry a label already keep theirs.
export function tableLabels(t) {
  if (t.classList.contains('items')) return;
  const head = t.tHead && t.tHead.rows[0];
  const names = head ? Array.prototype.map.call(head.cells, function (c) { return c.textContent.trim(); }) : [];
  Array.prototype.forEach.call(t.tBodies, function (b) {
    Array.prototype.forEach.call(b.rows, function (r) {
      Array.prototype.forEach.call(r.cells, function (c, i) {
        if (!c.hasAttribute('data-label')) c.setAttribute('data-label', names[i] || '');
      });
    });
  });
  t.classList.add('stack');
}

const MONEYISH = /^[-+]?\d{1,3}(\.\d{3})*(,\d+)?\s*(đ|%|g|kg)?$/;
export function tidyPage() {
  const body = $('pageBody');
  body.querySelectorAll('table').forEach(function (t) {
    tableLabels(t);
    if (!t.parentElement.classList.contains('tbl-scroll')) {
      const wrap = h('div', { class: 'tbl-scroll' });
      t.replaceWith(wrap);
      append(wrap, t);
    }
    const rows = t.tBodies.length ? Array.prototype.slice.call(t.tBodies[0].rows) : [];
    const cols = rows.reduce(function (n, r) { return Math.max(n, r.cells.length); }, 0);
    for (let c = 0; c < cols; c++) {
      let num = 0, other = 0;
      rows.forEach(function (r) {
        const cell = r.cells[c];
        const text = cell ? cell.textContent.trim() : '';
        if (!text) return;
        if (MONEYISH.test(text)) num++; else other++;
      });
      const right = num > 0 && num >= 3 * other;
      rows.forEach(function (r) { if (r.cells[c]) r.cells[c].classList.toggle('num-col', right); });
      const head = t.tHead && t.tHead.rows[0] && t.tHead.rows[0].cells[c];
      if (head) head.classList.toggle('num-col', right);
    }
  });
  body.querySelectorAll('.muted:not(.empty-note)').forEach(function (p) {
    const text = p.textContent.trim();
    if (/^(Chưa có|Không có)/.test(text) && !p.closest('.modal-box')) {
      p.classList.add('empty-note');
      prepend(p, icon('inbox'));
    }
  });
}

// A filled page is tidied at once (pageFill), so a phone never shows its tables unstacked; later
// changes inside the body are caught by the observer.
let tidyTimer = null;
new MutationObserver(function () {
  clearTimeout(tidyTimer);
  tidyTimer = setTimeout(tidyPage, 30);
}).observe($('pageBody'), { childList: true, subtree: true });
