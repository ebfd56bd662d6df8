// Moving a bill to a free table, merging it into another bill, splitting lines off to another
// table or a new takeaway bill.

// A table picker by area; pick(table) says whether a table is offered and what it shows.

import { state } from './state.js';
import { api, closeModal, confirmBox, fail, h, modalShell, money, ono, openModal, replaceKids, toast } from './app.js';
import { placeOf, refresh, tableById } from './till.js';
import { liveLines, prebillPrompt } from './till_bill.js';

function tablePicker(b, offer, onPick, extra) {
  const areas = [];
  state.tables.forEach(function (t) { if (areas.indexOf(t.area) < 0) areas.push(t.area); });
  return h('div', { class: 'pick-list' }, areas.map(function (a) {
    return h('section', {}, h('h3', { class: 'floor-area-name', text: a || 'Bàn' }), h('div', { class: 'floor-grid' },
      state.tables.filter(function (t) { return t.area === a; }).map(function (t) {
        const mine = t.id === b.table_id;
        const ok = !mine && offer(t);
        return h('button', { class: 'ttile ' + (t.order_id ? 'st-busy' : 'st-free'), type: 'button', 'data-table': t.id, disabled: ok ? null : '',
          onclick: function () { onPick(t.id, t.name); } },
        h('span', { class: 'tt-name', text: t.name }),
        mine ? h('span', { class: 'tt-badge', text: 'đang chọn' }) : t.order_id ? h('span', { class: 'tt-total num', text: money(t.total) }) : h('span', { class: 'tt-free', text: 'Trống' }));
      })));
  }), extra || null);
}

// After a move, merge or split: the toast, the notice outcome and any warnings.
function transferDone(res, text) {
  const printed = res.notice_printed ? ' · đã in phiếu báo bếp/bar' : '';
  toast(text + printed);
  if (res.notice_warning) toast(res.notice_warning, true);
  if (res.warnings && res.warnings.length) {
    openModal(modalShell('Lưu ý', res.warnings.map(function (w) { return h('p', { text: w }); }),
      [h('button', { class: 'btn primary', type: 'button', text: 'Đã hiểu', onclick: function () { closeModal(); } })], true));
  }
}

// Runs a transfer that may need the owner through the pre-bill prompt; the answer or null.
async function transferCall(b, path, body, what) {
  try {
    return await api('POST', path, body);
  } catch (e) {
    if (e.code !== 'prebill_pin') throw e;
    let res = null;
    await prebillPrompt(b, what, async function (pin) { res = await api('POST', path, Object.assign({}, body, { owner_pin: pin })); });
    return res;
  }
}

function followBill(order) {
  if (!order) return;
  state.cur = { id: order.id, bill: order, label: placeOf(order), tableId: order.table_id || 0 };
}

export function moveDialog(b) {
  async function go(tableId) {
    closeModal();
    try {
      const res = await api('POST', '/api/orders/' + b.id + '/move', { table_id: tableId });
      followBill(res.order);
      transferDone(res, 'Đã chuyển ' + res.from + ' → ' + res.to);
    } catch (e) { fail(e); }
    refresh();
  }
  openModal(modalShell('Chuyển ' + placeOf(b) + ' sang', tablePicker(b, function (t) { return !t.order_id; }, go,
    b.table_id ? h('button', { class: 'btn', type: 'button', text: 'Mang về (đơn mới)', onclick: function () { go(0); } }) : null), null));
}

