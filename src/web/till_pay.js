// The pay dialog: cash with its keypad, quick amounts and change, transfers, cards and e-wallets
// with how the money was seen, VietQR, and a cash part with the rest by another method; then the
// paid dialog.

import { state } from './state.js';
import { collectParts, register } from './registry.js';
import { parsePrice } from './menu_admin.js';
import { api, canPay, closeModal, conn, fail, h, icon, isCounter, isPhone, keyedChange, modalShell, money, ono, openModal, replaceKids, toast } from './app.js';
import { tillDisplay } from './till_display.js';
import { newTakeaway, placeOf, refresh, setView, till } from './till.js';
import { liveLines } from './till_bill.js';

const PAY_METHODS = [['cash', 'Tiền mặt'], ['vietqr', 'VietQR'], ['transfer', 'Chuyển khoản'], ['card', 'Thẻ'], ['wallet', 'Ví điện tử'], ['mixed', 'Kết hợp']];
const PAY_VIA = [['speaker', 'Loa báo'], ['app', 'App ngân hàng'], ['pending', 'Chờ tiền về']];
const CASH_KEYS = ['7', '8', '9', '4', '5', '6', '1', '2', '3', '000', '0', 'del'];
const PAY_NEED_VIA = 'Chọn cách đã kiểm tra tiền về (loa báo / app ngân hàng) hoặc “Chờ tiền về”';
const PAY_OFFLINE = 'Thanh toán cần kết nối với máy thu ngân';

// The due, then the due rounded up to 10.000, 50.000, 100.000 and 500.000, and 500.000 and
// 1.000.000 when above the due; at most five, no repeats.
function quickCash(due) {
  const out = [due];
  [10000, 50000, 100000, 500000].forEach(function (s) { out.push(Math.ceil(due / s) * s); });
  [500000, 1000000].forEach(function (v) { if (v > due) out.push(v); });
  return out.filter(function (v, i) { return v > 0 && out.indexOf(v) === i; }).slice(0, 5);
}

function amountInput(id, label) {
  return h('input', { id: id, class: 'input num', type: 'text', inputmode: 'numeric', 'aria-label': label, placeholder: label });
}

// The wallets the owner switched on ({method, label, image, account}); the wallet page keeps the list.
function payWallets() { return (state.wallets || []).filter(function (w) { return w.enabled !== false && w.image; }); }

// A touch keypad that types whole đồng into the input, shown with thousands dots.
function cashPad(input, onChange) {
  function press(k) {
    let digits = input.value.replace(/\D/g, '');
    digits = k === 'del' ? digits.slice(0, -1) : (digits + k).replace(/^0+/, '').slice(0, 12);
    input.value = digits ? money(Number(digits)).replace('đ', '') : '';
    onChange();
  }
  return h('div', { class: 'cash-pad' }, CASH_KEYS.map(function (k) {
    return h('button', { class: 'cash-key', type: 'button', 'data-cash-key': k, 'aria-label': k === 'del' ? 'Xoá' : k,
      onclick: function () { press(k); } }, k === 'del' ? icon('backspace') : k);
  }));
}

export async function payCur() {
  const cur = state.cur;
  if (!cur || !cur.id || !canPay()) return;
  if (!conn.ok) { toast(PAY_OFFLINE, true); return; }
  let b;
  try { b = await api('GET', '/api/orders/' + cur.id); } catch (e) { fail(e); return; }
  if (!(b.due > 0)) return;
  payDialog(b);
}

// Blocks registered parts add to the pay dialog ({ el, check() → extra members of the payment
// request, throwing to stop it }) and to the paid dialog (an element).
function payExtras(b) {
  const blocks = collectParts('payExtras', b).filter(Boolean);
  if (!blocks.length) return null;
  return {
    el: blocks.map(function (x) { return x.el; }),
    check: function () { return Object.assign.apply(null, [{}].concat(blocks.map(function (x) { return x.check ? x.check() : {}; }))); },
  };
}
function paidExtras(b, res) { return collectParts('paidExtras', b, res); }

