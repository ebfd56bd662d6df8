// The till: the floor plan and the takeaway cards, the menu, and what keeps them current (the
// 20-second poll and the live events). The bill and its actions are in till_bill.js, payment in
// till_pay.js, moving bills in till_transfer.js, combos and promotions in till_promos.js, the
// device's queue of unsent dishes in till_offline.js. Every rule lives on the server: the till
// redraws from its answers.

import { state } from './state.js';
import { register } from './registry.js';
import * as OfflineQ from './offline_queue.js';
import { $, api, canPay, closePage, confirmBox, fail, h, hhmm, isCounter, isPhone, lastMenuVersion, modalOpen, money, pad2, replaceKids, shopDate, toast } from './app.js';
import { drawBill, prebillCur, sendCur, tapItem } from './till_bill.js';
import { COMBO_TAB, comboTabShown, comboTiles, loadLivePromos, promoStrip } from './till_promos.js';
import { payCur } from './till_pay.js';
import { tabPlace, tillOpenTabCard, tillTabZone, tillTileTab } from './till_bar.js';
import { drawOfflineBar, offlineOpenTable, tillTileBadge } from './till_offline.js';

export const till = { poll: null, refreshing: false, again: false, menuAt: 0, area: '', cat: null, search: '', channels: [], live: { combos: [], running: [] }, catPicked: false };

export const LINE_STATE = { new: 'mới', sent: 'đã gửi', done: 'xong', cancelled: 'huỷ' };

export function tableById(id) { return state.tables.find(function (t) { return t.id === id; }) || null; }
export function openById(id) { return state.open.find(function (o) { return o.id === id; }) || null; }

// "Bàn 3", or a takeaway bill by its number of the day.
export function placeOf(bill) {
  if (bill && bill.tab && typeof tabPlace === 'function') return tabPlace(bill);
  if (bill && bill.table_id) {
    const t = tableById(bill.table_id);
    if (t) return t.name;
    if (bill.table_name) return bill.table_name;
  }
  if (bill && bill.channel_name) return bill.channel_name + (bill.daily_no ? ' #' + bill.daily_no : '');
  return 'Mang về' + (bill && bill.daily_no ? ' #' + bill.daily_no : '');
}

// Minutes with ′ under an hour, else h:mm.
export function sinceText(iso) {
  const t = new Date(iso).getTime();
  if (!t) return '';
  const m = Math.max(0, Math.floor((Date.now() - t) / 60000));
  return m < 60 ? m + '′' : Math.floor(m / 60) + ':' + pad2(m % 60);
}

// ---------- Refreshing ----------

export function stopPolling() { clearInterval(till.poll); till.poll = null; }

function startPolling() {
  stopPolling();
  till.poll = setInterval(function () { if (!document.hidden && state.me && state.mode === 'pos') refresh(); }, 20000);
}

export async function loadMenu() {
  // Combos and the running strip follow when their answer comes; the dishes never wait for it.
  loadLivePromos().then(drawMenu);
  try {
    state.menu = (await api('GET', '/api/menu')) || [];
    till.menuAt = Date.now();
    state.menuStale = false;
    OfflineQ.saveMenu(localStorage, lastMenuVersion, state.menu, Date.now());
  } catch (e) {
    if (e.status !== 0) { fail(e); return; }
    const cached = OfflineQ.loadMenu(localStorage);
    if (cached && !state.menu) state.menu = cached.menu;
  }
  drawMenu();
}

async function loadChannels() {
  try { till.channels = ((await api('GET', '/api/channels')) || []).filter(function (c) { return c.active !== false; }); } catch (e) { till.channels = []; }
}

