// The shell of the staff page: helpers, the JSON call, live events, dialogs, the PIN pad, the
// sign-in screen, the app frame and boot. Classic script: every top-level name is a page global
// that later scripts may call or wrap.
'use strict';

// ---------- DOM helpers ----------

function $(id) { return document.getElementById(id); }

function flatKids(kids, out) {
  for (var i = 0; i < kids.length; i++) {
    var k = kids[i];
    if (k === undefined || k === null || k === false) continue;
    if (Array.isArray(k)) flatKids(k, out);
    else out.push(k instanceof Node ? k : String(k));
  }
  return out;
}

// An absent optional block (undefined, null, false) never shows as text.
(function patchInserts() {
  [Element.prototype, DocumentFragment.prototype].forEach(function (proto) {
    ['replaceChildren', 'append', 'prepend'].forEach(function (name) {
      var orig = proto[name];
      if (!orig || orig.brimPatched) return;
      var patched = function () { return orig.apply(this, flatKids(arguments, [])); };
      patched.brimPatched = true;
      proto[name] = patched;
    });
  });
})();

function h(tag, attrs) {
  var el = document.createElement(tag);
  if (attrs) {
    for (var name in attrs) {
      var v = attrs[name];
      if (v === undefined || v === null || v === false) continue;
      if (name.slice(0, 2) === 'on' && typeof v === 'function') el.addEventListener(name.slice(2).toLowerCase(), v);
      else if (name === 'class') el.className = v;
      else if (name === 'text') el.textContent = v;
      else if (name === 'style' && typeof v === 'object') Object.assign(el.style, v);
      else if (v === true) el.setAttribute(name, '');
      else el.setAttribute(name, v);
    }
  }
  el.append(flatKids(Array.prototype.slice.call(arguments, 2), []));
  return el;
}

var SVGNS = 'http://www.w3.org/2000/svg';
function icon(name, cls) {
  var svg = document.createElementNS(SVGNS, 'svg');
  svg.setAttribute('class', 'ic' + (cls ? ' ' + cls : ''));
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  var use = document.createElementNS(SVGNS, 'use');
  use.setAttribute('href', '/icons.svg#i-' + name);
  svg.appendChild(use);
  return svg;
}

