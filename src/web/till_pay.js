// The pay dialog: cash with quick amounts and change, transfers and cards with how the money was
// seen, VietQR, and a cash part with the rest by another method; then the paid dialog.

var PAY_METHODS = [['cash', 'Tiền mặt'], ['vietqr', 'VietQR'], ['transfer', 'Chuyển khoản'], ['card', 'Thẻ'], ['mixed', 'Kết hợp']];
var PAY_VIA = [['speaker', 'Loa báo'], ['app', 'App ngân hàng'], ['pending', 'Chờ tiền về']];
var PAY_NEED_VIA = 'Chọn cách đã kiểm tra tiền về (loa báo / app ngân hàng) hoặc “Chờ tiền về”';
var PAY_OFFLINE = 'Thanh toán cần kết nối với máy thu ngân';

// The due, then the due rounded up to 10.000, 50.000, 100.000 and 500.000, and 500.000 and
// 1.000.000 when above the due; at most five, no repeats.
function quickCash(due) {
  var out = [due];
  [10000, 50000, 100000, 500000].forEach(function (s) { out.push(Math.ceil(due / s) * s); });
  [500000, 1000000].forEach(function (v) { if (v > due) out.push(v); });
  return out.filter(function (v, i) { return v > 0 && out.indexOf(v) === i; }).slice(0, 5);
}

function amountInput(id, label) {
  return h('input', { id: id, class: 'input num', type: 'text', inputmode: 'numeric', 'aria-label': label, placeholder: label });
}

async function payCur() {
  var cur = state.cur;
  if (!cur || !cur.id || !canPay()) return;
  if (!conn.ok) { toast(PAY_OFFLINE, true); return; }
  var b;
  try { b = await api('GET', '/api/orders/' + cur.id); } catch (e) { fail(e); return; }
  if (!(b.due > 0)) return;
  payDialog(b);
}

function payDialog(b) {
  var due = b.due;
  var method = 'cash', via = '', restMethod = 'transfer';
  var hasNew = liveLines(b).some(function (l) { return l.status === 'new'; });
  var err = h('div', { id: 'payErr', class: 'form-err', role: 'alert' });
  var received = amountInput('payReceived', 'Khách đưa');
  var cashPart = amountInput('payCashPart', 'Phần tiền mặt');
  var note = h('input', { id: 'payNote', class: 'input', type: 'text', maxlength: '120', placeholder: 'Ghi chú (VD tên người chuyển)', 'aria-label': 'Ghi chú' });
  var change = h('div', { id: 'payChange', class: 'pay-change num' });
  var send = h('input', { id: 'paySend', type: 'checkbox' });
  send.checked = hasNew;
  var tiles = h('div', { class: 'pay-methods' });
  var body = h('div', { class: 'pay-body' });

  function recv() { return parsePrice(received.value) || 0; }
  function cashOf() { return method === 'mixed' ? parsePrice(cashPart.value) || 0 : due; }
  function drawChange() {
    var r = recv(), part = cashOf();
    if (!received.value.trim()) change.textContent = '';
    else if (r < part) change.textContent = method === 'mixed' ? 'Tiền khách đưa ít hơn phần tiền mặt' : 'Khách đưa chưa đủ';
    else change.textContent = 'Tiền thối: ' + money(r - part);
    change.classList.toggle('bad', !!received.value.trim() && r < part);
  }
  received.addEventListener('input', drawChange);
  cashPart.addEventListener('input', drawChange);

  function viaChips(otherMethod) {
    if (otherMethod === 'card') return null;
    return h('div', {}, h('div', { class: 'opt-title', text: 'Đã kiểm tra tiền về bằng' }),
      h('div', { class: 'chips' }, PAY_VIA.map(function (v) {
        return h('button', { class: 'chip' + (via === v[0] ? ' on' : ''), type: 'button', 'data-via': v[0], text: v[1],
          onclick: function () { via = v[0]; draw(); } });
      })), via === 'pending' ? note : null);
  }
  function cashBlock() {
    return [h('label', { class: 'field' }, h('span', { text: 'Khách đưa' }), received), h('div', { class: 'chips pay-quick' }, quickCash(cashOf()).map(function (v) {
      return h('button', { class: 'chip num', type: 'button', text: money(v), onclick: function () { received.value = money(v).replace('đ', ''); drawChange(); } });
    })), change];
  }
  function qr() {
    return h('img', { class: 'pay-qr', alt: 'Mã VietQR', src: '/api/orders/' + b.id + '/vietqr.png' });
  }
  function draw() {
    tiles.replaceChildren(PAY_METHODS.map(function (m, i) {
      return h('button', { class: 'pay-tile' + (method === m[0] ? ' on' : ''), type: 'button', 'data-method': m[0],
        onclick: function () { pick(m[0]); } }, h('span', { class: 'pay-key', text: String(i + 1) }), m[1]);
    }));
    var parts = [];
    if (method === 'cash') parts = cashBlock();
    else if (method === 'mixed') {
      parts = [h('label', { class: 'field' }, h('span', { text: 'Phần tiền mặt' }), cashPart)].concat(cashBlock(), [
        h('div', { class: 'opt-title', text: 'Phần còn lại trả bằng' }),
        // The bill's VietQR code asks for its whole due, so the rest of a mixed payment is a transfer or a card.
        h('div', { class: 'chips' }, PAY_METHODS.filter(function (m) { return m[0] === 'transfer' || m[0] === 'card'; }).map(function (m) {
          return h('button', { class: 'chip' + (restMethod === m[0] ? ' on' : ''), type: 'button', 'data-rest': m[0], text: m[1],
            onclick: function () { restMethod = m[0]; draw(); } });
        })),
        viaChips(restMethod)]);
    } else {
      parts = [method === 'vietqr' ? qr() : null, viaChips(method)];
    }
    body.replaceChildren(parts);
    drawChange();
    if (typeof tillDisplay === 'object') tillDisplay.show({ order_id: b.id, phase: 'pay', method: method === 'mixed' ? restMethod : method, received: recv() });
  }
  function pick(m) { method = m; via = ''; err.textContent = ''; draw(); }

  function other(m, amount) {
    var p = { method: m, amount: amount, received: 0 };
    if (m === 'card') return p;
    if (via === 'pending') { p.pending = true; p.note = note.value.trim(); } else p.verified_via = via;
    return p;
  }
  function payments() {
    if (method === 'cash') {
      var r = recv();
      if (received.value.trim() && r < due) throw new Error('Khách đưa chưa đủ');
      return [{ method: 'cash', amount: due, received: r || due }];
    }
    if (method === 'mixed') {
      var part = parsePrice(cashPart.value);
      if (!(part > 0) || part >= due) throw new Error('Phần tiền mặt phải lớn hơn 0 và nhỏ hơn tổng');
      var rc = recv() || part;
      if (rc < part) throw new Error('Tiền khách đưa ít hơn phần tiền mặt');
      if (restMethod !== 'card' && !via) throw new Error(PAY_NEED_VIA);
      return [{ method: 'cash', amount: part, received: rc }, other(restMethod, due - part)];
    }
    if (method !== 'card' && !via) throw new Error(PAY_NEED_VIA);
    return [other(method, due)];
  }
  var payBtn = h('button', { id: 'payGo', class: 'btn primary', type: 'button', text: 'Thanh toán ' + money(due) });
  payBtn.addEventListener('click', async function () {
    if (!conn.ok) { toast(PAY_OFFLINE, true); return; }
    var list;
    try { list = payments(); } catch (e) { err.textContent = e.message; return; }
    payBtn.disabled = true;
    try {
      var res = await api('POST', '/api/orders/' + b.id + '/pay', { payments: list, send: send.checked });
      closeModal();
      paidDialog(b, res || {});
    } catch (e) {
      payBtn.disabled = false;
      err.textContent = e.message;
      refresh();
    }
  });
  var box = modalShell('Thanh toán · ' + placeOf(b), [
    h('div', { class: 'pay-due' }, h('span', { text: 'Cần thu' }), h('strong', { id: 'payDue', class: 'num', text: money(due) })),
    tiles, body,
    hasNew ? h('label', { class: 'check' }, send, h('span', { text: 'Gửi bếp/bar các món chưa gửi' })) : null,
    err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), payBtn]);
  box.dataset.dialog = 'pay';
  box.addEventListener('keydown', function (e) {
    var a = document.activeElement;
    if (a && a.tagName === 'INPUT' && a.type === 'text') return;
    var n = Number(e.key);
    if (n >= 1 && n <= PAY_METHODS.length) { e.preventDefault(); pick(PAY_METHODS[n - 1][0]); }
  });
  draw();
  openModal(box, function () { if (state.cur && state.cur.id === b.id && typeof tillDisplay === 'object') tillDisplay.show({ order_id: b.id, phase: 'order' }); });
}