// Floor and open bills together, then the current bill again.
export async function refresh() {
  if (!state.me || state.mode !== 'pos') return;
  if (till.refreshing) { till.again = true; return; }
  till.refreshing = true;
  try {
    const r = await Promise.all([api('GET', '/api/tables'), api('GET', '/api/orders/open')]);
    state.tables = r[0] || [];
    state.open = r[1] || [];
    await reloadCur();
  } catch (e) {
    if (e.status !== 0) fail(e);
  } finally {
    till.refreshing = false;
  }
  if (state.me && (state.menuStale || Date.now() - till.menuAt > 30000)) loadMenu();
  drawTill();
  if (till.again) { till.again = false; refresh(); }
}

async function reloadCur() {
  const cur = state.cur;
  if (!cur) return;
  if (cur.draft) {
    // Someone else opened this table meanwhile: follow its bill.
    const t = cur.tableId ? tableById(cur.tableId) : null;
    if (t && t.order_id) await selectBill(t.order_id, true);
    return;
  }
  let b;
  try {
    b = await api('GET', '/api/orders/' + cur.id);
  } catch (e) {
    if (e.status === 404 && state.cur === cur) dropCur();
    else if (e.status !== 404) throw e;
    return;
  }
  if (state.cur !== cur) return;
  if (b.status !== 'open') {
    toast(b.merged_into ? 'Hoá đơn đã được gộp sang bàn khác' : b.status === 'paid' ? 'Hoá đơn đã được thanh toán' : 'Hoá đơn đã đóng', 'warn');
    dropCur();
    return;
  }
  cur.bill = b;
  cur.label = placeOf(b);
}

function dropCur() {
  state.cur = null;
  if (isCounter()) newTakeaway(true);
  if (isPhone() && state.view === 'bill') state.view = 'floor';
}

export async function selectBill(id, quiet) {
  const b = await api('GET', '/api/orders/' + id);
  state.cur = { id: b.id, bill: b, label: placeOf(b), tableId: b.table_id || 0 };
  if (!quiet) drawTill();
  return b;
}

export function newTakeaway(quiet) {
  state.cur = { draft: true, tableId: 0, label: isCounter() ? 'Đơn mới' : 'Mang về', createKey: OfflineQ.uuid() };
  if (!quiet) { setView('menu'); drawTill(); }
}

function newChannelDraft(ch) {
  state.cur = { draft: true, tableId: 0, label: ch.name, createKey: OfflineQ.uuid(), channelId: ch.id, channel: true };
  setView('menu');
  drawTill();
}

async function pickTable(t) {
  if (t.order_id) {
    try { await selectBill(t.order_id, true); } catch (e) {
      if (e.status === 0 && typeof offlineOpenTable === 'function') offlineOpenTable(t); else { fail(e); return; }
    }
    setView(isPhone() ? 'bill' : 'menu');
  } else {
    state.cur = { draft: true, tableId: t.id, label: t.name, createKey: OfflineQ.uuid() };
    setView('menu');
  }
  drawTill();
}

// ---------- Views ----------

// On a phone one column shows at a time; from 761 px all three stand side by side.
export function setView(v) {
  state.view = v;
  $('cols').dataset.view = v;
  drawMobnav();
}

export function drawTill() {
  if (!state.me || state.mode !== 'pos') return;
  drawFloor();
  drawMenu();
  drawBill();
  drawMobnav();
  if (typeof drawOfflineBar === 'function') drawOfflineBar();
}

function drawMobnav() {
  const n = state.cur && state.cur.bill ? state.cur.bill.items.filter(function (i) { return i.status !== 'cancelled'; }).length : 0;
  const tabs = [['floor', 'Sơ đồ bàn'], ['menu', 'Thực đơn'], ['bill', n ? 'Hoá đơn (' + n + ')' : 'Hoá đơn']];
  $('cols').dataset.view = state.view;
  replaceKids($('mobnav'), tabs.map(function (t) {
    return h('button', { class: 'mob-tab' + (state.view === t[0] ? ' on' : ''), type: 'button', 'data-view': t[0], text: t[1],
      onclick: function () { setView(t[0]); } });
  }));
}

// ---------- Floor ----------

