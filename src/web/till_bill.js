// The bill on the till: its lines and totals, adding dishes (options, weights, open prices),
// quantities, cancels, the discount, sending to the stations and the pre-bill.

// ---------- Adding ----------

// "1,25" kg, "850g", "850 g" → grams; 0 when unreadable.

import { state } from './state.js';
import { parsePrice } from './menu_admin.js';
import * as OfflineQ from './offline_queue.js';
import { $, api, askOwnerPIN, canPay, closeModal, confirmBox, dialogSave, fail, fmtWeight, h, icon, isPhone, modalShell, money, net, ono, openModal, openPop, popClose, popSet, popToggle, replaceKids, scheduleRefresh, toast } from './app.js';
import { tillDisplay } from './till_display.js';
import { LINE_STATE, drawTill, loadMenu, placeOf, refresh, setView, tableById } from './till.js';
import { frozenPromosRow, recomputePromos } from './till_promos.js';
import { payCur } from './till_pay.js';
import { mergeDialog, moveDialog, splitDialog } from './till_transfer.js';
import { tillBarActions, tillTabStrip } from './till_bar.js';
import { offlineBillBlock, offlineKeepBill, offlineQueueAdd, offlineQueueSend, offlineSendLabel, offlineWantsAdd, offlineWantsSend } from './till_offline.js';

function parseWeight(text) {
  const s = String(text || '').trim().toLowerCase().replace(/\s+/g, '');
  const m = /^(\d+(?:[.,]\d+)?)(kg|g)?$/.exec(s);
  if (!m) return 0;
  const v = Number(m[1].replace(',', '.'));
  return Math.round(m[2] === 'g' ? v : v * 1000);
}

export function tapItem(it) {
  if (it.sold_out) return;
  if ((it.groups && it.groups.length) || it.price_mode === 'weight' || it.price_mode === 'open') { optionDialog(it); return; }
  addLine(it, { qty: 1, options: [], note: '', extra: {} });
}