function money(n) {
  var v = Math.round(Number(n) || 0);
  var s = String(Math.abs(v)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return (v < 0 ? '-' : '') + s + 'đ';
}
function moneyEl(n) { return h('span', { class: 'num', text: money(n) }); }
function ono(n) { return n ? String(n).padStart(3, '0') : ''; }
function fmtWeight(g) {
  g = Number(g) || 0;
  if (g < 1000) return g + ' g';
  var kg = (g / 1000).toFixed(3).replace(/0+$/, '').replace(/\.$/, '');
  return kg.replace('.', ',') + ' kg';
}

// kind: true or 'bad' for an error, 'warn' for a warning (a saved change that needs attention),
// anything else a success. Each has its own colour and icon, so a warning never reads as a failure.
var TOAST_KINDS = { ok: ['check', 1800], warn: ['alert', 5000], bad: ['alert', 3500] };
var toastTimer = null;
function toast(message, kind) {
  var k = kind === true ? 'bad' : TOAST_KINDS[kind] ? kind : 'ok';
  var t = $('toast');
  t.replaceChildren(icon(TOAST_KINDS[k][0]), h('span', { class: 'toast-text', text: message }));
  t.className = 'toast ' + k;
  t.setAttribute('role', k === 'ok' ? 'status' : 'alert');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(function () { t.className = 'toast hidden'; }, TOAST_KINDS[k][1]);
}
function fail(e) { toast((e && e.message) || 'Lỗi', true); }

function initials(name) {
  var w = String(name || '').trim().split(/\s+/).filter(Boolean);
  if (!w.length) return '?';
  var a = Array.from(w[0])[0] || '';
  var b = w.length > 1 ? Array.from(w[w.length - 1])[0] || '' : '';
  return (a + b).toUpperCase();
}
function avatarCls(id) { return 'av' + (Math.abs(Number(id) || 0) % 5); }

function show(id, on) { var el = typeof id === 'string' ? $(id) : id; if (el) el.classList.toggle('hidden', !on); }

// ---------- Global state ----------

var ROLE_LABEL = { owner: 'Chủ quán', cashier: 'Thu ngân', waiter: 'Phục vụ' };
var state = {
  me: null, health: null, menu: null, tables: [], open: [], cat: null, cur: null, soldOutMode: false,
  view: 'floor', busy: false, mode: 'pos', page: null, navOpen: false, alerts: {}, shift: null, restoring: false,
};
var menuStale = false;
var lastMenuVersion = '';

function canPay() { return !!state.me && (state.me.role === 'owner' || state.me.role === 'cashier'); }
function isCounter() { return !!state.me && state.me.service_mode === 'counter' && canPay(); }
function isPhone() { return window.matchMedia('(max-width: 760px)').matches; }
function isOwner() { return !!state.me && state.me.role === 'owner'; }

// Shop time is the fixed zone UTC+7: the UTC fields of the returned date read as shop-local.
var SHOP_OFFSET_MS = 7 * 3600 * 1000;
function shopNow() { return new Date(Date.now() + SHOP_OFFSET_MS); }
function shopDate(d) { return new Date(new Date(d).getTime() + SHOP_OFFSET_MS); }
function pad2(n) { return String(n).padStart(2, '0'); }
function hhmm(sd) { return pad2(sd.getUTCHours()) + ':' + pad2(sd.getUTCMinutes()); }
function ddmmyyyy(sd) { return pad2(sd.getUTCDate()) + '/' + pad2(sd.getUTCMonth() + 1) + '/' + sd.getUTCFullYear(); }
function ymd(sd) { return sd.getUTCFullYear() + '-' + pad2(sd.getUTCMonth() + 1) + '-' + pad2(sd.getUTCDate()); }
var WEEKDAY = ['Chủ nhật', 'Thứ Hai', 'Thứ Ba', 'Thứ Tư', 'Thứ Năm', 'Thứ Sáu', 'Thứ Bảy'];
var WEEKDAY_SHORT = ['CN', 'T2', 'T3', 'T4', 'T5', 'T6', 'T7'];
// "08:10 hôm nay", "23:05 hôm qua", else time and date.
function relTime(t) {
  var d = new Date(t);
  if (isNaN(d.getTime()) || d.getTime() <= 0) return '';
  var sd = shopDate(d), today = shopNow();
  var yest = new Date(today.getTime() - 86400000);
  if (ymd(sd) === ymd(today)) return hhmm(sd) + ' hôm nay';
  if (ymd(sd) === ymd(yest)) return hhmm(sd) + ' hôm qua';
  return hhmm(sd) + ' ' + ddmmyyyy(sd);
}

// ---------- JSON calls ----------

var API_TIMEOUT_MS = 25000;

function ApiError(message, status, code, body) {
  var e = new Error(message);
  e.name = 'ApiError';
  e.status = status;
  e.code = code || '';
  e.body = body === undefined ? null : body;
  Object.setPrototypeOf(e, ApiError.prototype);
  return e;
}
ApiError.prototype = Object.create(Error.prototype);
ApiError.prototype.constructor = ApiError;

// ---------- Connection to the shop server ----------

// While the server cannot be reached, a probe asks it every couple of seconds; the first answer
// turns the dot and the banner back and lets every screen that waited carry on (connBack).
var CONN_PROBE_MS = 2000;
var conn = { ok: true, probe: null, checking: false, reboot: false };

function setConn(ok) {
  var d = $('connDot');
  if (d) {
    d.classList.toggle('bad', !ok);
    d.title = ok ? 'Đã kết nối máy chủ' : 'Mất kết nối tới máy chủ';
  }
  show('connBar', !ok);
  document.documentElement.classList.toggle('conn-lost', !ok);
  var was = conn.ok;
  conn.ok = ok;
  if (!ok) { if (!conn.probe) conn.probe = setTimeout(connProbe, CONN_PROBE_MS); }
  else if (!was) connBack();
}

async function serverAnswers() {
  var ctl = new AbortController();
  var timer = setTimeout(function () { ctl.abort(); }, 4000);
  try {
    await fetch('/api/health', { cache: 'no-store', credentials: 'same-origin', signal: ctl.signal });
    return true;
  } catch (e) {
    return false;
  } finally {
    clearTimeout(timer);
  }
}

async function connProbe() {
  conn.probe = null;
  if (await serverAnswers()) setConn(true);
  else if (!conn.ok && !conn.probe) conn.probe = setTimeout(connProbe, CONN_PROBE_MS);
}

// One check when something hints at a lost server (the live stream dropped, the browser went offline).
async function connCheck() {
  if (conn.checking) return;
  conn.checking = true;
  var ok = await serverAnswers();
  conn.checking = false;
  setConn(ok);
}

function connBack() {
  if (conn.reboot) { conn.reboot = false; bootStart(); return; }
  if (!$('login').classList.contains('hidden') && login.waiting) { loadLoginTiles(); loadLoginStaff(); }
  if (state.me && state.mode !== 'kds' && (!live.es || live.es.readyState === EventSource.CLOSED)) startLive(true);
}

async function api(method, path, body, retried, headers) {
  var opts = { method: method, headers: Object.assign({}, headers || {}), credentials: 'same-origin' };
  if (body !== undefined && body !== null) {
    opts.headers['Content-Type'] = 'application/json';
    opts.body = JSON.stringify(body);
  }
  var ctl = new AbortController();
  opts.signal = ctl.signal;
  var timer = setTimeout(function () { ctl.abort(); }, API_TIMEOUT_MS);
  var res, text;
  try {
    res = await fetch(path, opts);
    text = await res.text();
  } catch (e) {
    setConn(false);
    throw new ApiError('Mất kết nối tới máy chủ', 0, '', null);
  } finally {
    clearTimeout(timer);
  }
  setConn(true);
  if (path.split('?')[0] === '/api/menu') lastMenuVersion = res.headers.get('X-Menu-Version') || lastMenuVersion;
  var data = null;
  try { data = text ? JSON.parse(text) : null; } catch (e) { data = null; }
  if (res.ok) return data;
  var code = data && data.error ? data.error : '';
  if (res.status === 403 && code === 'reauth_required' && !retried && typeof reauth === 'function') {
    if (await reauth()) return api(method, path, body, true, headers);
  }
  // A wrong PIN also answers 401; only a lost session sends the user back to the sign-in screen.
  if (res.status === 401 && path !== '/api/login' && code !== 'bad_pin' && state.me) {
    state.me = null;
    showLogin('Phiên đăng nhập đã hết, vui lòng đăng nhập lại');
  }
  throw new ApiError((data && data.message) || 'Lỗi kết nối', res.status, code, data);
}

// A change that records money, sent with a request key: the key stays while no answer came back, so
// the same change sent again after a lost answer is answered once and never made twice; any answer
// (done or refused) renews it for the next change.
function keyedChange() {
  var key = OfflineQ.uuid();
  return async function (method, path, body) {
    try {
      var out = await api(method, path, body, false, { 'Idempotency-Key': key });
      key = OfflineQ.uuid();
      return out;
    } catch (e) {
      if (e.status !== 0) key = OfflineQ.uuid();
      throw e;
    }
  };
}

// ---------- Live events ----------

var live = { es: null, hellos: 0, retry: null, timer: null, pageTimer: null };

function setLive(on) {
  var ind = $('liveInd'), txt = $('liveText');
  if (!ind) return;
  ind.classList.toggle('on', on);
  txt.textContent = on ? 'Trực tiếp' : 'Đang kết nối…';
  ind.title = on ? 'Đang cập nhật trực tiếp' : 'Mất kết nối trực tiếp — đang thử lại';
}

// keepCount: a restart after the browser gave up still counts as a reconnect.
function startLive(keepCount) {
  stopLive();
  if (!keepCount) live.hellos = 0;
  var es = new EventSource('/api/events');
  live.es = es;
  es.addEventListener('hello', function () {
    setConn(true);
    setLive(true);
    live.hellos++;
    if (live.hellos > 1) fullRefresh();
  });
  es.onmessage = function (m) {
    var ev;
    try { ev = JSON.parse(m.data); } catch (e) { return; }
    if (!ev || typeof ev !== 'object' || typeof ev.type !== 'string') return;
    onLiveEvent(ev);
  };
  es.onerror = function () {
    if (live.es !== es) return;
    setLive(false);
    connCheck();
    if (es.readyState === EventSource.CLOSED) {
      clearTimeout(live.retry);
      live.retry = setTimeout(liveRetry, 5000);
    }
  };
}

async function liveRetry() {
  if (!state.me) return;
  try {
    await api('GET', '/api/me');
  } catch (e) {
    if (e.status === 0 && state.me) live.retry = setTimeout(liveRetry, 5000);
    return;
  }
  if (state.me) startLive(true);
}

function stopLive() {
  clearTimeout(live.retry);
  if (live.es) { live.es.close(); live.es = null; }
  setLive(false);
}

var ALERT_EVENTS = ['alerts', 'printer_alert', 'settings', 'order_paid', 'order_sent', 'transfers'];
var QUIET_EVENTS = ['notify', 'telegram', 'drawer', 'update', 'staff', 'sessions'];

function onLiveEvent(ev) {
  var t = ev.type;
  if (state.mode === 'kds') {
    if (typeof kdsEvent === 'function') kdsEvent(ev);
    return;
  }
  if (t === 'print_result' && state.cur && ev.order_id === state.cur.id && typeof checkPrint === 'function') checkPrint(ev);
  if (ALERT_EVENTS.indexOf(t) >= 0 && typeof loadAlerts === 'function') loadAlerts();
  if (state.page) pageSchedule(ev);
  if (typeof phaseA2Event === 'function') phaseA2Event(ev);
  if (t === 'menu' || t === 'settings') menuStale = true;
  if (t === 'promotions' || t === 'channels') { if (typeof loadMenu === 'function') loadMenu(); return; }
  if (t === 'shift') { if (typeof loadShift === 'function') loadShift(); return; }
  if (t === 'backup') { if (typeof loadBackupBadge === 'function') loadBackupBadge(); return; }
  if (QUIET_EVENTS.indexOf(t) >= 0) return;
  if (t === 'restored') {
    if (!state.restoring) {
      toast('Dữ liệu vừa được khôi phục — vui lòng đăng nhập lại', true);
      setTimeout(function () { state.me = null; state.cur = null; showLogin(); }, 1500);
    }
    return;
  }
  scheduleRefresh();
}

function scheduleRefresh() {
  clearTimeout(live.timer);
  live.timer = setTimeout(function () { if (typeof refresh === 'function') refresh(); }, 120);
}

function fullRefresh() {
  if (state.mode === 'kds') { if (typeof loadKDS === 'function') loadKDS(); return; }
  menuStale = true;
  if (typeof loadShift === 'function') loadShift();
  if (typeof refresh === 'function') refresh();
  if (state.page) pageReloadNow();
}

// Which live events concern an open page; pages not listed refresh only when a later script claims it.
var PAGE_EVENTS = {
  reports: ['order_paid', 'order_voided', 'item_cancelled', 'shift'],
  menu: ['menu', 'floor'],
  backup: ['backup'],
  update: ['update'],
  staff: ['staff', 'sessions'],
  transfers: ['transfers', 'order_paid'],
};
// A refresh would wipe a token being typed.
var PAGE_NEVER = ['diag', 'notify'];
// Page reloaders by page name; a page without one is reloaded by its global load<Name>Page.
var pageLoaders = {};

function pageReloadNow() {
  var name = state.page;
  if (!name) return;
  var fn = pageLoaders[name] || window['load' + name.charAt(0).toUpperCase() + name.slice(1) + 'Page'];
  if (typeof fn === 'function') fn();
}

function pageSchedule(ev) {
  var name = state.page;
  if (!name || PAGE_NEVER.indexOf(name) >= 0) return;
  if (typeof phaseAPageEvent === 'function' && phaseAPageEvent(ev)) return;
  var want = PAGE_EVENTS[name];
  if (!want || want.indexOf(ev.type) < 0) return;
  clearTimeout(live.pageTimer);
  live.pageTimer = setTimeout(function () { if (state.page === name) pageReloadNow(); }, name === 'menu' ? 400 : 1500);
}

// ---------- Dialogs ----------

var modalOnClose = null;
var modalReturn = null;

function finePointer() { return window.matchMedia('(pointer: fine)').matches; }

function focusables(box) {
  return Array.prototype.filter.call(
    box.querySelectorAll('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])'),
    function (el) { return !el.disabled && el.offsetParent !== null && el.type !== 'hidden'; });
}

function openModal(box, onClose) {
  var m = $('modal');
  var old = $('modalBox');
  box.id = 'modalBox';
  box.classList.add('modal-box');
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-modal', 'true');
  if (!box.hasAttribute('tabindex')) box.tabIndex = -1;
  if (old !== box) old.replaceWith(box);
  if (m.classList.contains('hidden')) modalReturn = document.activeElement;
  modalOnClose = onClose || null;
  m.classList.remove('hidden');
  requestAnimationFrame(function () {
    if ($('modalBox') !== box) return;
    if (finePointer()) {
      var f = box.querySelector('input:not([disabled]):not([type=hidden]):not([type=checkbox]), select:not([disabled]), textarea:not([disabled])');
      (f || box).focus();
    } else {
      box.focus();
    }
  });
}

function closeModal() {
  var m = $('modal');
  if (m.classList.contains('hidden')) return;
  var cb = modalOnClose;
  modalOnClose = null;
  var prev = modalStack.pop();
  if (prev) {
    // Back to the dialog underneath, as it was.
    $('modalBox').replaceWith(prev.box);
    m.classList.toggle('sheet', prev.sheet);
    modalOnClose = prev.onClose;
    if (prev.focus && document.contains(prev.focus)) prev.focus.focus(); else prev.box.focus();
  } else {
    m.classList.add('hidden');
    m.classList.remove('sheet');
    $('modalBox').replaceWith(h('div', { id: 'modalBox', class: 'modal-box', role: 'dialog', 'aria-modal': 'true' }));
    var back = modalReturn;
    modalReturn = null;
    if (back && typeof back.focus === 'function' && document.contains(back)) back.focus();
  }
  if (cb) cb();
}

// Opens a dialog over the one already open (a PIN asked from inside a form); closing it returns
// to the form underneath.
var modalStack = [];
function modalPush(box, onClose) {
  if (modalOpen()) {
    modalStack.push({ box: $('modalBox'), onClose: modalOnClose, sheet: $('modal').classList.contains('sheet'), focus: document.activeElement });
    modalOnClose = null;
  }
  openModal(box, onClose);
}

// Closes every open dialog, innermost first.
function closeAllModals() {
  while (modalOpen()) closeModal();
}

function modalOpen() { return !$('modal').classList.contains('hidden'); }

function modalShell(title, body, footer, narrow) {
  return h('div', { class: 'modal-box' + (narrow ? ' narrow' : '') },
    h('div', { class: 'modal-head' },
      h('h2', { class: 'modal-title', text: title }),
      h('button', { class: 'icon-btn modal-x', type: 'button', title: 'Đóng (Esc)', 'aria-label': 'Đóng', onclick: function () { closeModal(); } }, icon('x'))),
    h('div', { class: 'modal-body' }, body),
    footer && footer.length ? h('div', { class: 'modal-foot' }, footer) : null);
}

function confirmBox(title, text, okLabel) {
  return new Promise(function (resolve) {
    var ok = false;
    var box = modalShell(title, h('p', { text: text }), [
      h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
      h('button', { class: 'btn primary', type: 'button', text: okLabel || 'Đồng ý', onclick: function () { ok = true; closeModal(); } }),
    ], true);
    openModal(box, function () { resolve(ok); });
  });
}

// Enter in a one-line field submits its form; not while an input method is composing a word.
function enterSubmits(e) {
  var t = e.target;
  if (e.defaultPrevented || e.isComposing || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey || !t || t.tagName !== 'INPUT') return false;
  return ['checkbox', 'radio', 'file', 'button', 'submit', 'range', 'color'].indexOf(t.type) < 0;
}

function wireModalKeys() {
  var m = $('modal');
  m.addEventListener('click', function (e) { if (e.target === m) closeModal(); });
  // A correction takes the complaint under the fields away.
  m.addEventListener('input', function () {
    $('modalBox').querySelectorAll('.form-err').forEach(function (el) { el.textContent = ''; });
  });
  document.addEventListener('keydown', function (e) {
    if (!modalOpen()) return;
    if (e.key === 'Escape') { e.preventDefault(); closeModal(); return; }
    if (e.key === 'Enter' && enterSubmits(e)) {
      var primary = $('modalBox').querySelector('.modal-foot button.btn.primary:not(:disabled)');
      if (primary) { e.preventDefault(); primary.click(); }
      return;
    }
    if (e.key === 'Tab') {
      var box = $('modalBox');
      var list = focusables(box);
      if (!list.length) { e.preventDefault(); box.focus(); return; }
      var i = list.indexOf(document.activeElement);
      var next = e.shiftKey ? (i <= 0 ? list.length - 1 : i - 1) : (i < 0 || i === list.length - 1 ? 0 : i + 1);
      e.preventDefault();
      list[next].focus();
    }
  });
}

// ---------- PIN pad ----------

// The one slot through which the physical keyboard drives a PIN pad.
var padKeys = null;

function shuffledDigits() {
  var d = [1, 2, 3, 4, 5, 6, 7, 8, 9, 0];
  var r = new Uint32Array(d.length);
  crypto.getRandomValues(r);
  for (var i = d.length - 1; i > 0; i--) {
    var j = r[i] % (i + 1);
    var t = d[i]; d[i] = d[j]; d[j] = t;
  }
  return d;
}

function keypad(onSubmit, options) {
  var opts = options || {};
  var hint = opts.hint || 'Nhập mã PIN';
  var pin = '';
  var busy = false;
  var dots = h('div', { class: 'pin-dots', 'aria-hidden': 'true' });
  var line = h('div', { class: 'pin-line', 'aria-live': 'polite' });
  var wrap = h('div', { class: 'pad' });

  function draw() {
    var n = Math.max(4, pin.length), list = [];
    for (var i = 0; i < n; i++) list.push(h('span', { class: 'pin-dot' + (i < pin.length ? ' on' : '') }));
    dots.replaceChildren(list);
  }
  function setLine(text, bad) {
    line.textContent = text || hint;
    line.classList.toggle('bad', !!(text && bad));
  }
  function shake() {
    if (window.matchMedia('(prefers-reduced-motion: reduce)').matches) return;
    dots.classList.remove('shake');
    void dots.offsetWidth;
    dots.classList.add('shake');
  }
  async function submit() {
    if (pin.length < 4) { setLine('PIN gồm 4–8 số', true); return; }
    var p = pin;
    pin = '';
    draw();
    setLine('…');
    busy = true;
    var msg;
    try { msg = await onSubmit(p); } catch (e) { msg = (e && e.message) || 'Lỗi'; }
    busy = false;
    setLine(msg || null, true);
    if (msg) shake();
  }
  function press(k) {
    if (busy) return;
    if (line.classList.contains('bad')) setLine(null);
    if (k === 'del') pin = pin.slice(0, -1);
    else if (k === 'ok') { submit(); return; }
    else if (pin.length < 8) pin += k;
    draw();
  }

  var digits = opts.shuffle ? shuffledDigits() : [1, 2, 3, 4, 5, 6, 7, 8, 9, 0];
  var keys = digits.slice(0, 9).map(String).concat(['del', String(digits[9]), 'ok']);
  var grid = h('div', { class: 'pad-keys' }, keys.map(function (k) {
    var label = k === 'del' ? icon('backspace') : k === 'ok' ? 'OK' : k;
    return h('button', {
      class: 'pad-key' + (k === 'del' ? ' del' : k === 'ok' ? ' ok' : ''), type: 'button', 'data-key': k,
      'aria-label': k === 'del' ? 'Xoá' : k === 'ok' ? 'Xác nhận' : k,
      onclick: function () { press(k); },
    }, label);
  }));
  wrap.append(dots, line, grid);
  wrap.press = press;
  wrap.reset = function () { pin = ''; busy = false; draw(); setLine(null); };
  wrap.reset();
  if (!opts.noKeys) padKeys = press;
  return wrap;
}

function wirePadKeys() {
  document.addEventListener('keydown', function (e) {
    if (!padKeys || e.ctrlKey || e.metaKey || e.altKey) return;
    var a = document.activeElement;
    if (a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.isContentEditable)) return;
    if (/^[0-9]$/.test(e.key)) { e.preventDefault(); padKeys(e.key); }
    else if (e.key === 'Backspace') { e.preventDefault(); padKeys('del'); }
    else if (e.key === 'Enter') { e.preventDefault(); padKeys('ok'); }
  });
}

