// The till's side of the customer display: this till's device id, pairing a display by its code,
// and telling the server what the display should show. The till screen calls tillDisplay.*.

import { acct, state } from './state.js';
import { register } from './registry.js';
import { ApiError, acctAdd, api, canPay, closeModal, dialogSave, drawAcct, fail, h, modalShell, openModal, toast } from './app.js';

export const tillDisplay = (function () {
  const KEY = 'brimvex.device';
  const FORMAT = /^till-[0-9a-f]{24}$/;
  const SEND_DELAY_MS = 120;
  const THANKS_HOLD_MS = 8000;
  let displays = 0;
  let lastSent = null, wanted = null, timer = null, thanksUntil = 0;

  function deviceId() {
    let id = null;
    try { id = localStorage.getItem(KEY); } catch (e) { id = null; }
    if (id && FORMAT.test(id)) return id;
    const bytes = new Uint8Array(12);
    crypto.getRandomValues(bytes);
    id = 'till-' + Array.from(bytes, function (b) { return b.toString(16).padStart(2, '0'); }).join('');
    try { localStorage.setItem(KEY, id); } catch (e) { /* private mode: a new id per load, pair again */ }
    return id;
  }

  // Reads how many displays follow this till; sync runs only while there is one.
  async function status() {
    const r = await api('GET', '/api/display/status?device=' + encodeURIComponent(deviceId()));
    displays = r.displays;
    return r;
  }

  // Pairs the display showing the code (blanks and separators typed along are dropped).
  async function pair(code) {
    const digits = String(code || '').replace(/\D/g, '');
    if (digits.length !== 6) throw new ApiError('Mã gồm 6 số', 400, 'invalid', null);
    const r = await api('POST', '/api/display/pair', { code: digits, device: deviceId() });
    displays = r.displays;
    lastSent = null;
    return r;
  }

  async function unpair() {
    const r = await api('POST', '/api/display/unpair', { device: deviceId() });
    displays = 0;
    lastSent = null;
    toast('Đã ngắt màn hình khách');
    return r;
  }

  function send() {
    timer = null;
    const body = JSON.stringify(wanted);
    if (!displays || body === lastSent) return;
    lastSent = body;
    api('POST', '/api/display/state', wanted).catch(function () { lastSent = null; });
  }

  // The state the display should show, after every redraw of the bill area: {order_id, phase,
  // method, received}. Sent 120 ms after the last change, only when it differs from the last one;
  // a thank-you goes at once and holds off "idle" for 8 s.
  function show(state) {
    const s = {
      device: deviceId(), order_id: state.order_id || 0, phase: state.phase || 'idle',
      method: state.method || '', received: state.received || 0
    };
    if (s.phase === 'idle' && Date.now() < thanksUntil) return;
    wanted = s;
    clearTimeout(timer);
    if (s.phase === 'thanks') {
      thanksUntil = Date.now() + THANKS_HOLD_MS;
      send();
      return;
    }
    timer = setTimeout(send, SEND_DELAY_MS);
  }

  // The address a display opens: the server's first shop-network address, else this page's origin.
  function pageAddress(lanAddresses) {
    const base = lanAddresses && lanAddresses.length ? lanAddresses[0] : location.origin;
    return base.replace(/\/$/, '') + '/customer-display';
  }

  return {
    deviceId: deviceId, status: status, pair: pair, unpair: unpair, show: show, pageAddress: pageAddress,
    paired: function () { return displays > 0; },
    count: function () { return displays; },
    buttonText: function () { return displays > 0 ? 'Màn hình khách đang kết nối' : 'Kết nối màn hình cho khách xem'; }
  };
})();

// The account menu's entry, for those who take payment: menu, entry, and the dialog is open.
function displayEntry() {
  acctAdd('acctDisplay', tillDisplay.buttonText(), 'users', displayDialog);
}

function displayDialog() {
  const address = tillDisplay.pageAddress(state.health && state.health.lan_urls);
  const code = h('input', { id: 'displayCode', class: 'input', type: 'text', inputmode: 'numeric', autocomplete: 'off',
    maxlength: '7', placeholder: 'VD 123 456', 'aria-label': 'Mã trên màn hình khách' });
  const err = h('div', { class: 'form-err', role: 'alert' });
  const pair = h('button', { id: 'displayPair', class: 'btn primary', type: 'button', text: 'Kết nối', onclick: function () {
    dialogSave(pair, err, function () { return tillDisplay.pair(code.value); }, 'Đã kết nối màn hình khách', displayEntry);
  } });
  code.addEventListener('keydown', function (e) { if (e.key === 'Enter') { e.preventDefault(); pair.click(); } });
  const unpair = tillDisplay.paired() ? h('button', { id: 'displayUnpair', class: 'btn danger', type: 'button', text: 'Ngắt kết nối',
    onclick: function () {
      closeModal();
      tillDisplay.unpair().then(displayEntry, fail);
    } }) : null;
  openModal(modalShell('Màn hình khách', [
    h('p', { text: 'Trên màn hình quay về phía khách, mở: ' }),
    h('p', { id: 'displayAddress', class: 'num', text: address }),
    tillDisplay.paired() ? h('p', { id: 'displayCount', class: 'muted', text: 'Đang kết nối ' + tillDisplay.count() + ' màn hình.' }) : null,
    h('label', { class: 'field' }, h('span', { text: 'Mã 6 số hiện trên màn hình khách' }), code),
    err,
  ], [unpair, h('button', { class: 'btn ghost', type: 'button', text: 'Đóng', onclick: function () { closeModal(); } }), pair].filter(Boolean), true));
}

register({
  id: 'display',
  setup: function () {
    if (!canPay()) {
      acct.items = acct.items.filter(function (x) { return x.id !== 'acctDisplay'; });
      drawAcct();
      return;
    }
    displayEntry();
    tillDisplay.status().then(displayEntry, function (e) { console.warn('brimvex: customer display status:', e.message); });
  },
});