function optionDialog(it) {
  const picked = {};
  const err = h('div', { class: 'form-err', role: 'alert' });
  let qty = 1;
  const qtyText = h('span', { class: 'qty-num num', text: '1' });
  const weight = it.price_mode === 'weight' ? h('input', { id: 'optWeight', class: 'input', type: 'text', inputmode: 'decimal', placeholder: 'VD 1,25 kg hoặc 850 g', 'aria-label': 'Khối lượng' }) : null;
  const price = it.price_mode === 'open' ? h('input', { id: 'optPrice', class: 'input', type: 'text', inputmode: 'numeric', placeholder: 'VD 350.000 hoặc 350k', 'aria-label': 'Giá' }) : null;
  const note = h('input', { id: 'optNote', class: 'input', type: 'text', maxlength: '200', placeholder: 'Ghi chú (không bắt buộc)', 'aria-label': 'Ghi chú' });
  const groups = (it.groups || []).map(function (g) {
    picked[g.id] = [];
    const chips = h('div', { class: 'chips' });
    function draw() {
      replaceKids(chips, g.options.map(function (o) {
        const on = picked[g.id].indexOf(o) >= 0;
        return h('button', { class: 'chip' + (on ? ' on' : ''), type: 'button', 'aria-pressed': on ? 'true' : 'false',
          text: o.name + (o.price_delta ? ' ' + (o.price_delta > 0 ? '+' : '') + money(o.price_delta) : ''),
          onclick: function () {
            const list = picked[g.id];
            if (on) list.splice(list.indexOf(o), 1);
            else if (g.max_select === 1) picked[g.id] = [o];
            else if (!g.max_select || list.length < g.max_select) list.push(o);
            draw();
          } });
      }));
    }
    draw();
    return h('div', { class: 'opt-group' }, h('div', { class: 'opt-title', text: g.name + (g.min_select > 0 ? ' (bắt buộc)' : '') }), chips);
  });
  function step(d) { qty = Math.max(1, Math.min(99, qty + d)); qtyText.textContent = String(qty); }
  const qtyRow = it.price_mode === 'weight' ? null : h('div', { class: 'qty-row' },
    h('button', { class: 'icon-btn', type: 'button', 'aria-label': 'Bớt', text: '−', onclick: function () { step(-1); } }), qtyText,
    h('button', { class: 'icon-btn', type: 'button', 'aria-label': 'Thêm', text: '+', onclick: function () { step(1); } }));
  function submit() {
    const extra = {};
    for (let i = 0; i < (it.groups || []).length; i++) {
      const g = it.groups[i];
      if (picked[g.id].length < (g.min_select || 0)) { err.textContent = 'Chọn ' + g.name; return; }
    }
    if (weight) {
      extra.weight_g = parseWeight(weight.value);
      if (!extra.weight_g) { err.textContent = 'Nhập khối lượng, VD 1,25 kg hoặc 850 g'; return; }
    }
    if (price) {
      extra.price = parsePrice(price.value);
      if (!extra.price) { err.textContent = 'Nhập giá, VD 350.000 hoặc 350k'; return; }
    }
    let options = [];
    (it.groups || []).forEach(function (g) { options = options.concat(picked[g.id]); });
    closeModal();
    addLine(it, { qty: weight ? 1 : qty, options: options, note: note.value.trim(), extra: extra });
  }
  openModal(modalShell(it.name, [
    groups,
    weight ? h('label', { class: 'field' }, h('span', { text: 'Khối lượng (' + money(it.price) + '/' + (it.weight_unit === '100g' ? '100 g' : 'kg') + ')' }), weight) : null,
    price ? h('label', { class: 'field' }, h('span', { text: 'Giá bán' }), price) : null,
    qtyRow, note, err,
  ], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
    h('button', { id: 'optAdd', class: 'btn primary', type: 'button', text: 'Thêm vào hoá đơn', onclick: submit }),
  ], true));
}

function addBody(it, pick) {
  return Object.assign({ item_id: it.id, qty: pick.qty || 1, option_ids: pick.options.map(function (o) { return o.id; }), note: pick.note || '' }, pick.extra || {});
}

// The bill of the current target, created with its create key on the first add; a table opened
// meanwhile by someone else joins that table's bill.
export async function ensureBill(cur, waitMs) {
  if (cur.id) return cur.id;
  const body = cur.channelId ? { channel_id: cur.channelId } : { table_id: cur.tableId || 0 };
  let b;
  try {
    b = await api('POST', '/api/orders', body, false, { 'Idempotency-Key': cur.createKey }, waitMs);
  } catch (e) {
    if (e.code !== 'table_busy') throw e;
    state.tables = (await api('GET', '/api/tables')) || [];
    const t = tableById(cur.tableId);
    if (!t || !t.order_id) throw e;
    b = await api('GET', '/api/orders/' + t.order_id);
  }
  Object.assign(cur, { id: b.id, bill: b, draft: false, label: placeOf(b), tableId: b.table_id || 0 });
  return b.id;
}

async function addLine(it, pick) {
  const cur = state.cur;
  if (!cur) { toast('Chọn bàn hoặc “Mang về” trước', true); return; }
  if (typeof offlineWantsAdd === 'function' && offlineWantsAdd(cur)) { offlineQueueAdd(cur, it, pick); return; }
  const key = OfflineQ.uuid();
  const body = addBody(it, pick);
  // The tap shows on the bill at once; an answer, an error or the queue takes the pending line away.
  cur.sending = (cur.sending || []).concat([{ key: key, name: it.name, qty: pick.qty || 1, note: pick.note }]);
  toast('Đang thêm ' + it.name + '…');
  drawTill();
  try {
    await addLineNow(cur, it, pick, key, body);
  } finally {
    cur.sending = cur.sending.filter(function (p) { return p.key !== key; });
    if (state.cur === cur) drawTill();
  }
}

