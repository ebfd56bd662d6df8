// The till's cash shift: the chip in the top bar with its menu, the opening cash asked once per
// shift and device, opening a shift, the close (blind count, count result, the owner's correction,
// the full close, the closed summary), the printed report and opening the drawer by hand. The server
// decides what a cashier may see: before the blind count it answers the shift without its figures.

import { state } from './state.js';
import { register } from './registry.js';
import { parsePrice } from './menu_admin.js';
import { $, ROLE_LABEL, api, askOwnerPIN, canPay, closeModal, fail, h, hhmm, icon, isOwner, keyedChange, modalOpen, modalShell, money, openModal, pad2, popClose, popToggle, replaceKids, shopDate, toast } from './app.js';

const NOTES = [500000, 200000, 100000, 50000, 20000, 10000, 5000, 2000, 1000];
const OPENING_ASKED_KEY = 'brimvex.openingAsked';
const DRAWER_REASONS = [['change', 'Đổi tiền lẻ'], ['payout', 'Thối lại tiền'], ['other', 'Khác']];

// The shift menu: a plain list; later scripts add their entries with shiftMenuAdd. An entry with
// `shown` appears only while shown(shift) is true.
let shiftMenu = [];
export function shiftMenuAdd(id, label, iconName, run, shown) {
  shiftMenu = shiftMenu.filter(function (x) { return x.id !== id; });
  shiftMenu.push({ id: id, label: label, icon: iconName, run: run, shown: shown });
  drawShiftChip();
}

function shiftTime(iso) { return iso ? hhmm(shopDate(iso)) : ''; }
export function shiftDay(iso) { const d = shopDate(iso); return pad2(d.getUTCDate()) + '/' + pad2(d.getUTCMonth() + 1); }
export function thousands(n) { return (n / 1000) + 'k'; }
function amountOf(input) { const v = parsePrice(input.value); return v === null || v === undefined || v < 0 ? null : v; }
export function formErr() { return h('p', { class: 'form-err', 'aria-live': 'polite' }); }
function moneyField(id, label, value) {
  const input = h('input', { id: id, class: 'input num', type: 'text', inputmode: 'numeric', 'aria-label': label,
    value: value === undefined || value === null ? '' : money(value).replace('đ', '') });
  return { input: input, el: h('label', { class: 'field' }, h('span', { class: 'field-label', text: label }), input) };
}
export function row(label, value, cls) {
  return h('div', { class: 'sum-row' + (cls ? ' ' + cls : '') }, h('span', { text: label }), h('span', { class: 'num', text: value }));
}

// ---------- Chip ----------

function shiftChipWrap() {
  let wrap = $('shiftWrap');
  if (wrap) return wrap;
  const right = document.querySelector('#posTop .top-right');
  if (!right) return null;
  wrap = h('div', { id: 'shiftWrap', class: 'pop-wrap shift-wrap hidden' },
    h('button', { id: 'shiftChip', class: 'shift-chip', type: 'button', 'aria-haspopup': 'menu',
      onclick: function () { popToggle($('shiftPop')); } }),
    h('div', { id: 'shiftPop', class: 'popover hidden', role: 'menu' }));
  right.insertBefore(wrap, right.firstChild);
  return wrap;
}

export async function loadShift() {
  if (!state.me || state.mode !== 'pos' || !canPay()) { state.shift = null; drawShiftChip(); return; }
  try {
    state.shift = await api('GET', '/api/shifts/current');
  } catch (e) {
    if (e.code === 'no_shift') state.shift = null;
    else { if (e.status !== 0) fail(e); return; }
  }
  drawShiftChip();
  askOpeningCash();
}