function payDialog(b) {
  const due = b.due;
  const wallets = payWallets();
  const methods = PAY_METHODS.filter(function (m) { return m[0] !== 'wallet' || wallets.length; });
  let method = 'cash', via = '', restMethod = 'transfer', wallet = wallets.length ? wallets[0].method : '';
  const hasNew = liveLines(b).some(function (l) { return l.status === 'new'; });
  const err = h('div', { id: 'payErr', class: 'form-err', role: 'alert' });
  const extras = payExtras(b);
  const received = amountInput('payReceived', 'Khách đưa');
  const cashPart = amountInput('payCashPart', 'Phần tiền mặt');
  const note = h('input', { id: 'payNote', class: 'input', type: 'text', maxlength: '120', placeholder: 'Ghi chú (VD tên người chuyển)', 'aria-label': 'Ghi chú' });
  const change = h('div', { id: 'payChange', class: 'pay-change num' });
  const send = h('input', { id: 'paySend', type: 'checkbox' });
  send.checked = hasNew;
  const tiles = h('div', { class: 'pay-methods' });
  const payBtn = h('button', { id: 'payGo', class: 'btn primary', type: 'button' });
  const body = h('div', { class: 'pay-body' });

  function recv() { return parsePrice(received.value) || 0; }
  function cashOf() { return method === 'mixed' ? parsePrice(cashPart.value) || 0 : due; }
  function drawChange() {
    const r = recv(), part = cashOf();
    if (!received.value.trim()) change.textContent = '';
    else if (r < part) change.textContent = method === 'mixed' ? 'Tiền khách đưa ít hơn phần tiền mặt' : 'Khách đưa chưa đủ';
    else change.textContent = 'Tiền thối: ' + money(r - part);
    change.classList.toggle('bad', !!received.value.trim() && r < part);
  }
  received.addEventListener('input', drawChange);
  cashPart.addEventListener('input', drawChange);

  function isWallet(m) { return wallets.some(function (w) { return w.method === m; }); }
  function viaChips(otherMethod) {
    if (otherMethod === 'card') return null;
    return h('div', {}, h('div', { class: 'opt-title', text: 'Đã kiểm tra tiền về bằng' }),
      h('div', { class: 'chips' }, PAY_VIA.map(function (v) {
        const text = v[0] === 'app' && isWallet(otherMethod) ? 'App ví' : v[1];
        return h('button', { class: 'chip' + (via === v[0] ? ' on' : ''), type: 'button', 'data-via': v[0], text: text,
          onclick: function () { via = v[0]; err.textContent = ''; draw(); } });
      })), via === 'pending' ? note : null);
  }
  function cashBlock() {
    return [h('label', { class: 'field' }, h('span', { text: 'Khách đưa' }), received), h('div', { class: 'chips pay-quick' }, quickCash(cashOf()).map(function (v) {
      return h('button', { class: 'chip num', type: 'button', text: money(v), onclick: function () { received.value = money(v).replace('đ', ''); drawChange(); } });
    })), cashPad(received, drawChange), change];
  }
  // The chosen wallet's own merchant code: the guest types the amount in the wallet's app.
  function walletBlock() {
    const w = wallets.find(function (x) { return x.method === wallet; }) || wallets[0];
    return [
      wallets.length > 1 ? h('div', { class: 'chips' }, wallets.map(function (x) {
        return h('button', { class: 'chip' + (x.method === w.method ? ' on' : ''), type: 'button', 'data-wallet': x.method, text: x.label,
          onclick: function () { wallet = x.method; via = ''; draw(); } });
      })) : null,
      h('div', { class: 'pay-wallet' },
        h('img', { class: 'pay-qr', alt: 'Mã ' + w.label, src: '/api/wallets/' + w.method + '/qr?v=' + encodeURIComponent(w.image) }),
        h('strong', { text: w.label }), w.account ? h('span', { class: 'muted', text: w.account }) : null),
      viaChips(w.method)];
  }
  // What the guest pays with: a wallet tile stands for the wallet chosen under it.
  function payMethod() { return method === 'wallet' ? wallet : method; }
  function qr() {
    return h('img', { class: 'pay-qr', alt: 'Mã VietQR', src: '/api/orders/' + b.id + '/vietqr.png' });
  }
  function draw() {
    replaceKids(tiles, methods.map(function (m, i) {
      return h('button', { class: 'pay-tile' + (method === m[0] ? ' on' : ''), type: 'button', 'data-method': m[0],
        onclick: function () { pick(m[0]); } }, h('span', { class: 'pay-key', text: String(i + 1) }), m[1]);
    }));
    let parts = [];
    if (method === 'cash') parts = cashBlock();
    else if (method === 'mixed') {
      parts = [h('label', { class: 'field' }, h('span', { text: 'Phần tiền mặt' }), cashPart)].concat(cashBlock(), [
        h('div', { class: 'opt-title', text: 'Phần còn lại trả bằng' }),
        // The bill's VietQR code asks for its whole due, so the rest of a mixed payment is a transfer or a card.
        h('div', { class: 'chips' }, PAY_METHODS.filter(function (m) { return m[0] === 'transfer' || m[0] === 'card'; }).concat(wallets.map(function (w) { return [w.method, w.label]; })).map(function (m) {
          return h('button', { class: 'chip' + (restMethod === m[0] ? ' on' : ''), type: 'button', 'data-rest': m[0], text: m[1],
            onclick: function () { restMethod = m[0]; draw(); } });
        })),
        viaChips(restMethod)]);
    } else if (method === 'wallet') {
      parts = walletBlock();
    } else {
      parts = [method === 'vietqr' ? qr() : null, viaChips(method)];
    }
    replaceKids(body, parts);
    drawChange();
    payBtn.textContent = method === 'wallet' ? 'Khách đã chuyển' : 'Thanh toán ' + money(due);
    if (typeof tillDisplay === 'object') tillDisplay.show({ order_id: b.id, phase: 'pay', method: method === 'mixed' ? restMethod : payMethod(), received: recv() });
  }
  // Redrawing replaces the tiles: the focus stays on the chosen one, so the number keys keep working.
  function pick(m) {
    method = m; via = ''; err.textContent = ''; draw();
    const t = tiles.querySelector('[data-method="' + m + '"]');
    if (t) t.focus();
  }

  function other(m, amount) {
    const p = { method: m, amount: amount, received: 0 };
    if (m === 'card') return p;
    if (via === 'pending') { p.pending = true; p.note = note.value.trim(); } else p.verified_via = via;
    return p;
  }
  function payments() {
    if (method === 'cash') {
      const r = recv();
      if (received.value.trim() && r < due) throw new Error('Khách đưa chưa đủ');
      return [{ method: 'cash', amount: due, received: r || due }];
    }
    if (method === 'mixed') {
      const part = parsePrice(cashPart.value);
      if (!(part > 0) || part >= due) throw new Error('Phần tiền mặt phải lớn hơn 0 và nhỏ hơn tổng');
      const rc = recv() || part;
      if (rc < part) throw new Error('Tiền khách đưa ít hơn phần tiền mặt');
      if (restMethod !== 'card' && !via) throw new Error(PAY_NEED_VIA);
      return [{ method: 'cash', amount: part, received: rc }, other(restMethod, due - part)];
    }
    if (method !== 'card' && !via) throw new Error(PAY_NEED_VIA);
    return [other(payMethod(), due)];
  }
  const payOnce = keyedChange();
  payBtn.addEventListener('click', async function () {
    if (!conn.ok) { toast(PAY_OFFLINE, true); return; }
    let list;
    let more;
    try { list = payments(); more = extras ? extras.check() : {}; } catch (e) { err.textContent = e.message; return; }
    payBtn.disabled = true;
    try {
      const res = await payOnce('POST', '/api/orders/' + b.id + '/pay', Object.assign({ payments: list, send: send.checked }, more));
      closeModal();
      paidDialog(b, res || {});
    } catch (e) {
      payBtn.disabled = false;
      err.textContent = e.message;
      refresh();
    }
  });
  const box = modalShell('Thanh toán · ' + placeOf(b), [
    h('div', { class: 'pay-due' }, h('span', { text: 'Cần thu' }), h('strong', { id: 'payDue', class: 'num', text: money(due) })),
    tiles, body,
    hasNew ? h('label', { class: 'check' }, send, h('span', { text: 'Gửi bếp/bar các món chưa gửi' })) : null,
    extras ? extras.el : null,
    err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), payBtn]);
  box.dataset.dialog = 'pay';
  box.addEventListener('keydown', function (e) {
    const a = document.activeElement;
    if (a && a.tagName === 'INPUT' && a.type === 'text') return;
    const n = Number(e.key);
    if (n >= 1 && n <= methods.length) { e.preventDefault(); pick(methods[n - 1][0]); }
  });
  draw();
  openModal(box, function () { if (state.cur && state.cur.id === b.id && typeof tillDisplay === 'object') tillDisplay.show({ order_id: b.id, phase: 'order' }); });
}