async function addLineNow(cur, it, pick, key, body) {
  try {
    const id = await ensureBill(cur, net.quickMs);
    let b;
    try {
      b = await api('POST', '/api/orders/' + id + '/items', body, false, { 'Idempotency-Key': key }, net.quickMs);
    } catch (e) {
      if (e.code !== 'min_price_pin') throw e;
      b = await new Promise(function (resolve) {
        askOwnerPIN('Giá dưới mức tối thiểu', it.name, async function (pin) {
          resolve(await api('POST', '/api/orders/' + id + '/items', Object.assign({}, body, { owner_pin: pin }), false, { 'Idempotency-Key': OfflineQ.uuid() }));
        }).then(function (ok) { if (!ok) resolve(null); });
      });
      if (!b) return;
    }
    if (state.cur === cur) { cur.bill = b; cur.label = placeOf(b); }
    toast('Đã thêm ' + it.name);
    drawTill();
    scheduleRefresh();
  } catch (e) {
    if (e.status === 0 && typeof offlineQueueAdd === 'function') { offlineQueueAdd(cur, it, pick, key); return; }
    fail(e);
    if (e.code === 'sold_out') loadMenu();
    refresh();
  }
}

// ---------- The bill ----------

export function liveLines(b) { return (b && b.items || []).filter(function (i) { return i.status !== 'cancelled'; }); }

function lineRow(b, l) {
  const opts = (l.options || []).map(function (o) { return o.name; }).join(' · ');
  // A combo's lines keep the quantities the combo set.
  const stepper = l.status === 'new' && !l.weight_g && !l.combo_id;
  return h('div', { class: 'bl st-' + l.status, 'data-line': l.id },
    h('div', { class: 'bl-main', role: 'button', tabindex: '0', title: 'Ghi chú, số lượng',
      onclick: function () { lineSheet(b, l); },
      onkeydown: function (e) { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); lineSheet(b, l); } } },
      h('div', { class: 'bl-name', text: l.name }),
      opts ? h('div', { class: 'bl-opts', text: opts }) : null,
      l.note ? h('div', { class: 'bl-note', text: l.note }) : null,
      l.qty_text ? h('div', { class: 'bl-opts', text: l.qty_text }) : null,
      h('span', { class: 'bl-state', text: LINE_STATE[l.status] || l.status }),
      l.combo_id ? h('span', { class: 'bl-combo', text: l.combo_name || 'Combo' }) : null),
    h('div', { class: 'bl-side' },
      l.status === 'cancelled' ? null : h('div', { class: 'qty-row' },
        stepper ? h('button', { class: 'icon-btn sm', type: 'button', 'aria-label': 'Bớt', text: '−', onclick: function () { setQty(b, l, l.qty - 1); } }) : null,
        h('span', { class: 'qty-num num', text: l.weight_g ? fmtWeight(l.weight_g) : String(l.qty) }),
        stepper ? h('button', { class: 'icon-btn sm', type: 'button', 'aria-label': 'Thêm', text: '+', onclick: function () { setQty(b, l, l.qty + 1); } }) : null,
        h('button', { class: 'icon-btn sm bl-x', type: 'button', 'aria-label': 'Huỷ món', title: 'Huỷ món', onclick: function () { cancelLine(b, l); } }, icon('x'))),
      h('span', { class: 'bl-total num', text: money(l.line_total) })));
}