// ---------- Owner PIN dialog ----------

function askOwnerPIN(title, subtitle, run, withReason) {
  return new Promise(function (resolve) {
    var ok = false;
    var prevKeys = padKeys;
    var reason = withReason ? h('input', { class: 'input', type: 'text', maxlength: '120', placeholder: 'Lý do (không bắt buộc)', 'aria-label': 'Lý do' }) : null;
    async function submit(code) {
      try {
        await run(code, reason ? reason.value.trim() : '');
      } catch (e) {
        return (e && e.message) || 'Lỗi';
      }
      ok = true;
      closeModal();
      return null;
    }
    var pad = keypad(submit, { shuffle: !!(state.alerts && state.alerts.shuffle_keypad) });
    var extra = typeof ownerPINExtra === 'function' ? ownerPINExtra(title, subtitle, submit) : null;
    var body = [
      subtitle ? h('p', { class: 'muted', text: subtitle }) : null,
      reason,
      h('div', { class: 'pin-ask', text: 'Nhập PIN chủ quán:' }),
      pad,
      extra,
    ];
    modalPush(modalShell(title, body, null, true), function () { padKeys = prevKeys; resolve(ok); });
  });
}

// ---------- Sign-in screen ----------

// waiting: the staff list could not be loaded because the server was away; it loads when it answers.
var login = { staff: [], role: '', clock: null, picked: null, waiting: false };

