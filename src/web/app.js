// The shell of the staff page: helpers, the JSON call, live events, dialogs, the PIN pad, the
// sign-in screen, the app frame and boot. The pages reach the shell through its exports; the shell
// knows them only through the registry.

import { acct, nav, state } from './state.js';
import * as OfflineQ from './offline_queue.js';
import { partOf, registered, runParts } from './registry.js';
import { openSetup } from './setup.js';
import { reauth } from './pages.js';
import { loadMenu, refresh, stopPolling } from './till.js';
import { checkPrint } from './till_pay.js';
import { loadShift } from './till_shift.js';
import { PAGE_DESC, sheetNext, tidyPage, unsavedBar } from './backoffice.js';
import { enterKDS, kdsEvent, kdsStoredStation, kioskScreen, leaveKDS, loadKDS, openKiosk } from './kds.js';

// ---------- DOM helpers ----------

export function $(id) { return document.getElementById(id); }

function flatKids(kids, out) {
  for (let i = 0; i < kids.length; i++) {
    const k = kids[i];
    if (k === undefined || k === null || k === false) continue;
    if (Array.isArray(k)) flatKids(k, out);
    else out.push(k instanceof Node ? k : String(k));
  }
  return out;
}

// Children go in through these: an absent optional block (undefined, null, false) never shows as
// text, and lists of children are flattened.
export function append(el, ...kids) { el.append(...flatKids(kids, [])); }
export function prepend(el, ...kids) { el.prepend(...flatKids(kids, [])); }
export function replaceKids(el, ...kids) { el.replaceChildren(...flatKids(kids, [])); }

export function h(tag, attrs) {
  const el = document.createElement(tag);
  if (attrs) {
    for (let name in attrs) {
      const v = attrs[name];
      if (v === undefined || v === null || v === false) continue;
      if (name.slice(0, 2) === 'on' && typeof v === 'function') el.addEventListener(name.slice(2).toLowerCase(), v);
      else if (name === 'class') el.className = v;
      else if (name === 'text') el.textContent = v;
      else if (name === 'style' && typeof v === 'object') Object.assign(el.style, v);
      else if (v === true) el.setAttribute(name, '');
      else el.setAttribute(name, v);
    }
  }
  append(el, flatKids(Array.prototype.slice.call(arguments, 2), []));
  return el;
}

export const SVGNS = 'http://www.w3.org/2000/svg';
export function icon(name, cls) {
  const svg = document.createElementNS(SVGNS, 'svg');
  svg.setAttribute('class', 'ic' + (cls ? ' ' + cls : ''));
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('focusable', 'false');
  const use = document.createElementNS(SVGNS, 'use');
  use.setAttribute('href', '/icons.svg#i-' + name);
  svg.appendChild(use);
  return svg;
}

export function money(n) {
  const v = Math.round(Number(n) || 0);
  const s = String(Math.abs(v)).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return (v < 0 ? '-' : '') + s + 'đ';
}
function moneyEl(n) { return h('span', { class: 'num', text: money(n) }); }
export function ono(n) { return n ? String(n).padStart(3, '0') : ''; }
export function fmtWeight(g) {
  g = Number(g) || 0;
  if (g < 1000) return g + ' g';
  const kg = (g / 1000).toFixed(3).replace(/0+$/, '').replace(/\.$/, '');
  return kg.replace('.', ',') + ' kg';
}

// kind: true or 'bad' for an error, 'warn' for a warning (a saved change that needs attention),
// anything else a success. Each has its own colour and icon, so a warning never reads as a failure.
const TOAST_KINDS = { ok: ['check', 1800], warn: ['alert', 5000], bad: ['alert', 3500] };
let toastTimer = null;
export function toast(message, kind) {
  const k = kind === true ? 'bad' : TOAST_KINDS[kind] ? kind : 'ok';
  const t = $('toast');
  replaceKids(t, icon(TOAST_KINDS[k][0]), h('span', { class: 'toast-text', text: message }));
  t.className = 'toast ' + k;
  t.setAttribute('role', k === 'ok' ? 'status' : 'alert');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(function () { t.className = 'toast hidden'; }, TOAST_KINDS[k][1]);
}
// A call refused because the session ended says nothing of its own: the sign-in screen already says why,
// and a second toast would hide that.
export function fail(e, fallback) {
  if (e && e.sessionLost) return;
  toast((e && e.message) || fallback || 'Lỗi', true);
}

export function initials(name) {
  const w = String(name || '').trim().split(/\s+/).filter(Boolean);
  if (!w.length) return '?';
  const a = Array.from(w[0])[0] || '';
  const b = w.length > 1 ? Array.from(w[w.length - 1])[0] || '' : '';
  return (a + b).toUpperCase();
}
export function avatarCls(id) { return 'av' + (Math.abs(Number(id) || 0) % 5); }

export function show(id, on) { const el = typeof id === 'string' ? $(id) : id; if (el) el.classList.toggle('hidden', !on); }

// ---------- Global state ----------

export const ROLE_LABEL = { owner: 'Chủ quán', cashier: 'Thu ngân', waiter: 'Phục vụ' };
export let lastMenuVersion = '';

export function canPay() { return !!state.me && (state.me.role === 'owner' || state.me.role === 'cashier'); }
export function isCounter() { return !!state.me && state.me.service_mode === 'counter' && canPay(); }
export function isPhone() { return window.matchMedia('(max-width: 760px)').matches; }
export function isOwner() { return !!state.me && state.me.role === 'owner'; }