// A line's sheet: its note and quantity while it is new; a sent line is only cancelled (the station
// already has its ticket).
function lineSheet(b, l) {
  const fresh = l.status === 'new';
  const stepper = fresh && !l.weight_g && !l.combo_id;
  let qty = l.qty;
  const qtyText = h('span', { id: 'lineQty', class: 'qty-num num', text: l.weight_g ? fmtWeight(l.weight_g) : String(qty) });
  function step(d) { qty = Math.max(1, Math.min(99, qty + d)); qtyText.textContent = String(qty); }
  const note = fresh ? h('input', { id: 'lineNote', class: 'input', type: 'text', maxlength: '200', value: l.note || '',
    placeholder: 'VD: không hành, ít đá', 'aria-label': 'Ghi chú' }) : null;
  const err = h('div', { class: 'form-err', role: 'alert' });
  const save = h('button', { id: 'lineSave', class: 'btn primary', type: 'button', text: 'Lưu', onclick: function () {
    const text = note.value.trim();
    dialogSave(save, err, function () {
      return text === (l.note || '') ? null : api('POST', '/api/order-items/' + l.id + '/note', { note: text });
    }, 'Đã lưu ' + l.name, function () { if (qty !== l.qty) setQty(b, l, qty); else refresh(); });
  } });
  openModal(modalShell(l.name, [
    h('div', { class: 'qty-row' },
      stepper ? h('button', { class: 'icon-btn', type: 'button', 'aria-label': 'Bớt', text: '−', onclick: function () { step(-1); } }) : null,
      qtyText,
      stepper ? h('button', { class: 'icon-btn', type: 'button', 'aria-label': 'Thêm', text: '+', onclick: function () { step(1); } }) : null),
    note ? h('label', { class: 'field' }, h('span', { text: 'Ghi chú cho bếp/bar' }), note) : null,
    fresh ? null : h('p', { class: 'muted', text: 'Món ' + (LINE_STATE[l.status] || l.status) + ': bếp/bar đã có phiếu. Muốn đổi thì huỷ món (cần PIN chủ quán) rồi gọi lại.' }),
    err,
  ], [
    h('button', { class: 'btn danger', type: 'button', text: 'Huỷ món', onclick: function () { closeModal(); cancelLine(b, l); } }),
    fresh ? save : h('button', { class: 'btn primary', type: 'button', text: 'Đóng', onclick: function () { closeModal(); } }),
  ], true));
}

// A dish tapped whose answer has not come yet.
function sendingRow(p) {
  return h('div', { class: 'bl st-sending', 'data-key': p.key },
    h('div', { class: 'bl-main' },
      h('div', { class: 'bl-name', text: p.qty + ' × ' + p.name }),
      p.note ? h('div', { class: 'bl-note', text: p.note }) : null,
      h('span', { class: 'bl-state', text: 'đang gửi…' })));
}

function sumRow(label, value, cls) {
  return h('div', { class: 'sum-row ' + (cls || '') }, h('span', { text: label }), h('span', { class: 'num', text: value }));
}

