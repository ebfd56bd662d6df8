// The kitchen and bar screen: the sent lines of a station per bill ("phiếu") or per batch of equal
// dishes, tapped done with an undo offer, re-read after every live event and every action.

import { state } from './state.js';
import { register } from './registry.js';
import { $, api, append, askOwnerPIN, closeModal, fail, h, hideBlocks, icon, live, ono, openModal, replaceKids, setLabel, show, showLogin, startApp, startLive, toast } from './app.js';
import { stopPolling } from './till.js';

const KDS_TITLES = { bar: 'BAR', kitchen: 'BẾP', all: 'BAR + BẾP' };
const KDS_STATIONS = { bar: ['bar'], kitchen: ['kitchen'], all: ['bar', 'kitchen'] };

// kiosk: the screen the server gave this device when the owner set it up; nobody is signed in on it.
export const kds = {
  kiosk: '', station: '', batch: false, data: null, offset: 0, loading: false, again: false, first: true,
  seenBills: {}, newSince: {}, lineIds: null, steps: {}, lastUndo: [], undoTimer: null,
  tick: null, guard: null, contact: 0, lastAlarm: 0, lost: false, eventTimer: null, wake: null,
};

export function kdsStoredStation() {
  try { return localStorage.getItem('brimvex.station') || ''; } catch (e) { return ''; }
}
function kdsStore(key, value) {
  try { if (value === null) localStorage.removeItem(key); else localStorage.setItem(key, value); } catch (e) { /* private mode: the choice lasts this visit */ }
}

// The owner picks what this screen shows: the server makes the device a kiosk and ends her session
// on it, so leaving the screen later needs her PIN.
export function kdsChooser() {
  const pick = async function (st) {
    let r;
    try {
      r = await api('POST', '/api/kiosk/station', { screen: st });
    } catch (e) {
      fail(e);
      return;
    }
    closeModal();
    state.me = null;
    openKiosk(r.screen);
  };
  const box = h('div', { class: 'kds-choose' },
    h('h2', { text: 'Dùng máy này làm Bếp / Bar' }),
    h('button', { class: 'btn', type: 'button', 'data-station': 'bar', onclick: function () { pick('bar'); } }, h('b', { text: 'BAR' }), h('span', { text: 'Đồ uống' })),
    h('button', { class: 'btn', type: 'button', 'data-station': 'kitchen', onclick: function () { pick('kitchen'); } }, h('b', { text: 'BẾP' }), h('span', { text: 'Đồ ăn' })),
    h('button', { class: 'btn', type: 'button', 'data-station': 'all', onclick: function () { pick('all'); } }, h('b', { text: 'TẤT CẢ' }), h('span', { text: 'Bar + bếp chung một màn hình' })));
  openModal(box);
}

// A kiosk device opens its screen at page load; any other answers 404 and signs in as usual.
export async function kioskScreen() {
  try {
    return (await api('GET', '/api/kiosk/station')).screen || '';
  } catch (e) {
    if (e.status !== 404 && e.status !== 0) fail(e);
    return '';
  }
}

export function openKiosk(screen) {
  if (typeof stopPolling === 'function') stopPolling();
  hideBlocks();
  kds.kiosk = screen;
  state.mode = 'kds';
  show('kds', true);
  enterKDS();
  startLive();
}

register({ id: 'kds', nav: { id: 'navKds', label: 'Bếp / Bar', icon: 'cup', group: 'ops', rank: 30, run: kdsChooser } });

export function enterKDS() {
  kds.station = kds.kiosk || (KDS_STATIONS[kdsStoredStation()] ? kdsStoredStation() : 'kitchen');
  kds.batch = (function () { try { return localStorage.getItem('brimvex.kdsBatch') === '1'; } catch (e) { return false; } })();
  kds.first = true;
  kds.lineIds = null;
  kds.data = null;
  kds.seenBills = {};
  kds.newSince = {};
  kds.contact = Date.now();
  document.title = KDS_TITLES[kds.station] + ' · BrimVEX';
  drawKDS();
  loadKDS();
  clearInterval(kds.tick);
  kds.tick = setInterval(kdsTick, 1000);
  clearInterval(kds.guard);
  kds.guard = setInterval(kdsGuard, 3000);
  kdsWake();
  document.addEventListener('visibilitychange', kdsVisible);
}