// Shop time is the fixed zone UTC+7: the UTC fields of the returned date read as shop-local.
export const SHOP_OFFSET_MS = 7 * 3600 * 1000;
export function shopNow() { return new Date(Date.now() + SHOP_OFFSET_MS); }
export function shopDate(d) { return new Date(new Date(d).getTime() + SHOP_OFFSET_MS); }
export function pad2(n) { return String(n).padStart(2, '0'); }
export function hhmm(sd) { return pad2(sd.getUTCHours()) + ':' + pad2(sd.getUTCMinutes()); }
export function ddmmyyyy(sd) { return pad2(sd.getUTCDate()) + '/' + pad2(sd.getUTCMonth() + 1) + '/' + sd.getUTCFullYear(); }
export function ymd(sd) { return sd.getUTCFullYear() + '-' + pad2(sd.getUTCMonth() + 1) + '-' + pad2(sd.getUTCDate()); }
const WEEKDAY = ['Chủ nhật', 'Thứ Hai', 'Thứ Ba', 'Thứ Tư', 'Thứ Năm', 'Thứ Sáu', 'Thứ Bảy'];
export const WEEKDAY_SHORT = ['CN', 'T2', 'T3', 'T4', 'T5', 'T6', 'T7'];
// "08:10 hôm nay", "23:05 hôm qua", else time and date.
function relTime(t) {
  const d = new Date(t);
  if (isNaN(d.getTime()) || d.getTime() <= 0) return '';
  const sd = shopDate(d), today = shopNow();
  const yest = new Date(today.getTime() - 86400000);
  if (ymd(sd) === ymd(today)) return hhmm(sd) + ' hôm nay';
  if (ymd(sd) === ymd(yest)) return hhmm(sd) + ' hôm qua';
  return hhmm(sd) + ' ' + ddmmyyyy(sd);
}

// ---------- JSON calls ----------

// quickMs: the wait of a tap that must not hang (adding a dish); past it the till queues the tap.
export const net = { timeoutMs: 25000, quickMs: 4000 };

export class ApiError extends Error {
  constructor(message, status, code, body) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
    this.code = code || '';
    this.body = body === undefined ? null : body;
  }
}

// ---------- Connection to the shop server ----------

// While the server cannot be reached, a probe asks it every couple of seconds; the first answer
// turns the dot and the banner back and lets every screen that waited carry on (connBack). While
// health says the server cannot save (disk full, data file missing or damaged), the banner shows
// its message and the probe goes on until health is good again.
const CONN_PROBE_MS = 2000;
export const conn = { ok: true, probe: null, checking: false, reboot: false, problem: '' };

export function setConn(ok) {
  const d = $('connDot');
  if (d) {
    d.classList.toggle('bad', !ok);
    d.title = ok ? 'Đã kết nối máy chủ' : 'Mất kết nối tới máy chủ';
  }
  show('connBar', !ok || !!conn.problem);
  const t = $('connText');
  if (t) t.textContent = t.title = ok && conn.problem ? conn.problem : 'Mất kết nối tới máy chủ quán — đang thử lại…';
  document.documentElement.classList.toggle('conn-lost', !ok || !!conn.problem);
  // A stopped server keeps the live stream open without a word: the label follows the dot.
  setLive(ok && !!live.es && live.es.readyState === EventSource.OPEN);
  const was = conn.ok;
  conn.ok = ok;
  if (!ok || conn.problem) { if (!conn.probe) conn.probe = setTimeout(connProbe, CONN_PROBE_MS); }
  if (ok && !was) connBack();
  if (was !== ok) runParts('connChange', ok);
}