export async function mergeDialog(b) {
  if (b.paid) { toast('Hoá đơn đã trả một phần', true); return; }
  if (!liveLines(b).length) { toast('Hoá đơn trống', true); return; }
  if (b.discount && !(await confirmBox('Gộp bàn', 'Giảm giá ' + money(b.discount) + ' của hoá đơn này sẽ bị bỏ — áp dụng lại trên hoá đơn gộp nếu cần.', 'Tiếp tục'))) return;
  async function go(orderId) {
    closeModal();
    try {
      const res = await transferCall(b, '/api/orders/' + b.id + '/merge', { into_order_id: orderId, owner_pin: '' }, 'Gộp hoá đơn này sang bàn khác');
      if (res) { followBill(res.order); transferDone(res, 'Đã gộp ' + res.from + ' vào ' + res.to); }
    } catch (e) { fail(e); }
    refresh();
  }
  const takeaways = state.open.filter(function (o) { return !o.table_id && !o.tab && o.id !== b.id; });
  openModal(modalShell('Gộp ' + placeOf(b) + ' vào', tablePicker(b, function (t) { return !!t.order_id; }, function (id) { go(tableById(id).order_id); },
    takeaways.length ? h('div', { class: 'chips' }, takeaways.map(function (o) {
      return h('button', { class: 'chip', type: 'button', text: 'Mang về số ' + (o.daily_no || o.code.slice(-4)), onclick: function () { go(o.id); } });
    })) : null), null));
}

export function splitDialog(b) {
  const lines = liveLines(b);
  const take = {};
  const total = lines.reduce(function (s, l) { return s + l.qty; }, 0);
  const sum = h('p', { id: 'splitSum', class: 'muted' });
  const err = h('div', { class: 'form-err', role: 'alert' });
  const list = h('div', { class: 'split-lines' });
  const picker = h('div');
  function moved() { return lines.reduce(function (s, l) { return s + (take[l.id] || 0); }, 0); }
  function draw() {
    replaceKids(list, lines.map(function (l) {
      const n = take[l.id] || 0;
      function set(v) { take[l.id] = Math.max(0, Math.min(l.qty, v)); draw(); }
      return h('div', { class: 'bl' }, h('div', { class: 'bl-main' }, h('div', { class: 'bl-name', text: l.name + ' (' + l.qty + ')' })),
        h('div', { class: 'qty-row' },
          h('button', { class: 'icon-btn sm', type: 'button', 'aria-label': 'Bớt', text: '−', onclick: function () { set(n - 1); } }),
          h('span', { class: 'qty-num num', text: String(n) }),
          h('button', { class: 'icon-btn sm', type: 'button', 'aria-label': 'Thêm', text: '+', onclick: function () { set(n + 1); } }),
          h('button', { class: 'btn sm', type: 'button', text: 'Tất cả', onclick: function () { set(l.qty); } })));
    }));
    const amount = lines.reduce(function (s, l) { return s + Math.round(l.line_total * (take[l.id] || 0) / (l.qty || 1)); }, 0);
    sum.textContent = 'Tách ' + moved() + ' món · ' + money(amount);
    const blocked = moved() === 0 || moved() >= total;
    err.textContent = moved() >= total ? 'Phải để lại ít nhất 1 món' : '';
    replaceKids(picker, blocked ? h('p', { class: 'muted', text: 'Bàn trống → hoá đơn mới; bàn đang có khách → thêm vào hoá đơn của bàn đó.' }) :
      tablePicker(b, function () { return true; }, go, h('button', { class: 'btn', type: 'button', text: 'Mang về (đơn mới)', onclick: function () { go(0); } })));
  }
  async function go(tableId) {
    if (moved() >= total) return;
    closeModal();
    const body = { lines: lines.filter(function (l) { return take[l.id]; }).map(function (l) { return { id: l.id, qty: take[l.id] }; }), table_id: tableId, owner_pin: '' };
    try {
      const res = await transferCall(b, '/api/orders/' + b.id + '/split', body, 'Tách món sang hoá đơn khác');
      if (res) transferDone(res, 'Đã tách sang ' + res.to + (res.order && res.order.daily_no ? ' · Số ' + ono(res.order.daily_no) : ''));
    } catch (e) { fail(e); }
    refresh();
  }
  draw();
  openModal(modalShell('Tách món · ' + placeOf(b), [list, sum, err, picker], null));
}