function hideBlocks() {
  ['boot', 'setup', 'login', 'app', 'kds'].forEach(function (id) { show(id, false); });
}

function showLogin(message) {
  if (typeof stopPolling === 'function') stopPolling();
  stopLive();
  if (state.mode === 'kds' && typeof leaveKDS === 'function') leaveKDS();
  state.mode = 'pos';
  state.page = null;
  state.navOpen = false;
  closeAllModals();
  hideBlocks();
  show('login', true);
  if (message) toast(message, true);
  drawLoginClock();
  clearInterval(login.clock);
  login.clock = setInterval(function () {
    if ($('login').classList.contains('hidden')) { clearInterval(login.clock); login.clock = null; return; }
    drawLoginClock();
  }, 10000);
  loadLoginTiles();
  resetPinCard();
  loadLoginStaff();
}

function drawLoginClock() {
  var d = shopNow(), hr = d.getUTCHours();
  $('loginTime').textContent = hhmm(d);
  $('loginDate').textContent = WEEKDAY[d.getUTCDay()] + ', ' + d.getUTCDate() + ' tháng ' + (d.getUTCMonth() + 1) + ', ' + d.getUTCFullYear();
  $('loginGreet').textContent = hr < 11 ? 'Chào buổi sáng' : hr < 14 ? 'Chào buổi trưa' : hr < 18 ? 'Chào buổi chiều' : 'Chào buổi tối';
}