export function drawBill() {
  offlineKeepBill();
  const col = $('colBill');
  const cur = state.cur;
  if (!cur) {
    replaceKids(col, h('div', { class: 'bill-empty' }, h('h2', { class: 'col-title', text: 'Hoá đơn' }),
      h('p', { class: 'muted', text: 'Chọn một bàn trên sơ đồ, hoặc “Đơn mang về mới” (F4).' })));
    if (typeof tillDisplay === 'object') tillDisplay.show({ phase: 'idle' });
    return;
  }
  const b = cur.bill;
  const lines = liveLines(b);
  const queued = typeof offlineBillBlock === 'function' ? offlineBillBlock(cur) : null;
  const sending = cur.sending || [];
  const hasNew = lines.some(function (l) { return l.status === 'new'; });
  const actions = h('div', { class: 'bill-actions' },
    sendButton(cur, hasNew),
    h('button', { id: 'tillPrebill', class: 'btn', type: 'button', disabled: b && lines.length ? null : '', title: 'F6',
      text: b && b.prebill_count ? 'In lại phiếu tạm tính' : 'In tạm tính', onclick: prebillCur }),
    canPay() ? h('button', { id: 'tillPay', class: 'btn primary', type: 'button', disabled: b && b.due > 0 ? null : '', title: 'F9', text: 'Thanh toán',
      onclick: payCur }) : null);
  const tools = b ? h('div', { class: 'bill-tools' },
    h('button', { class: 'btn sm', type: 'button', text: 'Giảm giá', disabled: lines.length ? null : '', onclick: function () { discountDialog(b); } }),
    typeof moveDialog === 'function' ? h('button', { id: 'tillMove', class: 'btn sm', type: 'button', text: 'Chuyển', onclick: function () { moveDialog(b); } }) : null,
    typeof splitDialog === 'function' ? h('button', { id: 'tillSplit', class: 'btn sm', type: 'button', text: 'Tách', disabled: lines.length ? null : '', onclick: function () { splitDialog(b); } }) : null,
    billMenu(b)) : null;
  replaceKids(col, h('div', { class: 'bill-head' },
      h('h2', { id: 'billTitle', class: 'col-title', text: cur.label }),
      b ? h('span', { class: 'muted', text: '#' + b.code + (b.daily_no ? ' · Số ' + ono(b.daily_no) : '') }) : null,
      tools),
    typeof tillTabStrip === 'function' ? tillTabStrip(b) : null,
    cur.offlineNote ? h('p', { class: 'bill-note warn', text: cur.offlineNote }) : null,
    h('div', { id: 'billLines', class: 'bill-lines' }, lines.length ? lines.map(function (l) { return lineRow(b, l); }) :
      queued || sending.length ? null : h('p', { class: 'muted', text: 'Chưa có món — chọn món từ thực đơn.' }),
      sending.map(sendingRow)),
    queued,
    b ? h('div', { class: 'bill-sums' },
      sumRow('Tạm tính', money(b.subtotal)),
      (b.promos || []).map(function (p) { return sumRow(p.label || p.name || 'Khuyến mãi', '-' + money(p.amount), 'promo'); }),
      frozenPromosRow(b),
      b.discount ? sumRow('Giảm giá', '-' + money(b.discount)) : null,
      sumRow('Tổng cộng', money(b.total), 'total'),
      b.paid ? sumRow('Đã trả', money(b.paid)) : null,
      b.paid ? sumRow('Còn lại', money(b.due), 'total') : null) : null,
    actions);
  if (typeof tillDisplay === 'object' && cur.id) tillDisplay.show({ order_id: cur.id, phase: 'order' });
}

function sendButton(cur, hasNew) {
  let label = 'Gửi bếp/bar';
  let disabled = !hasNew;
  if (typeof offlineSendLabel === 'function') {
    const o = offlineSendLabel(cur);
    if (o) { label = o.label; disabled = o.disabled; }
  }
  return h('button', { id: 'tillSend', class: 'btn', type: 'button', title: 'F10', text: label, disabled: disabled ? '' : null, onclick: sendCur });
}

function billMenu(b) {
  // A redraw (a live event, the poll) replaces the menu: one that was open stays open.
  const wasOpen = !!openPop && openPop.dataset.menu === 'bill' && document.contains(openPop);
  const menu = h('div', { class: 'popover' + (wasOpen ? '' : ' hidden'), role: 'menu', 'data-menu': 'bill' });
  if (wasOpen) popSet(menu);
  const empty = !liveLines(b).length && !b.paid;
  const cups = liveLines(b).filter(function (l) { return l.label; });
  const unprinted = cups.some(function (l) { return !l.label_printed; });
  const items = [
    typeof mergeDialog === 'function' ? ['Gộp bàn', function () { mergeDialog(b); }] : null,
    ['In tạm tính', prebillCur],
    b.promos_frozen ? ['Tính lại khuyến mãi', function () { recomputePromos(b); }] : null,
    cups.length ? [unprinted ? 'In tem ly' : 'In lại tem ly', function () { printCupLabels(b, !unprinted); }] : null,
    empty ? ['Huỷ hoá đơn trống', function () { voidEmpty(b); }] : null,
  ].concat(typeof tillBarActions === 'function' ? tillBarActions(b) : [], [
    ['Bỏ chọn', function () { state.cur = null; if (isPhone()) setView('floor'); drawTill(); }],
  ]).filter(Boolean);
  replaceKids(menu, items.map(function (x) {
    return h('button', { class: 'pop-item', type: 'button', role: 'menuitem', text: x[0], onclick: function () { popClose(); x[1](); } });
  }));
  return h('div', { class: 'pop-wrap' },
    h('button', { id: 'billMenuBtn', class: 'icon-btn sm', type: 'button', 'aria-label': 'Thêm thao tác', title: 'Thêm thao tác',
      onclick: function (e) { e.stopPropagation(); popToggle(menu); } }, icon('more')),
    menu);
}

