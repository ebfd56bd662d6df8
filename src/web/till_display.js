// The till's side of the customer display: this till's device id, pairing a display by its code,
// and telling the server what the display should show. The till screen calls tillDisplay.*.

import { state } from './state.js';
import { ApiError, api, show, toast } from './app.js';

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
    toast('Đã kết nối màn hình khách');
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
    buttonText: function () { return displays > 0 ? 'Màn hình khách đang kết nối' : 'Kết nối màn hình cho khách xem'; }
  };
})();