function drawShiftChip() {
  const wrap = shiftChipWrap();
  if (!wrap) return;
  const on = !!state.me && state.mode === 'pos' && canPay();
  wrap.classList.toggle('hidden', !on);
  if (state.me) $('topRole').textContent = (ROLE_LABEL[state.me.role] || state.me.role) + (state.shift ? ' · Ca #' + state.shift.id : '');
  if (!on) return;
  const s = state.shift;
  const chip = $('shiftChip');
  chip.textContent = s ? 'Ca #' + s.id : 'Chưa mở ca';
  chip.classList.toggle('off', !s);
  chip.title = s ? 'Ca #' + s.id + ' mở từ ' + shiftTime(s.opened_at) + ' · bấm: mở két, chi tiền, chốt ca' : 'Chưa mở ca';
  replaceKids($('shiftPop'), h('div', { class: 'pop-head shift-pop-head' },
      h('div', {}, h('div', { class: 'pop-name', text: s ? 'Ca #' + s.id + ' · đang mở' : 'Chưa mở ca' }),
        h('div', { class: 'pop-role', text: s ? 'Mở lúc ' + shiftTime(s.opened_at) + ' bởi ' + s.opened_by : 'Mở ca để bắt đầu nhận tiền' }))),
    s ? shiftMenu.filter(function (x) { return !x.shown || x.shown(s); }).map(function (x) {
      return h('button', { id: x.id, class: 'pop-item', type: 'button', role: 'menuitem', onclick: function () { popClose(); x.run(); } }, icon(x.icon), x.label);
    }) : null,
    h('button', { id: 'shiftMain', class: 'btn primary shift-main', type: 'button', text: s ? 'Chốt ca' : 'Mở ca',
      onclick: function () { popClose(); if (state.shift) closeFlow(); else openShiftDialog(); } }));
}

// ---------- Opening cash ----------

// Asked on the till, where the cashier works; a page in front of it (the owner's first page) waits.
function askOpeningCash() {
  const s = state.shift;
  if (!s || s.opening_cash !== 0 || modalOpen() || state.page || !canPay()) return;
  if (localStorage.getItem(OPENING_ASKED_KEY) === String(s.id)) return;
  if (Date.now() - new Date(s.opened_at).getTime() >= 10 * 60000) return;
  localStorage.setItem(OPENING_ASKED_KEY, String(s.id));
  const f = moneyField('openingCash', 'Tiền trong két lúc mở ca');
  const err = formErr();
  const box = modalShell('Bắt đầu ca · tiền đầu ca', [
    f.el,
    h('div', { class: 'chips' }, [0, 200000, 500000, 1000000].map(function (v) {
      return h('button', { class: 'chip num', type: 'button', text: thousands(v), onclick: function () { f.input.value = money(v).replace('đ', ''); } });
    })),
    h('p', { class: 'bill-note warn shift-remind', text: 'Nhắc: kiểm tra mã QR dán ở quầy có đúng tên tài khoản của quán không (chống dán đè QR).' }),
    err,
  ], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Để sau', onclick: function () { closeModal(); } }),
    h('button', { class: 'btn primary', type: 'button', text: 'Lưu', onclick: async function () {
      const v = amountOf(f.input);
      if (v === null) { err.textContent = 'Nhập số tiền (0 nếu két trống)'; return; }
      try { await api('PUT', '/api/shifts/' + s.id + '/opening-cash', { opening_cash: v }); } catch (e) { err.textContent = e.message; return; }
      closeModal();
      toast('Tiền đầu ca: ' + money(v));
      loadShift();
    } }),
  ], true);
  box.dataset.dialog = 'opening-cash';
  openModal(box);
}

function openShiftDialog() {
  const f = moneyField('shiftOpenCash', 'Tiền đầu ca (tiền lẻ có sẵn trong két)');
  const err = formErr();
  const openShift = keyedChange();
  const box = modalShell('Mở ca', [f.el, err], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
    h('button', { class: 'btn primary', type: 'button', text: 'Mở ca', onclick: async function () {
      const v = f.input.value.trim() === '' ? 0 : amountOf(f.input);
      if (v === null) { err.textContent = 'Nhập số tiền (0 nếu két trống)'; return; }
      let s;
      try { s = await openShift('POST', '/api/shifts/open', { opening_cash: v }); } catch (e) { err.textContent = e.message; loadShift(); return; }
      localStorage.setItem(OPENING_ASKED_KEY, String(s.id));
      closeModal();
      toast('Đã mở ca');
      loadShift();
    } }),
  ], true);
  box.dataset.dialog = 'shift-open';
  openModal(box);
}

// ---------- Note counter ----------