async function serverAnswers() {
  const ctl = new AbortController();
  const timer = setTimeout(function () { ctl.abort(); }, 4000);
  try {
    const res = await fetch('/api/health', { cache: 'no-store', credentials: 'same-origin', signal: ctl.signal });
    const h = await res.json().catch(function () { return null; });
    conn.problem = !res.ok && h && h.message ? h.message : '';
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
  const ok = await serverAnswers();
  conn.checking = false;
  setConn(ok);
}

function connBack() {
  if (conn.reboot) { conn.reboot = false; bootStart(); return; }
  if (!$('login').classList.contains('hidden') && login.waiting) { loadLoginTiles(); loadLoginStaff(); }
  if (state.me && state.mode !== 'kds' && (!live.es || live.es.readyState === EventSource.CLOSED)) startLive(true);
  runParts('connBack');
}

// waitMs: how long to wait for the answer, net.timeoutMs when not given.
export async function api(method, path, body, retried, headers, waitMs) {
  const opts = { method: method, headers: Object.assign({}, headers || {}), credentials: 'same-origin' };
  if (body !== undefined && body !== null) {
    opts.headers['Content-Type'] = 'application/json';
    opts.body = JSON.stringify(body);
  }
  const ctl = new AbortController();
  opts.signal = ctl.signal;
  const timer = setTimeout(function () { ctl.abort(); }, waitMs || net.timeoutMs);
  let res, text;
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
  // A refusal to save may be the disk or the data file: health says which, and the banner shows it.
  if (res.status === 507 || res.status === 503) connCheck();
  if (path.split('?')[0] === '/api/menu') lastMenuVersion = res.headers.get('X-Menu-Version') || lastMenuVersion;
  let data = null;
  try { data = text ? JSON.parse(text) : null; } catch (e) { data = null; }
  if (res.ok) return data;
  const code = data && data.error ? data.error : '';
  if (res.status === 403 && code === 'reauth_required' && !retried && typeof reauth === 'function') {
    if (await reauth()) return api(method, path, body, true, headers, waitMs);
  }
  // A wrong PIN also answers 401; only a lost session sends the user back to the sign-in screen.
  const lost = res.status === 401 && path !== '/api/login' && code !== 'bad_pin';
  if (lost && state.me) {
    state.me = null;
    showLogin('Phiên đăng nhập đã hết, vui lòng đăng nhập lại');
  }
  const err = new ApiError((data && data.message) || 'Lỗi kết nối', res.status, code, data);
  err.sessionLost = lost;
  throw err;
}

// A change that records money, sent with a request key: the key stays while no answer came back, so
// the same change sent again after a lost answer is answered once and never made twice; any answer
// (done or refused) renews it for the next change.
export function keyedChange() {
  let key = OfflineQ.uuid();
  return async function (method, path, body) {
    try {
      const out = await api(method, path, body, false, { 'Idempotency-Key': key });
      key = OfflineQ.uuid();
      return out;
    } catch (e) {
      if (e.status !== 0) key = OfflineQ.uuid();
      throw e;
    }
  };
}

// ---------- Live events ----------

export const live = { es: null, hellos: 0, retry: null, timer: null, pageTimer: null };

function setLive(on) {
  const ind = $('liveInd'), txt = $('liveText');
  if (!ind) return;
  ind.classList.toggle('on', on);
  txt.textContent = on ? 'Trực tiếp' : 'Đang kết nối…';
  ind.title = on ? 'Đang cập nhật trực tiếp' : 'Mất kết nối trực tiếp — đang thử lại';
}

// keepCount: a restart after the browser gave up still counts as a reconnect.
export function startLive(keepCount) {
  stopLive();
  if (!keepCount) live.hellos = 0;
  const es = new EventSource('/api/events');
  live.es = es;
  es.addEventListener('hello', function () {
    setConn(true);
    setLive(true);
    live.hellos++;
    if (live.hellos > 1) fullRefresh();
  });
  es.onmessage = function (m) {
    let ev;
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

const ALERT_EVENTS = ['alerts', 'printer_alert', 'settings', 'order_paid', 'order_sent', 'transfers'];
const QUIET_EVENTS = ['notify', 'telegram', 'drawer', 'update', 'staff', 'sessions'];

function onLiveEvent(ev) {
  const t = ev.type;
  if (state.mode === 'kds') {
    kdsEvent(ev);
    return;
  }
  runParts('live', ev);
  if (t === 'print_result' && state.cur && ev.order_id === state.cur.id && typeof checkPrint === 'function') checkPrint(ev);
  if (ALERT_EVENTS.indexOf(t) >= 0 && typeof loadAlerts === 'function') loadAlerts();
  if (state.page) pageSchedule(ev);
  if (t === 'settings') reloadHealth();
  if (t === 'menu' || t === 'settings') state.menuStale = true;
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

export function scheduleRefresh() {
  clearTimeout(live.timer);
  live.timer = setTimeout(function () { if (typeof refresh === 'function') refresh(); }, 120);
}

function fullRefresh() {
  if (state.mode === 'kds') { if (typeof loadKDS === 'function') loadKDS(); return; }
  state.menuStale = true;
  if (typeof loadShift === 'function') loadShift();
  if (typeof refresh === 'function') refresh();
  if (state.page) pageReloadNow();
}

function pageReloadNow() {
  const name = state.page;
  if (!name) return;
  const page = partOf(name);
  if (page && page.load) page.load();
}

function pageSchedule(ev) {
  const name = state.page;
  if (!name) return;
  const page = partOf(name);
  if (!page || !page.events || page.events.indexOf(ev.type) < 0) return;
  clearTimeout(live.pageTimer);
  live.pageTimer = setTimeout(function () { if (state.page === name) pageReloadNow(); }, name === 'menu' ? 400 : 1500);
}

// ---------- Dialogs ----------

let modalOnClose = null;
let modalReturn = null;

function finePointer() { return window.matchMedia('(pointer: fine)').matches; }

function focusables(box) {
  return Array.prototype.filter.call(
    box.querySelectorAll('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])'),
    function (el) { return !el.disabled && el.offsetParent !== null && el.type !== 'hidden'; });
}

export function openModal(box, onClose) {
  const m = $('modal');
  const old = $('modalBox');
  box.id = 'modalBox';
  box.classList.add('modal-box');
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-modal', 'true');
  if (!box.hasAttribute('tabindex')) box.tabIndex = -1;
  m.classList.toggle('sheet', sheetNext);
  if (old !== box) old.replaceWith(box);
  if (m.classList.contains('hidden')) modalReturn = document.activeElement;
  modalOnClose = onClose || null;
  m.classList.remove('hidden');
  requestAnimationFrame(function () {
    if ($('modalBox') !== box) return;
    if (finePointer()) {
      const f = box.querySelector('input:not([disabled]):not([type=hidden]):not([type=checkbox]), select:not([disabled]), textarea:not([disabled])');
      (f || box).focus();
    } else {
      box.focus();
    }
  });
}

// Runs a dialog's save: the button waits while it runs, a refusal stays in the dialog (err), a
// success closes it, says so (saved) and runs then, such as the page's reload.
export async function dialogSave(button, err, send, saved, then) {
  button.disabled = true;
  err.textContent = '';
  try {
    await send();
  } catch (e) {
    err.textContent = e.message;
    button.disabled = false;
    return false;
  }
  closeModal();
  toast(saved);
  if (then) then();
  return true;
}

export function closeModal() {
  const m = $('modal');
  if (m.classList.contains('hidden')) return;
  const cb = modalOnClose;
  modalOnClose = null;
  const prev = modalStack.pop();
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
    const back = modalReturn;
    modalReturn = null;
    if (back && typeof back.focus === 'function' && document.contains(back)) back.focus();
  }
  if (cb) cb();
}

// Opens a dialog over the one already open (a PIN asked from inside a form); closing it returns
// to the form underneath.
const modalStack = [];
export function modalPush(box, onClose) {
  if (modalOpen()) {
    modalStack.push({ box: $('modalBox'), onClose: modalOnClose, sheet: $('modal').classList.contains('sheet'), focus: document.activeElement });
    modalOnClose = null;
  }
  openModal(box, onClose);
}

// Closes every open dialog, innermost first.
export function closeAllModals() {
  while (modalOpen()) closeModal();
}

export function modalOpen() { return !$('modal').classList.contains('hidden'); }

export function modalShell(title, body, footer, narrow) {
  return h('div', { class: 'modal-box' + (narrow ? ' narrow' : '') },
    h('div', { class: 'modal-head' },
      h('h2', { class: 'modal-title', text: title }),
      h('button', { class: 'icon-btn modal-x', type: 'button', title: 'Đóng (Esc)', 'aria-label': 'Đóng', onclick: function () { closeModal(); } }, icon('x'))),
    h('div', { class: 'modal-body' }, body),
    footer && footer.length ? h('div', { class: 'modal-foot' }, footer) : null);
}

export function confirmBox(title, text, okLabel) {
  return new Promise(function (resolve) {
    let ok = false;
    const box = modalShell(title, h('p', { text: text }), [
      h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
      h('button', { class: 'btn primary', type: 'button', text: okLabel || 'Đồng ý', onclick: function () { ok = true; closeModal(); } }),
    ], true);
    openModal(box, function () { resolve(ok); });
  });
}

// Enter in a one-line field submits its form; not while an input method is composing a word.
export function enterSubmits(e) {
  const t = e.target;
  if (e.defaultPrevented || e.isComposing || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey || !t || t.tagName !== 'INPUT') return false;
  return ['checkbox', 'radio', 'file', 'button', 'submit', 'range', 'color'].indexOf(t.type) < 0;
}

function wireModalKeys() {
  const m = $('modal');
  m.addEventListener('click', function (e) { if (e.target === m) closeModal(); });
  // A correction takes the complaint under the fields away.
  m.addEventListener('input', function () {
    $('modalBox').querySelectorAll('.form-err').forEach(function (el) { el.textContent = ''; });
  });
  document.addEventListener('keydown', function (e) {
    if (!modalOpen()) return;
    if (e.key === 'Escape') { e.preventDefault(); closeModal(); return; }
    if (e.key === 'Enter' && enterSubmits(e)) {
      const primary = $('modalBox').querySelector('.modal-foot button.btn.primary:not(:disabled)');
      if (primary) { e.preventDefault(); primary.click(); }
      return;
    }
    if (e.key === 'Tab') {
      const box = $('modalBox');
      const list = focusables(box);
      if (!list.length) { e.preventDefault(); box.focus(); return; }
      const i = list.indexOf(document.activeElement);
      const next = e.shiftKey ? (i <= 0 ? list.length - 1 : i - 1) : (i < 0 || i === list.length - 1 ? 0 : i + 1);
      e.preventDefault();
      list[next].focus();
    }
  });
}

// ---------- PIN pad ----------

// The one slot through which the physical keyboard drives a PIN pad.
export const pinPad = { keys: null };

function shuffledDigits() {
  const d = [1, 2, 3, 4, 5, 6, 7, 8, 9, 0];
  const r = new Uint32Array(d.length);
  crypto.getRandomValues(r);
  for (let i = d.length - 1; i > 0; i--) {
    const j = r[i] % (i + 1);
    const t = d[i]; d[i] = d[j]; d[j] = t;
  }
  return d;
}

export function keypad(onSubmit, options) {
  const opts = options || {};
  const hint = opts.hint || 'Nhập mã PIN';
  let pin = '';
  let busy = false;
  const dots = h('div', { class: 'pin-dots', 'aria-hidden': 'true' });
  const line = h('div', { class: 'pin-line', 'aria-live': 'polite' });
  const wrap = h('div', { class: 'pad' });

  function draw() {
    const n = Math.max(4, pin.length), list = [];
    for (let i = 0; i < n; i++) list.push(h('span', { class: 'pin-dot' + (i < pin.length ? ' on' : '') }));
    replaceKids(dots, list);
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
    const p = pin;
    pin = '';
    draw();
    setLine('…');
    busy = true;
    let msg;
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

  const digits = opts.shuffle ? shuffledDigits() : [1, 2, 3, 4, 5, 6, 7, 8, 9, 0];
  const keys = digits.slice(0, 9).map(String).concat(['del', String(digits[9]), 'ok']);
  const grid = h('div', { class: 'pad-keys' }, keys.map(function (k) {
    const label = k === 'del' ? icon('backspace') : k === 'ok' ? 'OK' : k;
    return h('button', {
      class: 'pad-key' + (k === 'del' ? ' del' : k === 'ok' ? ' ok' : ''), type: 'button', 'data-key': k,
      'aria-label': k === 'del' ? 'Xoá' : k === 'ok' ? 'Xác nhận' : k,
      onclick: function () { press(k); },
    }, label);
  }));
  append(wrap, dots, line, grid);
  wrap.press = press;
  wrap.reset = function () { pin = ''; busy = false; draw(); setLine(null); };
  wrap.reset();
  if (!opts.noKeys) pinPad.keys = press;
  return wrap;
}

function wirePadKeys() {
  document.addEventListener('keydown', function (e) {
    if (!pinPad.keys || e.ctrlKey || e.metaKey || e.altKey) return;
    const a = document.activeElement;
    if (a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.isContentEditable)) return;
    if (/^[0-9]$/.test(e.key)) { e.preventDefault(); pinPad.keys(e.key); }
    else if (e.key === 'Backspace') { e.preventDefault(); pinPad.keys('del'); }
    else if (e.key === 'Enter') { e.preventDefault(); pinPad.keys('ok'); }
  });
}

// ---------- Owner PIN dialog ----------

export function askOwnerPIN(title, subtitle, run, withReason) {
  return new Promise(function (resolve) {
    let ok = false;
    const prevKeys = pinPad.keys;
    const reason = withReason ? h('input', { class: 'input', type: 'text', maxlength: '120', placeholder: 'Lý do (không bắt buộc)', 'aria-label': 'Lý do' }) : null;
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
    const pad = keypad(submit, { shuffle: !!(state.alerts && state.alerts.shuffle_keypad) });
    const extra = typeof ownerPINExtra === 'function' ? ownerPINExtra(title, subtitle, submit) : null;
    const body = [
      subtitle ? h('p', { class: 'muted', text: subtitle }) : null,
      reason,
      h('div', { class: 'pin-ask', text: 'Nhập PIN chủ quán:' }),
      pad,
      extra,
    ];
    modalPush(modalShell(title, body, null, true), function () { pinPad.keys = prevKeys; resolve(ok); });
  });
}

// ---------- Sign-in screen ----------

// waiting: the staff list could not be loaded because the server was away; it loads when it answers.
export const login = { staff: [], role: '', clock: null, picked: null, waiting: false };

export function hideBlocks() {
  ['boot', 'setup', 'login', 'app', 'kds'].forEach(function (id) { show(id, false); });
}

export function showLogin(message) {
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
  const d = shopNow(), hr = d.getUTCHours();
  $('loginTime').textContent = hhmm(d);
  $('loginDate').textContent = WEEKDAY[d.getUTCDay()] + ', ' + d.getUTCDate() + ' tháng ' + (d.getUTCMonth() + 1) + ', ' + d.getUTCFullYear();
  $('loginGreet').textContent = hr < 11 ? 'Chào buổi sáng' : hr < 14 ? 'Chào buổi trưa' : hr < 18 ? 'Chào buổi chiều' : 'Chào buổi tối';
}

export function tile(label, value, level) {
  return h('div', { class: 'tile lv-' + (level || 'none') },
    h('span', { class: 'tile-dot' }), h('div', { class: 'tile-label', text: label }), h('div', { class: 'tile-value', text: value }));
}

function serverHost() {
  const urls = (state.health && state.health.lan_urls) || [];
  if (urls.length) { try { return new URL(urls[0]).host; } catch (e) { return urls[0]; } }
  return location.host;
}

async function loadLoginTiles() {
  let info = login.info || {};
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
  const tiles = [tile('Máy chủ quán', serverHost(), state.health ? 'ok' : 'warn')];
  if (info.printers !== undefined) {
    const total = Number(info.printers) || 0, ready = Number(info.printers_ok) || 0;
    tiles.push(total ? tile('Máy in', ready + '/' + total + ' sẵn sàng', ready === total ? 'ok' : ready ? 'warn' : 'bad') : tile('Máy in', 'Chưa cài', 'warn'));
    if (info.backup_at) {
      const age = (Date.now() - new Date(info.backup_at).getTime()) / 3600000;
      const lv = info.backup_level || (age < 26 ? 'ok' : age < 72 ? 'warn' : 'bad');
      tiles.push(tile('Sao lưu gần nhất', relTime(info.backup_at) || 'Chưa có', lv));
    } else {
      tiles.push(tile('Sao lưu gần nhất', 'Chưa có', 'bad'));
    }
    if (info.shift_opened_at && !info.shift_closed_at) tiles.push(tile('Ca hiện tại', 'Mở từ ' + hhmm(shopDate(info.shift_opened_at)), 'ok'));
    else if (info.shift_closed_at) tiles.push(tile('Ca trước', 'Đã chốt ' + relTime(info.shift_closed_at), 'none'));
    else tiles.push(tile('Ca hiện tại', 'Chưa có ca', 'none'));
  }
  replaceKids($('loginTiles'), tiles);
}

async function loadLoginStaff() {
  let list;
  try {
    list = await api('GET', '/api/staff');
  } catch (e) {
    login.waiting = e.status === 0;
    replaceKids($('loginStaff'), h('div', { class: 'empty' }, h('strong', { text: e.message }),
      login.waiting ? h('span', { text: 'Đang thử lại — danh sách hiện ra khi máy chủ quán trả lời.' }) : null));
    return;
  }
  login.waiting = false;
  login.staff = Array.isArray(list) ? list : [];
  if (!login.staff.length) {
    if (state.health && state.health.setup_needed && typeof openSetup === 'function') { openSetup(false); return; }
    replaceKids($('loginRoles'));
    replaceKids($('loginStaff'), h('div', { class: 'empty' }, icon('users'), h('div', { text: 'Chưa có nhân viên' })));
    return;
  }
  drawLoginStaff();
}

function drawLoginStaff() {
  const roles = ['owner', 'cashier', 'waiter'].filter(function (r) { return login.staff.some(function (s) { return s.role === r; }); });
  if (login.role && roles.indexOf(login.role) < 0) login.role = '';
  const chips = roles.length < 2 ? [] : [{ r: '', t: 'Tất cả', n: login.staff.length }].concat(roles.map(function (r) {
    return { r: r, t: ROLE_LABEL[r], n: login.staff.filter(function (s) { return s.role === r; }).length };
  })).map(function (c) {
    return h('button', {
      class: 'chip' + (login.role === c.r ? ' on' : ''), type: 'button', 'aria-pressed': login.role === c.r ? 'true' : 'false',
      onclick: function () { login.role = c.r; drawLoginStaff(); },
    }, c.t, h('span', { class: 'chip-n', text: String(c.n) }));
  });
  replaceKids($('loginRoles'), chips);
  $('loginRoles').classList.toggle('hidden', roles.length < 2);
  const shown = login.staff.filter(function (s) { return !login.role || s.role === login.role; });
  replaceKids($('loginStaff'), shown.map(function (s) {
    return h('button', {
      class: 'staff-card' + (login.picked && login.picked.id === s.id ? ' on' : ''), type: 'button', 'data-staff-id': String(s.id),
      onclick: function () { pickStaff(s); },
    }, h('span', { class: 'avatar ' + avatarCls(s.id), text: initials(s.name) }),
      h('span', { class: 'staff-text' }, h('span', { class: 'staff-name', text: s.name }), h('span', { class: 'staff-role', text: ROLE_LABEL[s.role] || s.role })));
  }));
}

function resetPinCard() {
  login.picked = null;
  pinPad.keys = null;
  $('login').classList.remove('picked');
  $('loginCard').classList.remove('open');
  replaceKids($('loginCard'), h('div', { class: 'pin-empty' },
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
  const pad = keypad(async function (pin) {
    let me;
    try {
      me = await api('POST', '/api/login', { staff_id: s.id, pin: pin });
    } catch (e) {
      return e.message;
    }
    state.me = me;
    pinPad.keys = null;
    startApp();
    if (me && me.pin_warning) setTimeout(function () { toast(me.pin_warning, 'warn'); }, 600);
    return null;
  }, { hint: 'Nhập mã PIN của bạn' });
  const card = $('loginCard');
  card.classList.add('open');
  $('login').classList.add('picked');
  replaceKids(card, h('div', { class: 'pin-head' },
      h('button', { class: 'icon-btn pin-back', type: 'button', title: 'Quay lại', 'aria-label': 'Quay lại', onclick: resetPinCard }, icon('back')),
      h('span', { class: 'avatar lg ' + avatarCls(s.id), text: initials(s.name) }),
      h('div', {}, h('div', { class: 'pin-name', text: s.name }), h('div', { class: 'pin-role', text: ROLE_LABEL[s.role] || s.role }))),
    pad,
    forgotButton());
}

export async function logout() {
  try { await api('POST', '/api/logout'); } catch (e) { /* signing out locally is enough */ }
  state.me = null;
  state.cur = null;
  showLogin();
}

// ---------- Shell ----------

const NAV_GROUPS = { ops: 'Vận hành', goods: 'Hàng hoá', fin: 'Tài chính', hr: 'Nhân sự', sys: 'Hệ thống' };
const NAV_GROUP_ORDER = ['ops', 'goods', 'fin', 'hr', 'sys'];

function drawSidebar() {
  const sb = $('sidebar');
  const top = nav.entries.filter(function (e) { return !e.group; });
  const groups = NAV_GROUP_ORDER.map(function (g) {
    const list = nav.entries.filter(function (e) { return e.group === g; });
    if (!list.length) return null;
    return h('div', { class: 'nav-group', 'data-group': g }, h('div', { class: 'nav-group-label', text: NAV_GROUPS[g] }), list.map(navButton));
  });
  replaceKids(sb, h('div', { class: 'nav-brand' }, h('span', { class: 'nav-logo', text: 'B' }), h('span', { class: 'nav-brand-name', text: 'BrimVEX' })),
    h('div', { class: 'nav-list' }, top.map(navButton), groups),
    h('div', { id: 'navFoot', class: 'nav-foot' }, nav.foot || null));
  markNav();
}

function navButton(e) {
  return h('button', { id: e.id, class: 'nav-item', type: 'button', title: e.label, onclick: function () { state.navOpen = false; e.run(); layout(); } },
    icon(e.icon || 'dot'), h('span', { class: 'nav-label', text: e.label }), e.badge || null);
}

// Adds a sidebar entry { id, label, icon, group, rank, run }: within its group (none for the top
// entries) entries stand by rank.
function navAdd(entry) {
  const e = Object.assign({ group: '', rank: 0, badge: null }, entry);
  nav.entries = nav.entries.filter(function (x) { return x.id !== e.id; });
  const at = nav.entries.findIndex(function (x) { return x.rank > e.rank; });
  if (at >= 0) nav.entries.splice(at, 0, e); else nav.entries.push(e);
  if (state.me) drawSidebar();
  return e;
}

// The sidebar entry of a page, by the page's name.
function navIdOf(name) {
  const page = partOf(name);
  return page && page.nav ? page.nav.id : '';
}

function navBadge(id, count, title, soft) {
  const e = nav.entries.find(function (x) { return x.id === id; });
  if (!e) return;
  if (soft) e.badge = h('span', { class: 'nav-note', title: title || null, text: soft });
  else if (count) e.badge = h('span', { class: 'nav-pill', title: title || null, text: count > 99 ? '99+' : String(count) });
  else e.badge = null;
  const btn = $(id);
  if (btn) btn.replaceWith(navButton(e));
  markNav();
}

export function setLabel(id, text) { const el = $(id); if (el) el.textContent = text; }

function markNav() {
  const active = state.page ? navIdOf(state.page) : 'navPos';
  nav.entries.forEach(function (e) {
    const b = $(e.id);
    if (b) { b.classList.toggle('on', e.id === active); if (e.id === active) b.setAttribute('aria-current', 'page'); else b.removeAttribute('aria-current'); }
  });
}

export function layout() {
  const app = $('app');
  let mode;
  if (!isOwner()) mode = 'none';
  else if (state.navOpen) mode = 'drawer';
  else if (window.innerWidth <= 760) mode = 'none';
  else if (state.page && window.innerWidth > 1100) mode = 'full';
  else mode = 'rail';
  app.dataset.sidebar = mode;
}

// Popover menus: one open at a time.
export let openPop = null;
export function popToggle(menu) {
  if (openPop && openPop !== menu) openPop.classList.add('hidden');
  menu.classList.toggle('hidden');
  openPop = menu.classList.contains('hidden') ? null : menu;
}
export function popSet(menu) { openPop = menu; }
export function popClose() { if (openPop) { openPop.classList.add('hidden'); openPop = null; } }

// Account menu entry; pages add theirs.
export function acctAdd(id, label, iconName, run, ownerOnly) {
  acct.items = acct.items.filter(function (x) { return x.id !== id; });
  acct.items.push({ id: id, label: label, icon: iconName, run: run, ownerOnly: !!ownerOnly });
  drawAcct();
}
export function drawAcct() {
  const m = $('acctMenu');
  if (!m) return;
  const items = acct.items.filter(function (x) { return !x.ownerOnly || isOwner(); });
  replaceKids(m, h('div', { class: 'pop-head' }, h('span', { id: 'acctAvatar', class: 'avatar ' + (state.me ? avatarCls(state.me.id) : ''), text: state.me ? initials(state.me.name) : '' }),
      h('div', {}, h('div', { class: 'pop-name', text: state.me ? state.me.name : '' }), h('div', { class: 'pop-role', text: state.me ? ROLE_LABEL[state.me.role] || state.me.role : '' }))),
    items.map(function (x) {
      return h('button', { id: x.id, class: 'pop-item', type: 'button', role: 'menuitem', onclick: function () { popClose(); x.run(); } }, icon(x.icon), x.label);
    }),
    h('button', { id: 'acctLogout', class: 'pop-item bad', type: 'button', role: 'menuitem', onclick: function () { popClose(); logout(); } }, icon('logout'), 'Đăng xuất'));
}

function shellSetup() {
  const me = state.me;
  if (!me) return;
  const app = $('app');
  app.className = app.className.replace(/\brole-\w+/g, '').trim() + ' role-' + me.role;
  const name = (state.health && state.health.shop_name) || 'BrimVEX';
  $('shopName').textContent = name;
  const d = shopNow();
  const mode = isCounter() ? 'Bán tại quầy' : ROLE_LABEL[me.role] || me.role;
  $('shopSub').textContent = mode + ' · ' + WEEKDAY_SHORT[d.getUTCDay()] + ' ' + d.getUTCDate() + '/' + (d.getUTCMonth() + 1);
  $('topName').textContent = me.name;
  $('topRole').textContent = (ROLE_LABEL[me.role] || me.role) + (state.shift && state.shift.id ? ' · Ca #' + state.shift.id : '');
  const av = $('topAvatar');
  av.className = 'avatar sm ' + avatarCls(me.id);
  av.textContent = initials(me.name);
  drawAcct();
  drawSidebar();
  layout();
  registered().forEach(function (part) {
    if (part.nav && (!part.nav.ownerOnly || isOwner())) navAdd(Object.assign({ run: part.open }, part.nav));
  });
  runParts('setup');
}

// ---------- Page frame ----------

function pageGroupOf(name) {
  const id = navIdOf(name);
  const e = nav.entries.find(function (x) { return x.id === id; });
  if (e && e.group) return NAV_GROUPS[e.group];
  return isOwner() ? 'Quản lý' : 'Bán hàng';
}

// The pages opened on the way to this one, so that "back" returns where the member came from; the
// till lies below them all. Coming back to a page on the trail drops what was opened after it.
const pageTrail = [];
let pageBacking = false;

function trailPage(name) {
  if (state.page && state.page !== name && !pageBacking) pageTrail.push({ id: state.page, title: $('pageTitle').textContent });
  const at = pageTrail.findIndex(function (p) { return p.id === name; });
  if (at >= 0) pageTrail.length = at;
  const prev = pageTrail[pageTrail.length - 1];
  const back = $('pageBack');
  back.textContent = '‹ ' + (prev ? prev.title : 'Bán hàng');
  back.title = 'Quay lại ' + (prev ? prev.title : 'màn bán hàng');
}

function pageBack() {
  const prev = pageTrail.pop();
  const part = prev && partOf(prev.id);
  if (!part || !part.open) { closePage(); return; }
  pageBacking = true;
  try { part.open(); } finally { pageBacking = false; }
}

export function openPage(name, title) {
  trailPage(name);
  state.page = name;
  popClose();
  show('cols', false);
  show('mobnav', false);
  show('page', true);
  $('pageTitle').textContent = title;
  $('pageGroup').textContent = pageGroupOf(name);
  replaceKids($('pageTools'));
  replaceKids($('topActions'));
  pageDesc(PAGE_DESC[name] || '');
  unsavedBar(null);
  const body = $('pageBody');
  body.setAttribute('aria-busy', 'true');
  replaceKids(body, h('div', { class: 'skeleton-wrap', 'aria-label': 'Đang tải', role: 'status' },
    h('div', { class: 'skeleton wide' }), h('div', { class: 'skeleton' }), h('div', { class: 'skeleton' }), h('div', { class: 'skeleton short' })));
  window.scrollTo(0, 0);
  body.scrollTop = 0;
  markNav();
  layout();
}

// Marks the page body as loaded and puts the content in.
export function pageFill(children) {
  const body = $('pageBody');
  body.removeAttribute('aria-busy');
  replaceKids(body, children);
  tidyPage();
}

// Reads a page's data: the GET paths (or calls already under way) of the list, all at once. The
// answers come back only while the page is still open and no newer load of it started; a failure
// is shown (onFail, by default a toast and an empty page) and, like a stale answer, gives null.
export async function pageLoad(name, box, requests, onFail) {
  const seq = ++box.seq;
  const current = () => state.page === name && seq === box.seq;
  let res;
  try {
    res = await Promise.all(requests.map((r) => (typeof r === 'string' ? api('GET', r) : r)));
  } catch (e) {
    if (current()) (onFail || failEmpty)(e);
    return null;
  }
  return current() ? res : null;
}

function failEmpty(e) {
  fail(e);
  pageFill([]);
}

export function closePage() {
  pageTrail.length = 0;
  state.page = null;
  clearTimeout(live.pageTimer);
  show('page', false);
  show('cols', true);
  show('mobnav', true);
  replaceKids($('pageBody'));
  markNav();
  layout();
  runParts('tillShown');
}

export function pageDesc(text) {
  const el = $('pageDesc');
  el.textContent = text || '';
  el.classList.toggle('hidden', !text);
}

// Date ranges in shop dates.
export function newRange(preset) {
  const today = ymd(shopNow());
  const r = { preset: preset || 'today', from: today, to: today };
  if (r.preset === '7d') r.from = ymd(new Date(shopNow().getTime() - 6 * 86400000));
  else if (r.preset === 'month') r.from = today.slice(0, 8) + '01';
  return r;
}

export function rangePicker(range, onChange) {
  const presets = [['today', 'Hôm nay'], ['7d', '7 ngày'], ['month', 'Tháng này'], ['custom', 'Tuỳ chọn']];
  const wrap = h('div', { class: 'range' });
  function draw() {
    const from = h('input', { class: 'input', type: 'date', value: range.from, 'aria-label': 'Từ ngày' });
    const to = h('input', { class: 'input', type: 'date', value: range.to, 'aria-label': 'Đến ngày' });
    replaceKids(wrap, h('div', { class: 'chips' }, presets.map(function (p) {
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
let setupAsked = null;

export function startApp() {
  startShell();
  runParts('start');
}

function startShell() {
  if (!state.me) { showLogin(); return; }
  if (state.me.setup_open === undefined) {
    const who = state.me;
    const again = function () { if (state.me === who) startApp(); };
    api('GET', '/api/me').then(function (m) {
      if (m && m.id === who.id) Object.assign(who, m);
      if (who.setup_open === undefined) who.setup_open = false;
      again();
    }, function () { who.setup_open = false; again(); });
    return;
  }
  if (isOwner() && state.me.setup_open && typeof openSetup === 'function' && setupAsked !== state.me) {
    const me = state.me;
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

// The shop's name and addresses after a change of settings, on every device without a reload.
async function reloadHealth() {
  try {
    state.health = await api('GET', '/api/health');
  } catch (e) {
    if (e.status !== 0) fail(e);
    return;
  }
  applyHealth();
}

function applyHealth() {
  const hl = state.health || {};
  const name = hl.shop_name || 'BrimVEX';
  $('shopName').textContent = name;
  $('loginShop').textContent = name;
  document.title = name + ' · BrimVEX';
  $('loginVersion').textContent = 'BrimVEX ' + (hl.version || '');
  const urls = hl.lan_urls || [];
  const hint = $('lanHint');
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
  replaceKids($('navBtn'), icon('menu'));
  $('navBtn').addEventListener('click', function () { state.navOpen = !state.navOpen; layout(); });
  $('navScrim').addEventListener('click', function () { state.navOpen = false; layout(); });
  $('acctBtn').addEventListener('click', function (e) { e.stopPropagation(); popToggle($('acctMenu')); });
  document.addEventListener('click', function (e) {
    if (openPop && !openPop.parentElement.contains(e.target)) popClose();
  });
  window.addEventListener('resize', function () { if (state.mode === 'pos') layout(); });
  document.querySelectorAll('.fs-btn').forEach(function (b) { if (!b.firstChild) append(b, icon('fullscreen')); });
  const connect = $('loginConnect');
  if (typeof connectModal === 'function') {
    append(connect, icon('phone'), 'Kết nối điện thoại');
    connect.addEventListener('click', function () { connectModal(); });
  } else {
    show(connect, false);
  }
  $('pageBack').addEventListener('click', pageBack);
  navAdd({ id: 'navPos', label: 'Bán hàng', icon: 'till', rank: 0, run: function () { closePage(); } });
  if (typeof quickDiagModal === 'function') acctAdd('acctQuickDiag', 'Kiểm tra nhanh', 'pulse', function () { quickDiagModal(); }, true);
}

export async function boot() {
  runParts('ready');
  wireModalKeys();
  wirePadKeys();
  wireShell();
  window.addEventListener('offline', function () { setConn(false); });
  window.addEventListener('online', function () { connCheck(); });
  bootStart();
}

// Health, then setup, the signed-in member or else a kitchen or bar kiosk. A page opened while the
// server is away (a reload served from the offline cache) shows the sign-in screen and starts over
// once the server answers, since its session may well still be valid.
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
    // Nobody is signed in on a kitchen or bar tablet: its kiosk cookie says which screen it shows.
    const screen = e.status === 401 && typeof kioskScreen === 'function' ? await kioskScreen() : '';
    if (screen) openKiosk(screen);
    else showLogin();
    return;
  }
  startApp();
}