export function leaveKDS() {
  clearInterval(kds.tick);
  clearInterval(kds.guard);
  clearTimeout(kds.undoTimer);
  clearTimeout(kds.eventTimer);
  document.removeEventListener('visibilitychange', kdsVisible);
  if (kds.wake) { kds.wake.release().catch(function () {}); kds.wake = null; }
  replaceKids($('kds'));
}

function exitKDS() {
  if (kds.kiosk) { exitKiosk(); return; }
  kdsStore('brimvex.station', null);
  leaveKDS();
  document.title = 'BrimVEX';
  startApp();
}

async function exitKiosk() {
  const ok = await askOwnerPIN('Thoát màn hình ' + KDS_TITLES[kds.kiosk], 'Cần PIN chủ quán để rời màn hình này.', function (pin) {
    return api('POST', '/api/kiosk/exit', { pin: pin });
  });
  if (!ok) return;
  kds.kiosk = '';
  document.title = 'BrimVEX';
  showLogin();
}

function kdsVisible() {
  if (document.visibilityState !== 'visible') return;
  kdsWake();
  loadKDS();
}

function kdsWake() {
  if (!navigator.wakeLock || document.visibilityState !== 'visible') return;
  navigator.wakeLock.request('screen').then(function (l) { kds.wake = l; }).catch(function () { /* not allowed here: the screen may dim */ });
}

export function kdsEvent() {
  kdsContact();
  clearTimeout(kds.eventTimer);
  kds.eventTimer = setTimeout(loadKDS, 120);
}

function kdsContact() {
  kds.contact = Date.now();
  if (kds.lost) { kds.lost = false; drawLost(); loadKDS(); }
}

// ---------- loading ----------

export async function loadKDS() {
  if (state.mode !== 'kds') return;
  if (kds.loading) { kds.again = true; return; }
  kds.loading = true;
  try {
    const stations = KDS_STATIONS[kds.station];
    const answers = await Promise.all(stations.map(function (st) { return api('GET', '/api/stations/' + st + '/queue'); }));
    kdsMerge(stations, answers);
  } catch (e) {
    // The connection guard shows a lost server; the last queue stays on screen.
  } finally {
    kds.loading = false;
    if (kds.again) { kds.again = false; loadKDS(); }
  }
}

function kdsMerge(stations, answers) {
  let tickets = [], batches = [], done = 0, prepSum = 0, allDay = [];
  answers.forEach(function (a, i) {
    (a.tickets || []).forEach(function (t) { t.station = stations[i]; tickets.push(t); });
    (a.batches || []).forEach(function (b) { batches.push(b); });
    const d = a.today || {};
    done += d.done_today || 0;
    prepSum += (d.avg_prep_sec || 0) * (d.done_today || 0);
    allDay = allDay.concat(d.all_day || []);
  });
  if (kds.first && answers[0] && answers[0].now) kds.offset = Date.parse(answers[0].now) - Date.now();
  const bySent = function (a, b) { return Date.parse(a.sent_at) - Date.parse(b.sent_at); };
  tickets.sort(bySent);
  batches.sort(bySent);
  allDay.sort(function (a, b) { return b.qty - a.qty; });
  const ids = {};
  let fresh = false;
  tickets.forEach(function (t) {
    t.items.forEach(function (it) { ids[it.id] = true; if (kds.lineIds && !kds.lineIds[it.id]) fresh = true; });
    const key = t.station + ':' + t.order_id;
    if (!kds.seenBills[key]) { kds.seenBills[key] = true; if (!kds.first) kds.newSince[key] = Date.now(); }
  });
  kds.lineIds = ids;
  kds.first = false;
  kds.data = { tickets: tickets, batches: batches, today: { done_today: done, avg_prep_sec: done ? Math.round(prepSum / done) : 0, all_day: allDay } };
  drawKDS();
  if (fresh) kdsChime();
}