// One row per note with − and +; its total fills the amount field, and typing in the field clears
// the counter, so that notes and total never disagree.
function noteCounter(amount, onChange) {
  const counts = {};
  const fields = {};
  const totalEl = h('span', { class: 'num', text: money(0) });
  function total() { return NOTES.reduce(function (t, n) { return t + n * (counts[n] || 0); }, 0); }
  function set(n, v, fromField) {
    counts[n] = Math.max(0, Math.min(9999, Math.floor(Number(v) || 0)));
    if (!fromField) fields[n].input.value = counts[n] ? String(counts[n]) : '';
    fields[n].sub.textContent = money(n * counts[n]);
    totalEl.textContent = money(total());
    amount.value = total() ? money(total()).replace('đ', '') : '';
    onChange();
  }
  const rows = NOTES.map(function (n) {
    const input = h('input', { class: 'input num note-n', type: 'text', inputmode: 'numeric', 'aria-label': 'Số tờ ' + money(n), 'data-note': n });
    const sub = h('span', { class: 'num note-sub', text: money(0) });
    fields[n] = { input: input, sub: sub };
    input.addEventListener('input', function () { set(n, input.value.replace(/\D/g, ''), true); });
    return h('div', { class: 'note-row' },
      h('span', { class: 'note-name num', text: money(n) }),
      h('button', { class: 'icon-btn note-minus', type: 'button', 'aria-label': 'Bớt 1 tờ ' + money(n), text: '−', onclick: function () { set(n, (counts[n] || 0) - 1); } }),
      input,
      h('button', { class: 'icon-btn note-plus', type: 'button', 'aria-label': 'Thêm 1 tờ ' + money(n), text: '+', onclick: function () { set(n, (counts[n] || 0) + 1); } }),
      sub);
  });
  amount.addEventListener('input', function () {
    if (!total()) return;
    NOTES.forEach(function (n) { counts[n] = 0; fields[n].input.value = ''; fields[n].sub.textContent = money(0); });
    totalEl.textContent = money(0);
  });
  return {
    el: h('div', { class: 'note-counter' }, rows, h('div', { class: 'sum-row total' }, h('span', { text: 'Tổng theo mệnh giá' }), totalEl)),
    fill: function (notes) { NOTES.forEach(function (n) { if (notes[String(n)]) set(n, notes[String(n)]); }); },
    notes: function () {
      const out = {};
      NOTES.forEach(function (n) { if (counts[n] > 0) out[String(n)] = counts[n]; });
      return out;
    },
  };
}

function diffText(diff) {
  if (diff === null || diff === undefined) return h('p', { class: 'shift-diff muted', text: 'Nhập tiền đếm được để xem chênh lệch' });
  if (diff === 0) return h('p', { class: 'shift-diff ok', text: 'Khớp tiền ✓' });
  return h('p', { class: 'shift-diff ' + (diff < 0 ? 'neg' : 'pos'), text: (diff < 0 ? 'Thiếu ' : 'Dư ') + money(Math.abs(diff)) });
}

function notesText(d) {
  const items = NOTES.filter(function (n) { return d && d[String(n)] > 0; }).map(function (n) { return d[String(n)] + ' × ' + thousands(n); });
  return items.length ? h('p', { class: 'muted shift-notes', text: 'Mệnh giá: ' + items.join(', ') }) : null;
}

function salesBlock(s, title) {
  const rows = [row('Số hoá đơn', String(s.bills))];
  (s.by_method || []).forEach(function (m) { rows.push(row((m.label || m.method) + ' (' + m.count + ')', money(m.amount))); });
  if (s.discounts) rows.push(row('Giảm giá', '-' + money(s.discounts)));
  if (s.cancelled_items) rows.push(row('Huỷ món (' + s.cancelled_items + ')', money(s.cancelled_amount)));
  if (s.voided_bills) rows.push(row('Huỷ hoá đơn', String(s.voided_bills)));
  if (s.drawer_opens) rows.push(row('Mở két thủ công', String(s.drawer_opens)));
  if (s.prebill_edits) rows.push(row('Sửa sau tạm tính', String(s.prebill_edits)));
  rows.push(row('Tổng doanh thu', money(s.revenue), 'total'));
  return h('section', { class: 'shift-block' }, title ? h('h3', { class: 'shift-block-title', text: title }) : null, rows);
}