function paidDialog(b, res) {
  state.cur = null;
  if (isCounter()) newTakeaway(true);
  if (isPhone()) setView('floor');
  if (typeof tillDisplay === 'object') tillDisplay.show({ order_id: b.id, phase: 'thanks' });
  const status = h('p', { id: 'paidPrint', class: 'muted', text: res.print_pending ? 'Đang in hoá đơn…' : res.printed ? 'Đã in hoá đơn' : '' });
  openModal(modalShell('Đã thanh toán', [
    h('p', { class: 'paid-place', text: placeOf(b) + (res.daily_no ? ' · Số ' + ono(res.daily_no) : '') }),
    res.change ? h('div', { class: 'pay-change big num', id: 'paidChange', text: 'Tiền thối: ' + money(res.change) }) : null,
    status,
    paidExtras(b, res),
  ], [h('button', { class: 'btn primary', type: 'button', text: 'Xong', onclick: function () { closeModal(); } })], true));
  till.printWatch = { id: b.id, el: status };
  refresh();
}

// The after-payment job reports its printing by a live event; the paid dialog then reads how it went.
export async function checkPrint(ev) {
  const w = till.printWatch;
  if (!w || ev.order_id !== w.id || !document.contains(w.el)) return;
  let st;
  try { st = await api('GET', '/api/orders/' + w.id + '/print-status'); } catch (e) { return; }
  if (!st || !document.contains(w.el)) return;
  w.el.textContent = st.printed ? 'Đã in hoá đơn' : st.no_printer ? 'Chưa có máy in hoá đơn' : st.print_warning || st.send_warning || 'Đang in hoá đơn…';
  // A receipt a restart left unprinted (or untold) is printed again only when the cashier asks.
  if (st.reprint) w.el.appendChild(h('button', { id: 'paidReprint', class: 'btn ghost', type: 'button', text: 'In lại hoá đơn', onclick: async function (e) {
    e.target.disabled = true;
    try { await api('POST', '/api/orders/' + w.id + '/print-receipt', {}); w.el.textContent = 'Đã in hoá đơn'; }
    catch (err) { e.target.disabled = false; fail(err); }
  } }));
}

// The shell hands the print result only for the bill on screen; the paid bill has left it.
register({
  id: 'pay',
  live: function (ev) {
    if (ev.type === 'print_result' && till.printWatch && (!state.cur || ev.order_id !== state.cur.id)) checkPrint(ev);
  },
});