async function afterChange(b) {
  if (b && b.id && state.cur && state.cur.id === b.id) state.cur.bill = b;
  await refresh();
}

// The pre-bill prompt: a lowering change on a bill whose guest holds a pre-bill needs the owner.
export function prebillPrompt(b, what, run) {
  const text = 'Khách đã nhận phiếu tạm tính ' + money(b.prebill_total || b.total) + '. ' + what +
    ' làm giảm tiền hoá đơn — cần chủ quán duyệt (ghi vào nhật ký “Sửa sau tạm tính”).';
  return askOwnerPIN('Sửa sau tạm tính', text, run, true);
}

async function setQty(b, l, qty) {
  if (qty < 1) { cancelLine(b, l); return; }
  const path = '/api/order-items/' + l.id + '/qty';
  try {
    await api('POST', path, { qty: qty });
  } catch (e) {
    if (e.code !== 'prebill_pin') { fail(e); refresh(); return; }
    await prebillPrompt(b, 'Giảm số lượng ' + l.name, function (pin) { return api('POST', path, { qty: qty, owner_pin: pin }); });
  }
  refresh();
}

async function cancelLine(b, l) {
  const path = '/api/order-items/' + l.id + '/cancel';
  if (l.status !== 'new') {
    await askOwnerPIN('Huỷ món đã gửi', l.name, function (pin, reason) { return api('POST', path, { reason: reason, owner_pin: pin }); }, true);
    refresh();
    return;
  }
  try {
    await api('POST', path, { reason: '' });
  } catch (e) {
    if (e.code !== 'prebill_pin') { fail(e); refresh(); return; }
    await prebillPrompt(b, 'Huỷ ' + l.name, function (pin, reason) { return api('POST', path, { reason: reason, owner_pin: pin }); });
  }
  refresh();
}

function discountDialog(b) {
  let type = b.discount_type === 'amount' ? 'amount' : 'percent';
  const input = h('input', { id: 'discValue', class: 'input', type: 'text', inputmode: 'numeric', 'aria-label': 'Giá trị giảm',
    value: b.discount_value ? String(b.discount_value) : '' });
  const err = h('div', { class: 'form-err', role: 'alert' });
  const tabs = h('div', { class: 'chips' });
  const quick = h('div', { class: 'chips' });
  function draw() {
    replaceKids(tabs, [['percent', 'Theo %'], ['amount', 'Theo số tiền']].map(function (t) {
      return h('button', { class: 'chip' + (type === t[0] ? ' on' : ''), type: 'button', text: t[1], onclick: function () { type = t[0]; input.value = ''; draw(); } });
    }));
    const vals = type === 'percent' ? [5, 10, 15, 20, 50] : [5000, 10000, 20000, 50000];
    replaceKids(quick, vals.map(function (v) {
      return h('button', { class: 'chip', type: 'button', text: type === 'percent' ? v + '%' : money(v).replace('đ', ' đ'), onclick: function () { input.value = String(v); } });
    }));
  }
  draw();
  function apply(value) {
    closeModal();
    askOwnerPIN('Duyệt giảm giá', value ? (type === 'percent' ? value + '%' : money(value)) : 'Bỏ giảm giá', function (pin) {
      return api('POST', '/api/orders/' + b.id + '/discount', { type: value ? type : '', value: value, owner_pin: pin });
    }).then(function (ok) { if (ok) refresh(); });
  }
  openModal(modalShell('Giảm giá', [tabs, quick, input, err], [
    h('button', { class: 'btn ghost', type: 'button', text: 'Bỏ giảm giá', onclick: function () { apply(0); } }),
    h('button', { class: 'btn primary', type: 'button', text: 'Áp dụng', onclick: function () {
      const v = type === 'percent' ? Number(input.value.replace(',', '.')) : parsePrice(input.value);
      if (!(v > 0) || Math.round(v) !== v) { err.textContent = 'Nhập giá trị giảm'; return; }
      if (type === 'percent' && v > 100) { err.textContent = 'Tối đa 100%'; return; }
      apply(v);
    } }),
  ], true));
}