function cashRows(s, openingExtra) {
  return [
    h('div', { class: 'sum-row' }, h('span', { text: 'Tiền đầu ca' }), h('span', { class: 'num', text: money(s.opening_cash) }), openingExtra || null),
    row('Tiền mặt thu trong ca', money(s.cash_in)),
    s.change_given ? h('p', { class: 'muted shift-change', text: '(đã thối cho khách ' + money(s.change_given) + ')' }) : null,
    s.deposit_cash ? row('Tiền cọc đặt bàn', money(s.deposit_cash)) : null,
    s.drawer_out ? row('Chi từ két (sổ thu chi)', '-' + money(s.drawer_out)) : null,
    s.drawer_in ? row('Thu vào két (sổ thu chi)', money(s.drawer_in)) : null,
  ];
}

// ---------- Close flow ----------

// typed: what the owner had typed in the close dialog before it was rebuilt.
export async function closeFlow(typed) {
  let s;
  try { s = await api('GET', '/api/shifts/current'); } catch (e) { fail(e); loadShift(); return; }
  state.shift = s;
  if (s.blind) blindCountDialog(s);
  else if (s.counted && !isOwner()) countResultDialog(s);
  else fullCloseDialog(s, typed);
}

function openBillsWarning(s, later) {
  return s.open_bills ? h('p', { class: 'bill-note warn', text: 'Còn ' + s.open_bills + ' hoá đơn đang mở — tiền của chúng sẽ tính vào ca sau' + (later ? ' khi thanh toán.' : '.') }) : null;
}

function blindCountDialog(s) {
  const amount = h('input', { id: 'shiftCounted', class: 'input num shift-big', type: 'text', inputmode: 'numeric', 'aria-label': 'Tổng tiền mặt đếm được (đ)' });
  let armed = false;
  const err = formErr();
  const confirm = h('button', { id: 'shiftConfirmCount', class: 'btn primary', type: 'button', text: 'Xác nhận số đếm' });
  function disarm() { armed = false; confirm.textContent = 'Xác nhận số đếm'; }
  const counter = noteCounter(amount, disarm);
  amount.addEventListener('input', disarm);
  const countOnce = keyedChange();
  confirm.addEventListener('click', async function () {
    const v = amountOf(amount);
    if (v === null) { err.textContent = 'Đếm tiền rồi nhập số tờ từng mệnh giá, hoặc nhập tổng'; return; }
    if (!armed) { armed = true; confirm.textContent = 'Chắc chắn: ' + money(v) + ' — bấm lần nữa'; return; }
    confirm.disabled = true;
    let out;
    try { out = await countOnce('POST', '/api/shifts/' + s.id + '/count', { counted_cash: v, denominations: counter.notes() }); }
    catch (e) {
      // Another device locked the count first: show that count instead of a dead form.
      if (e.code === 'already_counted') { toast(e.message, 'warn'); closeModal(); closeFlow(); return; }
      confirm.disabled = false; disarm(); err.textContent = e.message; return;
    }
    loadShift();
    countResultDialog(out);
  });
  const box = modalShell('Chốt ca · đếm tiền', [
    h('p', { class: 'muted', text: 'Ca #' + s.id + ' · tiền đầu ca ' + money(s.opening_cash) }),
    h('p', { class: 'bill-note shift-info', text: 'Đếm toàn bộ tiền mặt trong két và nhập số tờ từng mệnh giá. Số tiền phải có chỉ hiện sau khi bạn xác nhận — đã xác nhận thì không đếm lại được.' }),
    openBillsWarning(s, false),
    counter.el,
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Tổng tiền mặt đếm được (đ)' }), amount),
    err,
  ], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
    confirm,
  ]);
  box.dataset.dialog = 'shift-count';
  openModal(box);
}

function noteField(hint) {
  return h('textarea', { id: 'shiftNote', class: 'input', maxlength: '300', rows: '2', placeholder: hint, 'aria-label': 'Ghi chú' });
}