function tile(label, value, level) {
  return h('div', { class: 'tile lv-' + (level || 'none') },
    h('span', { class: 'tile-dot' }), h('div', { class: 'tile-label', text: label }), h('div', { class: 'tile-value', text: value }));
}

function serverHost() {
  var urls = (state.health && state.health.lan_urls) || [];
  if (urls.length) { try { return new URL(urls[0]).host; } catch (e) { return urls[0]; } }
  return location.host;
}

async function loadLoginTiles() {
  var info = login.info || {};
  drawLoginTiles(info);
  try {
    info = await api('GET', '/api/login-info');
    login.info = info || {};
  } catch (e) {
    return;
  }
  drawLoginTiles(login.info);
}

function drawLoginTiles(info) {
  $('loginAddr').textContent = info.shop_address || '';
  var tiles = [tile('Máy chủ quán', serverHost(), state.health ? 'ok' : 'warn')];
  if (info.printers !== undefined) {
    var total = Number(info.printers) || 0, ready = Number(info.printers_ok) || 0;
    tiles.push(total ? tile('Máy in', ready + '/' + total + ' sẵn sàng', ready === total ? 'ok' : ready ? 'warn' : 'bad') : tile('Máy in', 'Chưa cài', 'warn'));
    if (info.backup_at) {
      var age = (Date.now() - new Date(info.backup_at).getTime()) / 3600000;
      var lv = info.backup_level || (age < 26 ? 'ok' : age < 72 ? 'warn' : 'bad');
      tiles.push(tile('Sao lưu gần nhất', relTime(info.backup_at) || 'Chưa có', lv));
    } else {
      tiles.push(tile('Sao lưu gần nhất', 'Chưa có', 'bad'));
    }
    if (info.shift_opened_at && !info.shift_closed_at) tiles.push(tile('Ca hiện tại', 'Mở từ ' + hhmm(shopDate(info.shift_opened_at)), 'ok'));
    else if (info.shift_closed_at) tiles.push(tile('Ca trước', 'Đã chốt ' + relTime(info.shift_closed_at), 'none'));
    else tiles.push(tile('Ca hiện tại', 'Chưa có ca', 'none'));
  }
  $('loginTiles').replaceChildren(tiles);
}

async function loadLoginStaff() {
  var list;
  try {
    list = await api('GET', '/api/staff');
  } catch (e) {
    login.waiting = e.status === 0;
    $('loginStaff').replaceChildren(h('div', { class: 'empty' }, h('strong', { text: e.message }),
      login.waiting ? h('span', { text: 'Đang thử lại — danh sách hiện ra khi máy chủ quán trả lời.' }) : null));
    return;
  }
  login.waiting = false;
  login.staff = Array.isArray(list) ? list : [];
  if (!login.staff.length) {
    if (state.health && state.health.setup_needed && typeof openSetup === 'function') { openSetup(false); return; }
    $('loginRoles').replaceChildren();
    $('loginStaff').replaceChildren(h('div', { class: 'empty' }, icon('users'), h('div', { text: 'Chưa có nhân viên' })));
    return;
  }
  drawLoginStaff();
}