// ---------- drawing ----------

function kdsNow() { return Date.now() + kds.offset; }
function kdsWait(sentAt) { return Math.max(0, Math.floor((kdsNow() - Date.parse(sentAt)) / 1000)); }
function kdsClock(sec) {
  const p = function (n) { return String(n).padStart(2, '0'); };
  if (sec >= 3600) return Math.floor(sec / 3600) + ':' + p(Math.floor(sec / 60) % 60) + ':' + p(sec % 60);
  return p(Math.floor(sec / 60)) + ':' + p(sec % 60);
}
function kdsShopTime(ms) {
  const d = new Date(ms + 7 * 3600 * 1000);
  return String(d.getUTCHours()).padStart(2, '0') + ':' + String(d.getUTCMinutes()).padStart(2, '0');
}
function kdsLevel(sec) { return sec >= 15 * 60 ? 'late' : sec >= 8 * 60 ? 'warn' : 'ok'; }

function drawKDS() {
  const root = $('kds');
  const d = kds.data;
  let waiting = 0, units = 0, late = 0;
  if (d) d.tickets.forEach(function (t) {
    waiting++;
    t.items.forEach(function (it) { units += it.qty; });
    if (kdsWait(t.sent_at) >= 15 * 60) late++;
  });
  const avg = d && d.today.done_today ? Math.floor(d.today.avg_prep_sec / 60) + '′' + String(d.today.avg_prep_sec % 60).padStart(2, '0') + '″' : '—';
  // A kiosk shows the one screen it was set up as; only the owner picks another.
  const sw = kds.kiosk ? null : h('div', { class: 'kds-switch' }, ['bar', 'kitchen', 'all'].map(function (st) {
    return h('button', { type: 'button', class: st === kds.station ? 'on' : null, 'data-station': st,
      text: { bar: 'Bar', kitchen: 'Bếp', all: 'Tất cả' }[st],
      onclick: function () { kdsStore('brimvex.station', st); leaveKDS(); enterKDS(); } });
  }));
  const head = h('header', { class: 'kds-head' },
    h('h1', { id: 'kdsTitle', text: KDS_TITLES[kds.station] }), sw,
    h('span', { class: 'kds-fig' }, 'Đang chờ ', h('b', { id: 'kdsWaiting', text: waiting + ' phiếu · ' + units + ' món' })),
    h('span', { class: 'kds-fig' }, 'TB ra món hôm nay ', h('b', { text: avg })),
    h('span', { class: 'kds-fig' + (late ? ' late' : '') }, 'Trễ ', h('b', { text: String(late) })),
    h('span', { class: 'kds-live' + (live.es && live.es.readyState === 1 ? ' on' : ''), title: 'Kết nối trực tiếp' }),
    h('span', { id: 'kdsClock', class: 'kds-clock', text: kdsShopTime(kdsNow()) }),
    h('button', { id: 'kdsBatch', type: 'button', class: kds.batch ? 'on' : null, text: 'Gộp món', onclick: function () {
      kds.batch = !kds.batch; kdsStore('brimvex.kdsBatch', kds.batch ? '1' : '0'); drawKDS();
    } }),
    h('button', { id: 'kdsRecent', type: 'button', text: 'Vừa xong', onclick: function () {
      if (kds.lastUndo.length) kdsOfferUndo(kds.lastUndo); else toast('Chưa có món nào vừa xong');
    } }),
    h('button', { type: 'button', title: 'Toàn màn hình', onclick: function () {
      if (document.fullscreenElement) document.exitFullscreen(); else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen().catch(function () {});
    } }, icon('fullscreen')),
    kds.kiosk ? null : h('button', { type: 'button', text: 'Chọn lại', onclick: kdsChooser }),
    h('button', { id: 'kdsExit', type: 'button', text: 'Thoát', onclick: exitKDS }));
  const grid = h('main', { id: 'kdsGrid', class: 'kds-grid' });
  const body = d ? (kds.batch ? d.batches.map(batchCard) : d.tickets.map(ticketCard)) : [];
  if (d && !body.length) {
    append(grid, h('div', { class: 'kds-empty' }, h('b', { text: 'Chưa có món nào cần làm' }), h('span', { text: 'Món mới sẽ hiện ở đây kèm tiếng chuông.' })));
  } else {
    kdsPack(grid, body);
  }
  const foot = h('footer', { class: 'kds-foot' }, h('b', { text: 'Cả ngày' }),
    d && d.today.all_day.length ? d.today.all_day.map(function (n) { return h('span', { class: 'kds-allday', text: n.name + ' ' + n.qty }); })
      : h('span', { text: 'Chưa có món nào hôm nay' }),
    d && d.today.done_today > 0 ? h('span', { class: 'kds-done-today', text: 'Đã xong ' + d.today.done_today + ' món' }) : null);
  // The undo offer and the lost-connection overlay outlive the redraws of each load.
  const undo = $('kdsUndo') || h('div', { id: 'kdsUndo', class: 'kds-undo hidden' });
  const lost = $('kdsLost') || h('div', { id: 'kdsLost', class: 'kds-lost hidden' }, h('b', { text: 'MẤT KẾT NỐI' }), h('span', { id: 'kdsLostFor' }));
  replaceKids(root, head, grid, foot, undo, lost);
  drawLost();
}