function countResultDialog(s) {
  const diff = s.difference;
  const note = noteField(diff ? 'Lý do chênh lệch…' : 'Ghi chú bàn giao (không bắt buộc)');
  const err = formErr();
  const box = modalShell('Kết quả đếm tiền · Ca #' + s.id, [
    h('p', { class: 'muted', text: 'Ca #' + s.id + ' · số đếm đã khoá lúc ' + shiftTime(s.counted_at) + ' bởi ' + (s.counted_by || '') }),
    openBillsWarning(s, true),
    salesBlock(s),
    h('section', { class: 'shift-block' }, cashRows(s),
      row('Phải có trong két', money(s.expected_cash), 'total'),
      row('Đếm được', money(s.counted_cash), 'total')),
    notesText(s.denominations),
    diffText(diff),
    note,
    h('p', { class: 'muted', text: 'Số đếm không sửa được. Nếu đếm nhầm, chủ quán sửa bằng PIN (ghi vào nhật ký).' }),
    err,
  ], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Chủ quán sửa số đếm', onclick: function () { correctDialog(s); } }),
    h('button', { class: 'btn ghost', type: 'button', text: 'In báo cáo tạm', onclick: function () { printShiftReport(s.id); } }),
    h('button', { id: 'shiftClose', class: 'btn primary', type: 'button', text: 'Chốt ca', onclick: function () { sendClose(s, { note: note.value }, err); } }),
  ]);
  box.dataset.dialog = 'shift-result';
  openModal(box);
}

function fullCloseDialog(s, typed) {
  const counted = s.counted;
  const amount = h('input', { id: 'shiftCounted', class: 'input num shift-big', type: 'text', inputmode: 'numeric', 'aria-label': 'Tiền mặt đếm được',
    value: counted ? money(s.counted_cash).replace('đ', '') : '', disabled: counted ? '' : null });
  const diffBox = h('div', {});
  function drawDiff() { const v = amountOf(amount); replaceKids(diffBox, diffText(v === null || amount.value.trim() === '' ? null : v - s.expected_cash)); }
  const counter = counted ? null : noteCounter(amount, drawDiff);
  const counterBox = h('div', {});
  function showCounter() { countLink.remove(); replaceKids(counterBox, counter.el); }
  const countLink = counted ? null : h('button', { class: 'shift-link', type: 'button', text: 'Đếm theo mệnh giá', onclick: showCounter });
  amount.addEventListener('input', drawDiff);
  const note = noteField('Lý do chênh lệch, ghi chú bàn giao…');
  const err = formErr();
  const editOpening = counted ? null : h('button', { class: 'shift-link', type: 'button', text: 'Sửa tiền đầu ca', onclick: function () {
    const f = moneyField('shiftOpeningEdit', 'Tiền đầu ca (được ghi vào nhật ký)', s.opening_cash);
    editOpening.replaceWith(h('span', { class: 'shift-inline' }, f.el, h('button', { class: 'btn sm', type: 'button', text: 'Lưu', onclick: async function () {
      const v = amountOf(f.input);
      if (v === null) { err.textContent = 'Nhập số tiền (0 nếu két trống)'; return; }
      try { await api('PUT', '/api/shifts/' + s.id + '/opening-cash', { opening_cash: v }); } catch (e) { err.textContent = e.message; return; }
      // The dialog is rebuilt with the new expected cash; what was typed is carried over.
      const kept = { amount: amount.value, note: note.value, notes: counterBox.firstChild ? counter.notes() : null };
      closeModal();
      closeFlow(kept);
    } })));
  } });
  const box = modalShell('Chốt ca', [
    h('p', { class: 'muted', text: 'Ca #' + s.id + ' · mở lúc ' + shiftTime(s.opened_at) + ', ' + shiftDay(s.opened_at) + ' bởi ' + s.opened_by }),
    openBillsWarning(s, true),
    salesBlock(s, 'Doanh thu trong ca'),
    h('section', { class: 'shift-block' }, h('h3', { class: 'shift-block-title', text: 'Tiền mặt trong két' }), cashRows(s, editOpening),
      row('Phải có trong két', money(s.expected_cash), 'total')),
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Tiền mặt đếm được' }), amount),
    counted ? h('p', { class: 'muted', text: 'Đã chốt số đếm lúc ' + shiftTime(s.counted_at) + ' · ' + (s.counted_by || '') }) : null,
    counted ? notesText(s.denominations) : countLink,
    counterBox,
    diffBox,
    note,
    err,
  ], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
    counted ? h('button', { class: 'btn ghost', type: 'button', text: 'Sửa số đếm', onclick: function () { correctDialog(s); } }) : null,
    h('button', { class: 'btn ghost', type: 'button', text: 'In báo cáo tạm', onclick: function () { printShiftReport(s.id); } }),
    h('button', { id: 'shiftClose', class: 'btn primary', type: 'button', text: 'Chốt ca', onclick: function () {
      if (counted) { sendClose(s, { note: note.value }, err); return; }
      const v = amountOf(amount);
      if (v === null) { err.textContent = 'Nhập số tiền mặt đếm được'; return; }
      sendClose(s, { note: note.value, counted_cash: v, denominations: counter.notes() }, err);
    } }),
  ]);
  box.dataset.dialog = 'shift-close';
  if (typed && !counted) {
    note.value = typed.note;
    if (typed.notes) { showCounter(); counter.fill(typed.notes); }
    amount.value = typed.amount;
  }
  drawDiff();
  openModal(box);
}