function tileLines(t) {
  const lines = [];
  if (t.order_id) {
    if (t.item_count) lines.push(h('span', { class: 'tt-count', text: t.item_count + ' món' }));
    if (t.opened_at) lines.push(h('span', { class: 'tt-time', text: sinceText(t.opened_at) }));
    lines.push(h('span', { class: 'tt-total num', text: money(t.total) }));
    if (t.prebill_at) lines.push(h('span', { class: 'tt-badge pre', text: '🖨 Đã in tạm tính' }));
    if (t.new_items > 0) lines.push(h('span', { class: 'tt-badge new', text: t.new_items + ' mới' }));
  } else if (t.reserved) {
    const at = hhmm(shopDate(t.reserved.at));
    lines.push(h('span', { class: 'tt-resv', text: (t.reserved.late ? 'Trễ · ' : 'Đặt ') + at + ' · ' + (t.reserved.name || '') }));
  } else {
    lines.push(h('span', { class: 'tt-seats', text: t.seats + ' chỗ' }), h('span', { class: 'tt-free', text: 'Trống' }));
  }
  if (typeof tillTileTab === 'function') lines.push(tillTileTab(t));
  if (typeof tillTileBadge === 'function') lines.push(tillTileBadge(t));
  return lines;
}

function tileState(t) { return t.order_id ? (t.prebill_at ? 'pre' : 'busy') : t.reserved ? 'resv' : 'free'; }

async function tapTable(t) {
  if (!t.order_id && t.reserved) {
    const ok = await confirmBox(t.name + ' đã có khách đặt', (t.reserved.name || 'Khách đặt') + ' · ' + hhmm(shopDate(t.reserved.at)), 'Vẫn xếp khách vãng lai');
    if (!ok) return;
  }
  pickTable(t);
}

function drawFloor() {
  const col = $('colFloor');
  const areas = [];
  state.tables.forEach(function (t) { if (areas.indexOf(t.area) < 0) areas.push(t.area); });
  if (areas.indexOf(till.area) < 0) till.area = '';
  const counts = { busy: 0, pre: 0, resv: 0, free: 0 };
  state.tables.forEach(function (t) { counts[tileState(t)]++; });
  const curTable = state.cur ? state.cur.tableId || (state.cur.bill && state.cur.bill.table_id) : 0;
  const groups = areas.filter(function (a) { return !till.area || a === till.area; }).map(function (a) {
    return h('section', { class: 'floor-area' },
      h('h3', { class: 'floor-area-name', text: a || 'Bàn' }),
      h('div', { class: 'floor-grid' }, state.tables.filter(function (t) { return t.area === a; }).map(function (t) {
        return h('button', {
          class: 'ttile st-' + tileState(t) + (t.id === curTable ? ' on' : ''), type: 'button', 'data-table': t.id,
          onclick: function () { tapTable(t); },
        }, h('span', { class: 'tt-name', text: t.name }), tileLines(t));
      })));
  });
  replaceKids(col, h('div', { class: 'floor-head' },
      h('h2', { class: 'col-title', text: 'Sơ đồ bàn' }),
      h('div', { class: 'legend' },
        [['busy', 'Có khách'], ['pre', 'Đã in tạm tính'], ['resv', 'Đặt trước'], ['free', 'Trống']].map(function (l) {
          return h('span', { class: 'lg lg-' + l[0], text: l[1] + ' ' + counts[l[0]] });
        }))),
    resvBanner(),
    areas.length >= 2 ? h('div', { class: 'chips floor-areas' }, [''].concat(areas).map(function (a) {
      return h('button', { class: 'chip' + (till.area === a ? ' on' : ''), type: 'button', text: a || 'Tất cả',
        onclick: function () { till.area = a; drawFloor(); } });
    })) : null,
    state.tables.length ? groups : h('p', { class: 'muted', text: 'Chưa có bàn nào — chủ quán thêm bàn ở trang Thực đơn & bàn.' }),
    typeof tillTabZone === 'function' ? tillTabZone() : null,
    takeawaySection());
}