function paidDialog(b, res) {
  state.cur = null;
  if (isCounter()) newTakeaway(true);
  if (isPhone()) setView('floor');
  if (typeof tillDisplay === 'object') tillDisplay.show({ order_id: b.id, phase: 'thanks' });
  var status = h('p', { id: 'paidPrint', class: 'muted', text: res.print_pending ? 'Đang in hoá đơn…' : res.printed ? 'Đã in hoá đơn' : '' });
  openModal(modalShell('Đã thanh toán', [
    h('p', { class: 'paid-place', text: placeOf(b) + (res.daily_no ? ' · Số ' + ono(res.daily_no) : '') }),
    res.change ? h('div', { class: 'pay-change big num', id: 'paidChange', text: 'Tiền thối: ' + money(res.change) }) : null,
    status,
  ], [h('button', { class: 'btn primary', type: 'button', text: 'Xong', onclick: function () { closeModal(); } })], true));
  till.printWatch = { id: b.id, el: status };
  refresh();
}

// The after-payment job reports its printing by a live event; the paid dialog then reads how it went.
async function checkPrint(ev) {
  var w = till.printWatch;
  if (!w || ev.order_id !== w.id || !document.contains(w.el)) return;
  var st;
  try { st = await api('GET', '/api/orders/' + w.id + '/print-status'); } catch (e) { return; }
  if (!st || !document.contains(w.el)) return;
  w.el.textContent = st.printed ? 'Đã in hoá đơn' : st.no_printer ? 'Chưa có máy in hoá đơn' : st.print_warning || st.send_warning || 'Đang in hoá đơn…';
}

// The shell hands the print result only for the bill on screen; the paid bill has left it.
var payLiveEvent = onLiveEvent;
onLiveEvent = function (ev) {
  if (ev && ev.type === 'print_result' && till.printWatch && (!state.cur || ev.order_id !== state.cur.id)) checkPrint(ev);
  payLiveEvent(ev);
};