// One keyed close per shift, kept across the dialogs that close it.
const shiftCloses = {};

async function sendClose(s, body, err) {
  const close = shiftCloses[s.id] || (shiftCloses[s.id] = keyedChange());
  let out;
  try { out = await close('POST', '/api/shifts/' + s.id + '/close', body); } catch (e) { err.textContent = e.message; return; }
  loadShift();
  closedDialog(out);
}

function correctDialog(s) {
  const amount = h('input', { id: 'shiftFixAmount', class: 'input num', type: 'text', inputmode: 'numeric', 'aria-label': 'Số tiền đếm đúng (đ)' });
  const counter = noteCounter(amount, function () {});
  const reason = h('input', { id: 'shiftFixReason', class: 'input', type: 'text', maxlength: '200', placeholder: 'VD: sót 1 tờ 50k trong ngăn kéo', 'aria-label': 'Lý do sửa' });
  const err = formErr();
  const box = modalShell('Sửa số đếm', [
    h('p', { class: 'muted', text: 'Số đếm hiện tại: ' + money(s.counted_cash) + '. Nhập số đúng và lý do; cần PIN chủ quán.' }),
    counter.el,
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Số tiền đếm đúng (đ)' }), amount),
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Lý do sửa' }), reason),
    err,
  ], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
    h('button', { id: 'shiftFixNext', class: 'btn primary', type: 'button', text: 'Tiếp tục (PIN chủ quán)', onclick: async function () {
      const v = amountOf(amount);
      if (v === null) { err.textContent = 'Nhập số tiền đếm đúng'; return; }
      const why = reason.value.trim();
      if (!why) { err.textContent = 'Ghi lý do sửa'; return; }
      let fixed = null;
      const ok = await askOwnerPIN('Sửa số đếm ca #' + s.id, money(s.counted_cash) + ' → ' + money(v) + ' · ' + why, async function (code) {
        fixed = await api('POST', '/api/shifts/' + s.id + '/count/correct', { counted_cash: v, denominations: counter.notes(), note: why, owner_pin: code });
      });
      if (!ok || !fixed) return;
      toast('Đã sửa số đếm');
      loadShift();
      if (fixed.closed) closeModal(); else countResultDialog(fixed);
    } }),
  ]);
  box.dataset.dialog = 'shift-correct';
  openModal(box);
}