function resvBanner() {
  const soon = state.tables.filter(function (t) {
    return !t.order_id && t.reserved && (t.reserved.late || new Date(t.reserved.at).getTime() - Date.now() <= 15 * 60000);
  });
  if (!soon.length) return null;
  return h('div', { class: 'resv-banner' }, soon.map(function (t) {
    return h('span', { text: (t.reserved.late ? 'Trễ · ' : '') + t.name + ' ' + hhmm(shopDate(t.reserved.at)) + ' · ' + (t.reserved.name || '') });
  }));
}

function takeawaySection() {
  const bills = state.open.filter(function (o) { return !o.table_id && !o.tab; });
  const curId = state.cur && state.cur.id;
  return h('section', { class: 'floor-area takeaway' },
    h('h3', { class: 'floor-area-name', text: isCounter() ? 'Đơn tại quầy' : 'Mang về' }),
    h('div', { class: 'floor-grid' },
      bills.map(function (o) {
        const badge = o.prebill_at ? 'Đã in tạm tính' : o.new_items > 0 ? 'Chưa gửi' : 'Đã gửi';
        return h('button', { class: 'ttile st-busy' + (o.id === curId ? ' on' : ''), type: 'button', 'data-order': o.id,
          onclick: function () { selectBill(o.id, true).then(function () { setView(isPhone() ? 'bill' : 'menu'); drawTill(); }, fail); } },
        h('span', { class: 'tt-name', text: o.daily_no ? '#' + o.daily_no : o.code.slice(-4) }),
        o.channel ? h('span', { class: 'tt-badge ch', text: o.channel }) : null,
        h('span', { class: 'tt-total num', text: money(o.total) }),
        h('span', { class: 'tt-badge', text: badge }));
      }),
      h('button', { id: 'tillNewTakeaway', class: 'ttile st-new', type: 'button', title: 'F4', onclick: function () { newTakeaway(); } },
        h('span', { class: 'tt-name', text: 'Đơn mang về mới' }), h('span', { class: 'tt-seats', text: 'F4' })),
      typeof tillOpenTabCard === 'function' ? tillOpenTabCard() : null,
      till.channels.map(function (c) {
        return h('button', { class: 'ttile st-new', type: 'button', 'data-channel': c.id, onclick: function () { newChannelDraft(c); } },
          h('span', { class: 'tt-name', text: c.name }), h('span', { class: 'tt-seats', text: 'Đơn mới' }));
      })));
}

// ---------- Menu ----------

function plainText(s) { return String(s || '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').replace(/đ/g, 'd').replace(/Đ/g, 'D').toLowerCase(); }

function drawMenu() {
  const col = $('colMenu');
  const cats = (state.menu || []).slice();
  if (comboTabShown()) cats.push({ id: COMBO_TAB, name: 'Combo' });
  // Until a tab is tapped the first one shows; the combos can come before the dishes, and must not
  // keep their tab once the dishes are there.
  if (!till.catPicked || !cats.some(function (c) { return c.id === till.cat; })) till.cat = cats.length ? cats[0].id : null;
  const search = h('input', { id: 'tillSearch', class: 'input', type: 'search', placeholder: 'Tìm món (F3)', value: till.search, 'aria-label': 'Tìm món' });
  search.addEventListener('input', function () { till.search = search.value; drawItems(); });
  const list = h('div', { id: 'tillItems', class: 'menu-grid' });
  replaceKids(col, h('div', { class: 'menu-head' },
      h('h2', { class: 'col-title', text: state.cur ? 'Gọi món · ' + state.cur.label : 'Thực đơn' }), search,
      canPay() ? h('button', { id: 'tillSoldOut', class: 'btn sm' + (state.soldOutMode ? ' primary' : ''), type: 'button',
        'aria-pressed': state.soldOutMode ? 'true' : 'false', text: state.soldOutMode ? 'Xong báo hết' : 'Báo hết món',
        onclick: function () { state.soldOutMode = !state.soldOutMode; drawMenu(); } }) : null),
    state.soldOutMode ? h('p', { class: 'bill-note warn', text: 'Chạm vào món để báo hết hoặc bán lại.' }) : promoStrip(),
    h('div', { class: 'chips menu-cats' }, cats.map(function (c) {
      return h('button', { class: 'chip' + (c.id === till.cat ? ' on' : ''), type: 'button', text: c.name, 'data-cat': c.id,
        onclick: function () { till.cat = c.id; till.catPicked = true; till.search = ''; drawMenu(); } });
    })),
    list);
  drawItems();
}