function drawLoginStaff() {
  var roles = ['owner', 'cashier', 'waiter'].filter(function (r) { return login.staff.some(function (s) { return s.role === r; }); });
  if (login.role && roles.indexOf(login.role) < 0) login.role = '';
  var chips = roles.length < 2 ? [] : [{ r: '', t: 'Tất cả', n: login.staff.length }].concat(roles.map(function (r) {
    return { r: r, t: ROLE_LABEL[r], n: login.staff.filter(function (s) { return s.role === r; }).length };
  })).map(function (c) {
    return h('button', {
      class: 'chip' + (login.role === c.r ? ' on' : ''), type: 'button', 'aria-pressed': login.role === c.r ? 'true' : 'false',
      onclick: function () { login.role = c.r; drawLoginStaff(); },
    }, c.t, h('span', { class: 'chip-n', text: String(c.n) }));
  });
  $('loginRoles').replaceChildren(chips);
  $('loginRoles').classList.toggle('hidden', roles.length < 2);
  var shown = login.staff.filter(function (s) { return !login.role || s.role === login.role; });
  $('loginStaff').replaceChildren(shown.map(function (s) {
    return h('button', {
      class: 'staff-card' + (login.picked && login.picked.id === s.id ? ' on' : ''), type: 'button', 'data-staff-id': String(s.id),
      onclick: function () { pickStaff(s); },
    }, h('span', { class: 'avatar ' + avatarCls(s.id), text: initials(s.name) }),
      h('span', { class: 'staff-text' }, h('span', { class: 'staff-name', text: s.name }), h('span', { class: 'staff-role', text: ROLE_LABEL[s.role] || s.role })));
  }));
}

function resetPinCard() {
  login.picked = null;
  padKeys = null;
  $('login').classList.remove('picked');
  $('loginCard').classList.remove('open');
  $('loginCard').replaceChildren(
    h('div', { class: 'pin-empty' },
      icon('lock', 'big'),
      h('div', { class: 'pin-empty-title', text: 'Chọn tên của bạn' }),
      h('div', { class: 'pin-empty-sub', text: 'rồi nhập mã PIN' }),
      // The names sit beside the card from 600 px up and above it on a phone.
      h('p', { class: 'muted' }, 'Chạm vào tên của bạn ', h('span', { class: 'wide-only', text: 'bên trái' }),
        h('span', { class: 'narrow-only', text: 'ở trên' }), ' để mở bàn phím PIN.')),
    forgotButton());
  if (login.staff.length) drawLoginStaff();
}

function forgotButton() {
  return h('button', { class: 'btn link forgot', type: 'button', text: 'Quên mã PIN', onclick: forgotPIN });
}

function forgotPIN() {
  openModal(modalShell('Quên mã PIN', [
    h('p', { text: 'Nhân viên quên PIN: nhờ chủ quán đặt lại trong Quản lý → Nhân viên.' }),
    h('p', { text: 'Chủ quán quên PIN: gọi bộ phận hỗ trợ BrimVEX. Chúng tôi sẽ xác minh chủ quán rồi hướng dẫn đặt lại PIN; dữ liệu bán hàng được giữ nguyên.' }),
  ], [h('button', { class: 'btn primary', type: 'button', text: 'Đã hiểu', onclick: function () { closeModal(); } })], true));
}

function pickStaff(s) {
  login.picked = s;
  drawLoginStaff();
  var pad = keypad(async function (pin) {
    var me;
    try {
      me = await api('POST', '/api/login', { staff_id: s.id, pin: pin });
    } catch (e) {
      return e.message;
    }
    state.me = me;
    padKeys = null;
    startApp();
    if (me && me.pin_warning) setTimeout(function () { toast(me.pin_warning, 'warn'); }, 600);
    return null;
  }, { hint: 'Nhập mã PIN của bạn' });
  var card = $('loginCard');
  card.classList.add('open');
  $('login').classList.add('picked');
  card.replaceChildren(
    h('div', { class: 'pin-head' },
      h('button', { class: 'icon-btn pin-back', type: 'button', title: 'Quay lại', 'aria-label': 'Quay lại', onclick: resetPinCard }, icon('back')),
      h('span', { class: 'avatar lg ' + avatarCls(s.id), text: initials(s.name) }),
      h('div', {}, h('div', { class: 'pin-name', text: s.name }), h('div', { class: 'pin-role', text: ROLE_LABEL[s.role] || s.role }))),
    pad,
    forgotButton());
}

async function logout() {
  try { await api('POST', '/api/logout'); } catch (e) { /* signing out locally is enough */ }
  state.me = null;
  state.cur = null;
  showLogin();
}

// ---------- Shell ----------

var NAV_GROUPS = { ops: 'Vận hành', goods: 'Hàng hoá', fin: 'Tài chính', hr: 'Nhân sự', sys: 'Hệ thống' };
var NAV_GROUP_ORDER = ['ops', 'goods', 'fin', 'hr', 'sys'];
// Page names and their sidebar entries.
var PAGE_NAV = {};
['reports', 'audit', 'menu', 'backup', 'staff', 'diag', 'update', 'notify', 'transfers', 'promos', 'reservations',
  'channels', 'customers', 'timesheet', 'buffets', 'stock', 'cashbook', 'pnl', 'tax', 'online', 'qrcards', 'ownerdev',
  'einvoice', 'ai', 'settings'].forEach(function (p) { PAGE_NAV[p] = 'nav' + p.charAt(0).toUpperCase() + p.slice(1); });

var nav = { entries: [] };

function drawSidebar() {
  var sb = $('sidebar');
  var top = nav.entries.filter(function (e) { return !e.group; });
  var groups = NAV_GROUP_ORDER.map(function (g) {
    var list = nav.entries.filter(function (e) { return e.group === g; });
    if (!list.length) return null;
    return h('div', { class: 'nav-group', 'data-group': g }, h('div', { class: 'nav-group-label', text: NAV_GROUPS[g] }), list.map(navButton));
  });
  sb.replaceChildren(
    h('div', { class: 'nav-brand' }, h('span', { class: 'nav-logo', text: 'B' }), h('span', { class: 'nav-brand-name', text: 'BrimVEX' })),
    h('div', { class: 'nav-list' }, top.map(navButton), groups),
    h('div', { id: 'navFoot', class: 'nav-foot' }, nav.foot || null));
  markNav();
}

function navButton(e) {
  return h('button', { id: e.id, class: 'nav-item', type: 'button', title: e.label, onclick: function () { state.navOpen = false; e.run(); layout(); } },
    icon(e.icon || 'dot'), h('span', { class: 'nav-label', text: e.label }), e.badge || null);
}

// Adds a sidebar entry; run is the opener (a page name string opens open<Name>Page).
function navAdd(id, label, iconName, group, beforeId, run) {
  var fn = typeof run === 'function' ? run : function () {
    var name = window['open' + id.replace(/^nav/, '') + 'Page'];
    if (typeof name === 'function') name();
  };
  var e = { id: id, label: label, icon: iconName, group: group || '', run: fn, badge: null };
  nav.entries = nav.entries.filter(function (x) { return x.id !== id; });
  var at = beforeId ? nav.entries.findIndex(function (x) { return x.id === beforeId; }) : -1;
  if (at >= 0) nav.entries.splice(at, 0, e); else nav.entries.push(e);
  if (state.me) drawSidebar();
  return e;
}