function closedDialog(out) {
  const s = out.shift;
  const next = moneyField('shiftNextCash', 'Tiền để lại trong két (tiền đầu ca mới)', s.counted_cash);
  const err = formErr();
  const openNext = keyedChange();
  const box = modalShell('Đã chốt ca #' + s.id, [
    row('Tiền mặt phải có', money(s.expected_cash)),
    row('Tiền đếm được', money(s.counted_cash)),
    notesText(s.denominations),
    diffText(s.difference),
    out.printed ? h('p', { class: 'muted', text: 'Đã in báo cáo ca.' }) : null,
    out.print_warning ? h('p', { class: 'bill-note warn', text: out.print_warning }) : null,
    h('h3', { class: 'shift-block-title', text: 'Mở ca tiếp theo' }),
    next.el,
    err,
  ], [
    h('button', { class: 'btn ghost', type: 'button', text: 'In báo cáo ca', onclick: function () { printShiftReport(s.id); } }),
    h('button', { class: 'btn ghost', type: 'button', text: 'Để sau', onclick: function () { closeModal(); } }),
    h('button', { id: 'shiftOpenNext', class: 'btn primary', type: 'button', text: 'Mở ca mới', onclick: async function () {
      const v = amountOf(next.input);
      if (v === null) { err.textContent = 'Nhập số tiền (0 nếu két trống)'; return; }
      let opened;
      try { opened = await openNext('POST', '/api/shifts/open', { opening_cash: v }); } catch (e) { err.textContent = e.message; return; }
      localStorage.setItem(OPENING_ASKED_KEY, String(opened.id));
      closeModal();
      toast('Đã mở ca mới');
      loadShift();
    } }),
  ]);
  box.dataset.dialog = 'shift-closed';
  openModal(box);
}

// ---------- Printing ----------

export async function printShiftReport(id) {
  try {
    await api('POST', '/api/shifts/' + id + '/print');
    toast('Đã in báo cáo ca');
  } catch (e) {
    // A thermal printer that is off must not leave the shop without its report.
    if (e.code !== 'no_printer' && e.code !== 'print_failed') { fail(e); return; }
    window.open('/print.html?shift=' + id + '&w=80', '_blank', 'width=420,height=760');
    toast(e.code === 'no_printer' ? 'Chưa cài máy in nhiệt — mở bản in qua máy in thường' : e.message + ' — mở bản in qua máy in thường', 'warn');
  }
}

// ---------- Drawer ----------

function drawerDialog() {
  let reason = '';
  const other = h('input', { id: 'drawerOther', class: 'input', type: 'text', maxlength: '120', 'aria-label': 'Lý do khác' });
  const otherField = h('label', { class: 'field hidden' }, h('span', { class: 'field-label', text: 'Lý do khác' }), other);
  const chips = h('div', { class: 'chips' });
  const err = formErr();
  function draw() {
    replaceKids(chips, DRAWER_REASONS.map(function (r) {
      return h('button', { class: 'chip' + (reason === r[0] ? ' on' : ''), type: 'button', 'data-reason': r[0], text: r[1],
        onclick: function () { reason = r[0]; err.textContent = ''; draw(); } });
    }));
    otherField.classList.toggle('hidden', reason !== 'other');
  }
  draw();
  const box = modalShell('Mở két', [
    h('p', { class: 'muted', text: 'Mở két không có thanh toán. Mỗi lần mở được ghi vào nhật ký và báo cáo ca.' }),
    chips, otherField, err,
  ], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
    h('button', { id: 'drawerOpen', class: 'btn primary', type: 'button', text: 'Mở két', onclick: async function () {
      if (!reason) { err.textContent = 'Chọn lý do mở két'; return; }
      const note = reason === 'other' ? other.value.trim() : '';
      if (reason === 'other' && !note) { err.textContent = 'Ghi lý do mở két'; return; }
      const open = keyedChange();
      const send = function (pin) { return open('POST', '/api/drawer/open', { reason: reason, note: note, owner_pin: pin }); };
      try {
        await send('');
      } catch (e) {
        if (e.code !== 'drawer_pin') { err.textContent = e.message; return; }
        const label = DRAWER_REASONS.find(function (r) { return r[0] === reason; })[1];
        const ok = await askOwnerPIN('Mở két', 'Lý do: ' + label + (note ? ' — ' + note : '') + '. Cần PIN chủ quán.', send);
        if (!ok) return;
      }
      closeModal();
      toast('Đã mở két · đã ghi vào nhật ký');
    } }),
  ], true);
  box.dataset.dialog = 'drawer';
  openModal(box);
}

shiftMenuAdd('shiftDrawer', 'Mở két', 'inbox', drawerDialog);
// A cashier sees the report only after the blind count.
shiftMenuAdd('shiftPrint', 'In báo cáo tạm', 'more', function () { if (state.shift) printShiftReport(state.shift.id); },
  function (s) { return !s.blind; });

register({ id: 'shiftOpening', tillShown: askOpeningCash });