// Cards go to the emptiest of as many 290 px columns as fit (1 to 6).
function kdsPack(grid, cards) {
  const n = Math.max(1, Math.min(6, Math.floor((window.innerWidth || 1200) / 290)));
  const cols = [], fill = [];
  for (let i = 0; i < n; i++) { cols.push(h('div', { class: 'kds-col' })); fill.push(0); }
  cards.forEach(function (c) {
    const at = fill.indexOf(Math.min.apply(null, fill));
    append(cols[at], c);
    fill[at] += c.kdsFill || 3;
  });
  append(grid, cols);
}

function lineText(it) {
  return h('span', { class: 'kds-line-text' },
    h('b', { class: 'kds-qty', text: it.weight || String(it.qty) }), ' ', h('span', { class: 'kds-name', text: it.name }),
    it.buffet ? h('span', { class: 'kds-buffet', text: 'Buffet' }) : null,
    it.options && it.options.length ? h('small', { class: 'kds-opts', text: it.options.map(function (o) { return o.name; }).join(' · ') }) : null,
    it.note ? h('small', { class: 'kds-note', text: '“' + it.note + '”' }) : null);
}

function ticketTitle(t) {
  if (t.kind === 'takeaway' && !t.tab && t.daily_no) return t.table_name === 'Mang về' ? 'Mang về #' + t.daily_no : t.table_name;
  return t.table_name;
}

function timerEl(sentAt, key) {
  const sec = kdsWait(sentAt);
  const fresh = key && kds.newSince[key] && Date.now() - kds.newSince[key] < 60000;
  return h('span', { class: 'kds-timer', 'data-sent': sentAt, 'data-key': key || null, text: fresh ? 'MỚI' : kdsClock(sec) });
}