function drawItems() {
  const list = $('tillItems');
  if (!list) return;
  const cats = state.menu || [];
  const q = plainText(till.search.trim());
  if (!q && till.cat === COMBO_TAB) { replaceKids(list, comboTiles()); return; }
  const items = [];
  cats.forEach(function (c) {
    if (!q && c.id !== till.cat) return;
    c.items.forEach(function (it) { if (!q || plainText(it.name).indexOf(q) >= 0) items.push(it); });
  });
  const marking = state.soldOutMode;
  replaceKids(list, items.length ? items.map(function (it) {
    const price = it.price_mode === 'open' ? 'Giá tự nhập' : money(it.price) + (it.price_mode === 'weight' ? '/' + (it.weight_unit === '100g' ? '100 g' : 'kg') : '');
    return h('button', { class: 'mi' + (it.sold_out ? ' out' : ''), type: 'button', 'data-item': it.id, disabled: it.sold_out && !marking ? '' : null,
      onclick: function () { if (marking) toggleSoldOut(it); else tapItem(it); } },
    h('span', { class: 'mi-name', text: it.name }),
    h('span', { class: 'mi-price num', text: it.sold_out ? 'Hết món' : price }));
  }) : h('p', { class: 'muted', text: q ? 'Không có món nào khớp' : 'Chưa có món' }));
}

// Owner and cashier mark a dish sold out (or on sale again) from the till's own menu.
async function toggleSoldOut(it) {
  const out = !it.sold_out;
  try { await api('POST', '/api/items/' + it.id + '/sold-out', { sold_out: out }); } catch (e) { fail(e); return; }
  it.sold_out = out;
  toast((out ? 'Đã báo hết ' : 'Đã bán lại ') + it.name);
  drawItems();
  loadMenu();
}

// ---------- Keys ----------

function tillKeys(e) {
  if (!state.me || state.mode !== 'pos' || e.ctrlKey || e.altKey || e.metaKey) return;
  const k = e.key;
  if (['F2', 'F3', 'F4', 'F6', 'F9', 'F10'].indexOf(k) < 0) return;
  if (state.page && ['F2', 'F3', 'F4'].indexOf(k) < 0) return;
  if (modalOpen()) return;
  e.preventDefault();
  if (state.page) closePage();
  if (k === 'F2') { setView('floor'); drawTill(); }
  else if (k === 'F3') { setView('menu'); const s = $('tillSearch'); if (s) { s.focus(); s.select(); } }
  else if (k === 'F4') newTakeaway();
  else if (k === 'F6') prebillCur();
  else if (k === 'F9') payCur();
  else if (k === 'F10') sendCur();
}

// The shell starts the till after sign-in: it calls loadMenu and refresh itself.
register({
  id: 'till',
  start: function () {
    if (!state.me || state.mode !== 'pos') return;
    if (!state.cur && isCounter()) newTakeaway(true);
    setView(state.view || 'floor');
    loadChannels().then(drawFloor);
    startPolling();
  },
});

document.addEventListener('keydown', tillKeys);
document.addEventListener('visibilitychange', function () { if (!document.hidden && state.me && state.mode === 'pos') refresh(); });