function navBadge(id, count, title, soft) {
  var e = nav.entries.find(function (x) { return x.id === id; });
  if (!e) return;
  if (soft) e.badge = h('span', { class: 'nav-note', title: title || null, text: soft });
  else if (count) e.badge = h('span', { class: 'nav-pill', title: title || null, text: count > 99 ? '99+' : String(count) });
  else e.badge = null;
  var btn = $(id);
  if (btn) btn.replaceWith(navButton(e));
  markNav();
}

function setLabel(id, text) { var el = $(id); if (el) el.textContent = text; }

function markNav() {
  var active = state.page ? PAGE_NAV[state.page] : 'navPos';
  nav.entries.forEach(function (e) {
    var b = $(e.id);
    if (b) { b.classList.toggle('on', e.id === active); if (e.id === active) b.setAttribute('aria-current', 'page'); else b.removeAttribute('aria-current'); }
  });
}

function layout() {
  var app = $('app');
  var mode;
  if (!isOwner()) mode = 'none';
  else if (state.navOpen) mode = 'drawer';
  else if (window.innerWidth <= 760) mode = 'none';
  else if (state.page && window.innerWidth > 1100) mode = 'full';
  else mode = 'rail';
  app.dataset.sidebar = mode;
}

// Popover menus: one open at a time.
var openPop = null;
function popToggle(menu) {
  if (openPop && openPop !== menu) openPop.classList.add('hidden');
  menu.classList.toggle('hidden');
  openPop = menu.classList.contains('hidden') ? null : menu;
}
function popClose() { if (openPop) { openPop.classList.add('hidden'); openPop = null; } }

var acct = { items: [] };
// Account menu entry; later scripts add theirs.
function acctAdd(id, label, iconName, run, ownerOnly) {
  acct.items = acct.items.filter(function (x) { return x.id !== id; });
  acct.items.push({ id: id, label: label, icon: iconName, run: run, ownerOnly: !!ownerOnly });
  drawAcct();
}
function drawAcct() {
  var m = $('acctMenu');
  if (!m) return;
  var items = acct.items.filter(function (x) { return !x.ownerOnly || isOwner(); });
  m.replaceChildren(
    h('div', { class: 'pop-head' }, h('span', { id: 'acctAvatar', class: 'avatar ' + (state.me ? avatarCls(state.me.id) : ''), text: state.me ? initials(state.me.name) : '' }),
      h('div', {}, h('div', { class: 'pop-name', text: state.me ? state.me.name : '' }), h('div', { class: 'pop-role', text: state.me ? ROLE_LABEL[state.me.role] || state.me.role : '' }))),
    items.map(function (x) {
      return h('button', { id: x.id, class: 'pop-item', type: 'button', role: 'menuitem', onclick: function () { popClose(); x.run(); } }, icon(x.icon), x.label);
    }),
    h('button', { id: 'acctLogout', class: 'pop-item bad', type: 'button', role: 'menuitem', onclick: function () { popClose(); logout(); } }, icon('logout'), 'Đăng xuất'));
}

function shellSetup() {
  var me = state.me;
  if (!me) return;
  var app = $('app');
  app.className = app.className.replace(/\brole-\w+/g, '').trim() + ' role-' + me.role;
  var name = (state.health && state.health.shop_name) || 'BrimVEX';
  $('shopName').textContent = name;
  var d = shopNow();
  var mode = isCounter() ? 'Bán tại quầy' : ROLE_LABEL[me.role] || me.role;
  $('shopSub').textContent = mode + ' · ' + WEEKDAY_SHORT[d.getUTCDay()] + ' ' + d.getUTCDate() + '/' + (d.getUTCMonth() + 1);
  $('topName').textContent = me.name;
  $('topRole').textContent = (ROLE_LABEL[me.role] || me.role) + (state.shift && state.shift.id ? ' · Ca #' + state.shift.id : '');
  var av = $('topAvatar');
  av.className = 'avatar sm ' + avatarCls(me.id);
  av.textContent = initials(me.name);
  drawAcct();
  drawSidebar();
  layout();
}

// ---------- Page frame ----------

function pageGroupOf(name) {
  var id = PAGE_NAV[name];
  var e = nav.entries.find(function (x) { return x.id === id; });
  if (e && e.group) return NAV_GROUPS[e.group];
  return isOwner() ? 'Quản lý' : 'Bán hàng';
}

function openPage(name, title) {
  state.page = name;
  popClose();
  show('cols', false);
  show('mobnav', false);
  show('page', true);
  $('pageTitle').textContent = title;
  $('pageGroup').textContent = pageGroupOf(name);
  $('pageTools').replaceChildren();
  pageDesc('');
  var body = $('pageBody');
  body.setAttribute('aria-busy', 'true');
  body.replaceChildren(h('div', { class: 'skeleton-wrap', 'aria-label': 'Đang tải', role: 'status' },
    h('div', { class: 'skeleton wide' }), h('div', { class: 'skeleton' }), h('div', { class: 'skeleton' }), h('div', { class: 'skeleton short' })));
  window.scrollTo(0, 0);
  body.scrollTop = 0;
  markNav();
  layout();
}

// Marks the page body as loaded and puts the content in.
function pageFill(children) {
  var body = $('pageBody');
  body.removeAttribute('aria-busy');
  body.replaceChildren(children);
}

function closePage() {
  state.page = null;
  clearTimeout(live.pageTimer);
  show('page', false);
  show('cols', true);
  show('mobnav', true);
  $('pageBody').replaceChildren();
  markNav();
  layout();
}

function pageDesc(text) {
  var el = $('pageDesc');
  el.textContent = text || '';
  el.classList.toggle('hidden', !text);
}

// Date ranges in shop dates.
function newRange(preset) {
  var today = ymd(shopNow());
  var r = { preset: preset || 'today', from: today, to: today };
  if (r.preset === '7d') r.from = ymd(new Date(shopNow().getTime() - 6 * 86400000));
  else if (r.preset === 'month') r.from = today.slice(0, 8) + '01';
  return r;
}