function ticketCard(t) {
  const key = t.station + ':' + t.order_id;
  const sec = kdsWait(t.sent_at);
  const sub = [];
  if (kds.station === 'all') sub.push(t.station === 'bar' ? 'BAR' : 'BẾP');
  if (t.kind === 'takeaway' && !t.tab) sub.push(t.table_name === 'Mang về' ? 'Mang về' : 'App');
  sub.push('#' + (t.daily_no ? ono(t.daily_no) : t.code.slice(-4)));
  sub.push(kdsShopTime(Date.parse(t.sent_at)));
  const done = (t.done || []).map(function (it) {
    return h('div', { class: 'kds-line done' }, icon('check'), lineText(it));
  });
  const items = t.items.map(function (it) {
    const b = h('button', { type: 'button', class: 'kds-line', 'data-line': it.id }, lineText(it));
    b.onclick = function () { kdsItemDone(b, it); };
    return b;
  });
  const card = h('section', { class: 'kds-card ' + kdsLevel(sec), 'data-order': t.order_id, 'data-station': t.station },
    h('div', { class: 'kds-card-head' }, h('b', { class: 'kds-card-title', text: ticketTitle(t) }), timerEl(t.sent_at, key),
      sec >= 15 * 60 ? h('span', { class: 'kds-late', text: '🔥 Trễ' }) : null),
    h('div', { class: 'kds-card-sub', text: sub.join(' · ') }),
    done, items,
    h('button', { type: 'button', class: 'kds-all-done', text: 'Xong cả phiếu', onclick: function () { kdsStationDone(card, t); } }));
  card.kdsFill = 3 + t.items.length + done.length;
  return card;
}

function batchCard(b) {
  let n = kds.steps[b.key] || b.lines.length;
  if (n > b.lines.length) n = b.lines.length;
  const sec = kdsWait(b.sent_at);
  let chosenQty = 0;
  b.lines.forEach(function (l, i) { if (i < n) chosenQty += l.qty; });
  const chips = b.lines.map(function (l, i) {
    return h('span', { class: 'kds-chip' + (i < n ? ' on' : ''), title: 'Gửi lúc ' + kdsShopTime(Date.parse(l.sent_at)), text: l.table + ' ×' + l.qty });
  });
  const step = function (by) { kds.steps[b.key] = Math.max(1, Math.min(b.lines.length, n + by)); drawKDS(); };
  const card = h('section', { class: 'kds-card kds-batch ' + kdsLevel(sec), 'data-key': b.key },
    h('div', { class: 'kds-card-head' }, h('b', { class: 'kds-card-title' }, h('span', { class: 'kds-qty', text: b.weight || String(b.qty) }), ' ', b.name), timerEl(b.sent_at)),
    h('div', { class: 'kds-card-sub', text: b.tickets + ' phiếu · cũ nhất ' + kdsShopTime(Date.parse(b.sent_at)) + (kds.station === 'all' ? ' · ' + (b.station === 'bar' ? 'BAR' : 'BẾP') : '') }),
    b.buffet ? h('span', { class: 'kds-buffet', text: 'Buffet' }) : null,
    b.options.length ? h('small', { class: 'kds-opts', text: b.options.map(function (o) { return o.name; }).join(' · ') }) : null,
    b.note ? h('small', { class: 'kds-note', text: '“' + b.note + '”' }) : null,
    h('div', { class: 'kds-chips' }, chips),
    h('div', { class: 'kds-step' },
      h('button', { type: 'button', text: '−', onclick: function () { step(-1); } }),
      h('span', { text: String(n) }),
      h('button', { type: 'button', text: '+', onclick: function () { step(1); } })),
    h('button', { type: 'button', class: 'kds-all-done', text: (n === b.lines.length ? 'Xong cả ' : 'Xong ') + chosenQty, onclick: function () { kdsBatchDone(card, b, n); } }));
  card.kdsFill = 4 + Math.ceil(b.lines.length / 3) + (b.note ? 1 : 0) + (b.options.length ? 1 : 0);
  return card;
}

function kdsTick() {
  const c = $('kdsClock');
  if (c) c.textContent = kdsShopTime(kdsNow());
  document.querySelectorAll('#kdsGrid .kds-timer').forEach(function (el) {
    const key = el.getAttribute('data-key');
    const fresh = key && kds.newSince[key] && Date.now() - kds.newSince[key] < 60000;
    el.textContent = fresh ? 'MỚI' : kdsClock(kdsWait(el.getAttribute('data-sent')));
  });
  drawLost();
}

// ---------- actions ----------

function kdsFailed(e) { fail(e, 'Không thực hiện được'); }