// ---------- Send and pre-bill ----------

export async function sendCur() {
  const cur = state.cur;
  if (!cur) return;
  if (typeof offlineWantsSend === 'function' && offlineWantsSend(cur)) { offlineQueueSend(cur); return; }
  if (!cur.id) return;
  await sendBill(cur, '', OfflineQ.uuid());
}

async function sendBill(cur, query, key) {
  let b;
  try {
    b = await api('POST', '/api/orders/' + cur.id + '/send' + query, null, false, { 'Idempotency-Key': key });
  } catch (e) {
    if (e.status === 0 && typeof offlineQueueSend === 'function') { offlineQueueSend(cur, key); return; }
    if (e.code === 'print_failed' && e.body && e.body.backup_available) {
      if (await confirmBox('Không in được phiếu', e.message, 'In dự phòng ở máy thu ngân')) await sendBill(cur, '?backup=1', OfflineQ.uuid());
      else refresh();
      return;
    }
    fail(e);
    refresh();
    return;
  }
  if (b && b.backup && b.backup.length) {
    openModal(modalShell('Đã in dự phòng ở máy thu ngân', [
      b.backup.map(function (x) { return h('p', { text: x.message }); }),
      h('p', { class: 'muted', text: 'Món đã được tính là đã gửi. Khi máy in bar/bếp chạy lại, phiếu này không in lại.' }),
    ], [h('button', { class: 'btn primary', type: 'button', text: 'Đã hiểu', onclick: function () { closeModal(); } })], true));
  } else {
    toast('Đã gửi bếp/bar');
  }
  afterChange(b);
}

export async function prebillCur() {
  const cur = state.cur;
  if (!cur || !cur.id) return;
  try {
    await api('POST', '/api/orders/' + cur.id + '/print-receipt', {});
    toast('Đã in phiếu tạm tính');
  } catch (e) {
    if (e.code !== 'no_printer') { fail(e); refresh(); return; }
    // No receipt printer: the browser prints the paper and the pre-bill is recorded as printed there.
    try {
      await api('POST', '/api/orders/' + cur.id + '/prebill', { via: 'browser' });
      window.open('/api/orders/' + cur.id + '/receipt.png?width=80', '_blank');
    } catch (e2) { fail(e2); }
  }
  refresh();
}

// Cup labels by hand: the lines not labelled yet, or all of them again once every one was.
async function printCupLabels(b, all) {
  try {
    const r = await api('POST', '/api/orders/' + b.id + '/labels', { line_id: 0, all: all });
    toast('Đã in ' + r.labels + ' tem ly');
  } catch (e) { fail(e); }
  refresh();
}

async function voidEmpty(b) {
  if (!(await confirmBox('Huỷ hoá đơn trống', 'Huỷ hoá đơn ' + placeOf(b) + '?', 'Huỷ hoá đơn'))) return;
  try { await api('POST', '/api/orders/' + b.id + '/void', {}); state.cur = null; toast('Đã huỷ hoá đơn'); } catch (e) { fail(e); }
  refresh();
}