function rangePicker(range, onChange) {
  var presets = [['today', 'Hôm nay'], ['7d', '7 ngày'], ['month', 'Tháng này'], ['custom', 'Tuỳ chọn']];
  var wrap = h('div', { class: 'range' });
  function draw() {
    var from = h('input', { class: 'input', type: 'date', value: range.from, 'aria-label': 'Từ ngày' });
    var to = h('input', { class: 'input', type: 'date', value: range.to, 'aria-label': 'Đến ngày' });
    wrap.replaceChildren(
      h('div', { class: 'chips' }, presets.map(function (p) {
        return h('button', {
          class: 'chip' + (range.preset === p[0] ? ' on' : ''), type: 'button', text: p[1],
          onclick: function () {
            if (p[0] === 'custom') { range.preset = 'custom'; draw(); return; }
            Object.assign(range, newRange(p[0]));
            draw();
            onChange(range);
          },
        });
      })),
      range.preset === 'custom' ? h('div', { class: 'range-custom' }, from, h('span', { text: '–' }), to,
        h('button', {
          class: 'btn', type: 'button', text: 'Xem',
          onclick: function () {
            if (!from.value) return;
            range.from = from.value;
            range.to = to.value || from.value;
            onChange(range);
          },
        })) : null);
  }
  draw();
  return wrap;
}

// ---------- App start ----------

// The signed-in member whose unfinished setup was already offered: the owner may have left the
// first-run wizard half way (a reload, a lost session, another device), and the health answer stops
// telling once the owner exists, so /api/me says whether setup is still open. The shell starts again
// through the global (wrappers included).
var setupAsked = null;

function startApp() {
  if (!state.me) { showLogin(); return; }
  if (state.me.setup_open === undefined) {
    var who = state.me;
    var again = function () { if (state.me === who) startApp(); };
    api('GET', '/api/me').then(function (m) {
      if (m && m.id === who.id) Object.assign(who, m);
      if (who.setup_open === undefined) who.setup_open = false;
      again();
    }, function () { who.setup_open = false; again(); });
    return;
  }
  if (isOwner() && state.me.setup_open && typeof openSetup === 'function' && setupAsked !== state.me) {
    var me = state.me;
    setupAsked = me;
    openSetup(true).then(function (opened) {
      if (!opened && state.me === me) startApp();
    });
    return;
  }
  hideBlocks();
  if (typeof kdsStoredStation === 'function' && kdsStoredStation() && typeof enterKDS === 'function') {
    state.mode = 'kds';
    show('kds', true);
    enterKDS();
    startLive();
    return;
  }
  state.mode = 'pos';
  show('app', true);
  shellSetup();
  closePage();
  if (typeof loadShift === 'function') loadShift();
  if (typeof loadMenu === 'function') loadMenu();
  if (typeof loadAlerts === 'function') loadAlerts();
  if (isOwner() && typeof loadBackupBadge === 'function') loadBackupBadge();
  if (typeof refresh === 'function') refresh();
  startLive();
}

function applyHealth() {
  var hl = state.health || {};
  var name = hl.shop_name || 'BrimVEX';
  $('shopName').textContent = name;
  $('loginShop').textContent = name;
  document.title = name + ' · BrimVEX';
  $('loginVersion').textContent = 'BrimVEX ' + (hl.version || '');
  var urls = hl.lan_urls || [];
  var hint = $('lanHint');
  if (urls.length) {
    hint.textContent = 'Điện thoại nhân viên mở: ' + urls[0];
    show(hint, true);
    $('loginLan').textContent = urls.join('  ·  ') + ' (hoặc bấm “Kết nối điện thoại” để quét mã QR)';
  } else {
    show(hint, false);
    $('loginLan').textContent = '';
  }
}

function wireShell() {
  $('navBtn').replaceChildren(icon('menu'));
  $('navBtn').addEventListener('click', function () { state.navOpen = !state.navOpen; layout(); });
  $('navScrim').addEventListener('click', function () { state.navOpen = false; layout(); });
  $('acctBtn').addEventListener('click', function (e) { e.stopPropagation(); popToggle($('acctMenu')); });
  document.addEventListener('click', function (e) {
    if (openPop && !openPop.parentElement.contains(e.target)) popClose();
  });
  window.addEventListener('resize', function () { if (state.mode === 'pos') layout(); });
  document.querySelectorAll('.fs-btn').forEach(function (b) { if (!b.firstChild) b.append(icon('fullscreen')); });
  var connect = $('loginConnect');
  if (typeof connectModal === 'function') {
    connect.append(icon('phone'), 'Kết nối điện thoại');
    connect.addEventListener('click', function () { connectModal(); });
  } else {
    show(connect, false);
  }
  navAdd('navPos', 'Bán hàng', 'till', '', null, function () { closePage(); });
  if (typeof openStaffPage === 'function') navAdd('navStaff', 'Nhân viên', 'users', 'hr', null, function () { openStaffPage(); });
  if (typeof openDiagPage === 'function') navAdd('navDiag', 'Kiểm tra hệ thống', 'pulse', 'sys', null, function () { openDiagPage(); });
  if (typeof openUpdatePage === 'function') navAdd('navUpdate', 'Cập nhật', 'download', 'sys', null, function () { openUpdatePage(); });
  if (typeof openNotifyPage === 'function') navAdd('navNotify', 'Thông báo', 'bell', 'sys', null, function () { openNotifyPage(); });
  if (typeof quickDiagModal === 'function') acctAdd('acctQuickDiag', 'Kiểm tra nhanh', 'pulse', function () { quickDiagModal(); }, true);
}

async function boot() {
  wireModalKeys();
  wirePadKeys();
  wireShell();
  window.addEventListener('offline', function () { setConn(false); });
  window.addEventListener('online', function () { connCheck(); });
  bootStart();
}

// Health, then setup or the signed-in member. A page opened while the server is away (a reload
// served from the offline cache) shows the sign-in screen and starts over once the server answers,
// since its session may well still be valid.
async function bootStart() {
  try {
    state.health = await api('GET', '/api/health');
    applyHealth();
  } catch (e) {
    // The connection dot shows it.
  }
  if (state.health && state.health.setup_needed && typeof openSetup === 'function') {
    show('boot', false);
    openSetup(false);
    return;
  }
  try {
    state.me = await api('GET', '/api/me');
  } catch (e) {
    state.me = null;
    conn.reboot = e.status === 0;
    showLogin();
    return;
  }
  startApp();
}

document.addEventListener('DOMContentLoaded', function () { boot(); });