async function kdsItemDone(btn, it) {
  btn.classList.add('pending');
  btn.disabled = true;
  try {
    await api('POST', '/api/order-items/' + it.id + '/done');
    kdsOfferUndo([it.id]);
  } catch (e) {
    btn.classList.remove('pending');
    btn.disabled = false;
    kdsFailed(e);
  }
  loadKDS();
}

async function kdsStationDone(card, t) {
  card.classList.add('hidden');
  try {
    const r = await api('POST', '/api/orders/' + t.order_id + '/stations/' + t.station + '/done');
    if (r.ids && r.ids.length) kdsOfferUndo(r.ids);
  } catch (e) {
    card.classList.remove('hidden');
    kdsFailed(e);
  }
  loadKDS();
}

async function kdsBatchDone(card, b, n) {
  card.classList.add('pending');
  try {
    const r = await api('POST', '/api/stations/' + b.station + '/batch-done', { key: b.key, n: n });
    delete kds.steps[b.key];
    if (r.ids && r.ids.length) kdsOfferUndo(r.ids);
  } catch (e) {
    card.classList.remove('pending');
    kdsFailed(e);
  }
  loadKDS();
}

function kdsOfferUndo(ids) {
  kds.lastUndo = ids.slice();
  const bar = $('kdsUndo');
  if (!bar) return;
  replaceKids(bar, h('span', { text: 'Đã xong ' + ids.length + ' món' }),
    h('button', { id: 'kdsUndoBtn', type: 'button', text: 'Hoàn tác', onclick: async function () {
      bar.classList.add('hidden');
      try {
        await api('POST', '/api/order-items/undo-done', { ids: ids });
        kds.lastUndo = [];
        toast('Đã đưa món trở lại');
      } catch (e) { kdsFailed(e); }
      loadKDS();
    } }));
  bar.classList.remove('hidden');
  clearTimeout(kds.undoTimer);
  kds.undoTimer = setTimeout(function () { bar.classList.add('hidden'); }, 10000);
}

// ---------- sound and the connection guard ----------

function kdsTone(freqs, gap) {
  const Ctx = window.AudioContext || window.webkitAudioContext;
  if (!Ctx) return;
  try {
    const ctx = kds.audio || (kds.audio = new Ctx());
    freqs.forEach(function (f, i) {
      const o = ctx.createOscillator(), g = ctx.createGain();
      const at = ctx.currentTime + i * gap;
      o.frequency.value = f;
      g.gain.setValueAtTime(0.25, at);
      g.gain.exponentialRampToValueAtTime(0.001, at + gap * 0.9);
      o.connect(g); g.connect(ctx.destination);
      o.start(at); o.stop(at + gap);
    });
  } catch (e) { /* no sound on this device; the flash still shows */ }
}

function kdsChime() {
  kdsTone([880, 1320], 0.18);
  const g = $('kdsGrid');
  if (!g) return;
  g.classList.add('flash');
  setTimeout(function () { g.classList.remove('flash'); }, 1500);
}

async function kdsGuard() {
  if (state.mode !== 'kds') return;
  const ctl = new AbortController();
  const timer = setTimeout(function () { ctl.abort(); }, 4000);
  try {
    const r = await fetch('/api/health', { signal: ctl.signal, cache: 'no-store' });
    if (r.ok && live.es && live.es.readyState === 1) kdsContact();
  } catch (e) { /* counted as no contact */ }
  clearTimeout(timer);
  if (!live.es || live.es.readyState === 2) startLive(true);
  if (!kds.lost && Date.now() - kds.contact > 15000) { kds.lost = true; drawLost(); }
}

function drawLost() {
  const el = $('kdsLost');
  if (!el) return;
  el.classList.toggle('hidden', !kds.lost);
  if (!kds.lost) return;
  setLabel('kdsLostFor', 'Mất kết nối ' + Math.floor((Date.now() - kds.contact) / 1000) + ' giây');
  if (Date.now() - kds.lastAlarm >= 8000) { kds.lastAlarm = Date.now(); kdsTone([440, 330, 440], 0.25); }
}
