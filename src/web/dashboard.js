// The owner's home page "Tổng quan": the day against the same weekday last week, revenue by hour,
// what needs attention, best sellers, payments, the open shift and the setup steps still open.

import { state } from './state.js';
import { partOf, register } from './registry.js';
import { $, SVGNS, WEEKDAY_SHORT, api, closePage, fail, h, hhmm, icon, isCounter, isOwner, money, openPage, pageFill, replaceKids, shopDate, shopNow, ymd } from './app.js';
import { selectBill } from './till.js';
import { closeFlow, row } from './till_shift.js';

const dashPage = { day: '', busy: false, data: null, resizeTimer: 0 };

const DASH_ICONS = {
  pending: 'hourglass', etax: 'landmark', transfers: 'landmark', voids: 'shield-check', prebill: 'printer', cashdiff: 'hand-coins',
  lowstock: 'package', bottles: 'wine', printer: 'printer', unsent: 'send', einvoice: 'receipt-text', backup: 'database-backup',
};
// Icons this client draws; the rest fall back to the alert mark.
const DASH_DRAWN = { printer: 'inbox', landmark: 'check', 'shield-check': 'lock', send: 'inbox', wine: 'cup', hourglass: 'alert' };
const DASH_LIMIT = 7;

const DASH_EVENTS = ['order_paid', 'order_voided', 'item_cancelled', 'shift', 'transfers', 'printer_alert', 'alerts',
  'backup', 'order_sent', 'orders', 'stock'];

// Attention items name the bar's page by what it keeps.
const DASH_ALIAS = { bottles: 'bar' };

// Goes to a back-office page; "pos" closes the page and selects the bill.
function boGo(page, ref) {
  if (page === 'pos') {
    closePage();
    if (ref && typeof selectBill === 'function') selectBill(ref).catch(fail);
    return;
  }
  const target = partOf(DASH_ALIAS[page] || page);
  if (target && target.open) target.open();
}

function openDashboard(day) {
  dashPage.day = day || ymd(shopNow());
  openPage('dashboard', 'Tổng quan');
  dashTools();
  dashPage.busy = false;
  loadDashboard();
}

function dashDayBefore(n) { return ymd(new Date(shopNow().getTime() - n * 86400000)); }

function dashTools() {
  const today = dashDayBefore(0), yesterday = dashDayBefore(1);
  function pick(day) {
    if (dashPage.day === day && dashPage.data) return;
    dashPage.day = day;
    dashTools();
    loadDashboard();
  }
  const date = h('input', { id: 'dashDate', class: 'input' + (dashPage.day !== today && dashPage.day !== yesterday ? ' on' : ''), type: 'date', max: today, value: dashPage.day, 'aria-label': 'Ngày' });
  date.addEventListener('change', function () { if (date.value) pick(date.value); });
  const d = dashPage.data;
  replaceKids($('pageTools'), h('div', { class: 'chips', role: 'group', 'aria-label': 'Ngày xem' },
      h('button', { id: 'dashToday', class: 'chip' + (dashPage.day === today ? ' on' : ''), type: 'button', text: 'Hôm nay', onclick: function () { pick(today); } }),
      h('button', { id: 'dashYesterday', class: 'chip' + (dashPage.day === yesterday ? ' on' : ''), type: 'button', text: 'Hôm qua', onclick: function () { pick(yesterday); } })),
    date,
    d ? h('span', { id: 'dashCompare', class: 'muted', text: 'so với ' + dashWeekday(d.compare_date) + ' tuần trước' + (d.live ? ' (cùng giờ)' : '') }) : null);
}

function dashWeekday(date) { return WEEKDAY_SHORT[new Date(date + 'T00:00:00Z').getUTCDay()]; }

async function loadDashboard() {
  if (dashPage.busy) return;
  dashPage.busy = true;
  const day = dashPage.day;
  if (!dashPage.data) {
    replaceKids($('pageBody'), h('div', { class: 'dash-grid', 'aria-busy': 'true' },
      [1, 2, 3, 4].map(function () { return h('div', { class: 'card skeleton dash-ph' }); })));
  }
  let v;
  try {
    v = await api('GET', '/api/dashboard?date=' + encodeURIComponent(day));
  } catch (e) {
    dashPage.busy = false;
    if (state.page === 'dashboard') fail(e);
    return;
  }
  dashPage.busy = false;
  if (state.page !== 'dashboard') return;
  if (dashPage.day !== day) { loadDashboard(); return; }
  dashPage.data = v.dashboard;
  dashTools();
  renderDashboard(v);
}

// "+12,5%", "mới", "= tuần trước" or nothing; bills show the plain difference.
function dashChange(now, before, plain) {
  if (!now && !before) return null;
  if (!before) return h('span', { class: 'chip-delta up', text: 'mới' });
  if (now === before) return h('span', { class: 'chip-delta', text: '= tuần trước' });
  const up = now > before;
  const text = plain ? String(Math.abs(now - before)) : (Math.abs(now - before) * 100 / before).toFixed(1).replace('.', ',') + '%';
  return h('span', { class: 'chip-delta ' + (up ? 'up' : 'down'), text: (up ? '▲ ' : '▼ ') + text });
}

export function dashFig(id, label, value, sub, chip, warn) {
  return h('div', { id: id, class: 'card dash-fig' + (warn ? ' warn' : '') },
    h('div', { class: 'muted', text: label }), h('div', { class: 'dash-fig-value num' }, h('span', { text: value }), chip || null),
    sub ? h('div', { class: 'muted small', text: sub }) : null);
}

function renderDashboard(v) {
  const d = v.dashboard, t = d.today, c = d.compare, wd = dashWeekday(d.compare_date);
  const s = d.serving;
  const fourth = d.live
    ? dashFig('dashServing', 'Đang phục vụ', s.tables + ' / ' + s.tables_all + ' bàn',
      [s.takeaway ? s.takeaway + ' mang về' : '', s.guests ? s.guests + ' khách' : '', s.unpaid ? 'tạm tính chưa thu ' + money(s.unpaid) : ''].filter(Boolean).join(' · '))
    : dashFig('dashItems', 'Món đã bán', String(t.items), '', dashChange(t.items, c.items));
  const figs = h('div', { class: 'dash-figs' },
    dashFig('dashRevenue', 'Doanh thu', money(t.revenue), wd + ' trước ' + money(c.revenue), dashChange(t.revenue, c.revenue)),
    dashFig('dashBills', 'Hoá đơn', String(t.bills),
      t.items + ' món' + (t.takeaway ? ' · ' + t.takeaway + ' mang về' : '') + (t.guests ? ' · ' + t.guests + ' khách' : ''), dashChange(t.bills, c.bills, true)),
    dashFig('dashAvg', 'Trung bình / hoá đơn', money(t.avg_bill), '', dashChange(t.avg_bill, c.avg_bill)),
    fourth);
  pageFill(h('div', { class: 'dash' }, dashSetup(v.setup), figs,
    h('div', { class: 'dash-grid' }, dashChartCard(d), dashAttention(d.attention), dashTop(d.top_items), dashPayments(d), dashShift(d.shift))));
}

export function dashSetup(setup) {
  if (!setup || setup.done >= setup.total) return null;
  const open = setup.steps.filter(function (s) { return !s.done; });
  return h('div', { id: 'dashSetup', class: 'card dash-setup' },
    h('b', { text: 'Thiết lập quán · ' + setup.done + '/' + setup.total + ' bước' }),
    h('div', { class: 'muted', text: 'Còn lại: ' + open.map(function (s) { return s.label; }).join(' · ') }),
    h('div', { class: 'dash-bar' }, h('span', { style: 'width:' + Math.round(setup.done * 100 / setup.total) + '%' })),
    h('button', { class: 'btn primary', type: 'button', text: 'Tiếp tục', onclick: function () { boGo(open[0].page); } }));
}

function dashCard(id, title, extra, body) {
  return h('section', { id: id, class: 'card dash-card' }, h('div', { class: 'card-head' }, h('h2', { class: 'card-title', text: title }), extra || null), body);
}

function dashAttention(items) {
  const danger = items.some(function (a) { return a.level === 'danger'; });
  const badge = items.length ? h('span', { id: 'dashAttnCount', class: 'nav-pill' + (danger ? ' bad' : ''), text: String(items.length) }) : null;
  const body = items.length ? h('ul', { class: 'dash-attn' }, items.slice(0, DASH_LIMIT).map(function (a) {
    const ic = DASH_ICONS[a.kind] || 'info';
    return h('li', { class: 'dash-attn-item ' + a.level, 'data-kind': a.kind },
      icon(DASH_DRAWN[ic] || 'alert'),
      h('div', { class: 'dash-attn-text' }, h('b', { text: a.title }), a.sub ? h('div', { class: 'muted small', text: a.sub }) : null),
      a.page ? h('button', { class: 'btn sm', type: 'button', text: a.action || 'Mở', 'aria-label': a.action || 'Mở', onclick: function () { boGo(a.page, a.ref); } }) : null);
  })) : h('div', { class: 'dash-ok' }, h('b', { text: 'Mọi thứ ổn' }), h('div', { class: 'muted', text: 'Không có chuyển khoản treo, món huỷ, lệch két hay lỗi máy in.' }));
  return dashCard('dashAttn', 'Cần chú ý', badge, body);
}

// Thousands with "k", millions with one decimal and "tr".
export function dashShort(n) {
  if (Math.abs(n) >= 1e6) return (n / 1e6).toFixed(1).replace('.', ',') + 'tr';
  return Math.round(n / 1000) + 'k';
}

// The smallest of 1, 2, 2.5, 5 or 10 times a power of ten not below a third of the largest value.
function dashStep(max) {
  const want = max / 3, p = Math.pow(10, Math.floor(Math.log10(want || 1)));
  const steps = [1, 2, 2.5, 5, 10];
  for (let i = 0; i < steps.length; i++) if (steps[i] * p >= want) return steps[i] * p;
  return 10 * p;
}

function dashChartCard(d) {
  const legend = h('span', { class: 'muted small', text: (d.live ? 'Hôm nay' : d.date.slice(8, 10) + '/' + d.date.slice(5, 7)) + ' · ' + dashWeekday(d.compare_date) + ' tuần trước' });
  const more = h('button', { class: 'btn sm', type: 'button', text: 'Chi tiết', onclick: function () { boGo('reports'); } });
  let body;
  if (!d.today.revenue && !d.compare_full) {
    body = h('div', { class: 'dash-empty' }, h('b', { text: 'Chưa có doanh thu' }),
      h('div', { class: 'muted', text: d.live ? 'Hoá đơn đầu tiên trong ngày sẽ hiện ở đây.' : 'Ngày này không có hoá đơn nào.' }));
  } else {
    body = h('div', { id: 'dashChart', class: 'dash-chart' });
    requestAnimationFrame(function () { dashChart(body, d); });
  }
  return dashCard('dashHours', 'Doanh thu theo giờ', h('span', {}, legend, more), body);
}

function dashChart(box, d) {
  const used = [];
  for (let i = 0; i < 24; i++) if (d.hourly[i] || d.hourly_last[i]) used.push(i);
  const first = Math.max(0, Math.min(6, used.length ? used[0] : 6));
  const last = Math.min(23, Math.max(21, used.length ? used[used.length - 1] : 21, d.now_hour));
  const hours = [];
  for (let hr = first; hr <= last; hr++) hours.push(hr);
  const max = Math.max.apply(null, hours.map(function (x) { return Math.max(d.hourly[x], d.hourly_last[x]); }).concat([1]));
  const step = dashStep(max), top = Math.ceil(max / step) * step;
  const W = Math.max(320, box.clientWidth || 320), H = 180, L = 40, B = 20, cw = (W - L) / hours.length;
  const svg = document.createElementNS(SVGNS, 'svg');
  svg.setAttribute('viewBox', '0 0 ' + W + ' ' + H);
  svg.setAttribute('width', W);
  svg.setAttribute('height', H);
  function el(tag, attrs, text) {
    const e = document.createElementNS(SVGNS, tag);
    Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    if (text !== undefined) e.textContent = text;
    svg.appendChild(e);
    return e;
  }
  function y(v) { return H - B - (v / top) * (H - B - 8); }
  for (let g = step; g <= top + 1e-9; g += step) {
    el('line', { x1: L, x2: W, y1: y(g), y2: y(g), class: 'dash-grid-line' });
    el('text', { x: 2, y: y(g) + 4, class: 'dash-axis' }, dashShort(g));
  }
  let best = -1;
  hours.forEach(function (x, n) {
    if (d.hourly[x] > 0 && (best < 0 || d.hourly[x] > d.hourly[best])) best = x;
    if (n % (hours.length > 16 ? 2 : 1) === 0) el('text', { x: L + n * cw + cw / 2, y: H - 4, class: 'dash-axis', 'text-anchor': 'middle' }, String(x));
    if (!d.hourly[x]) return;
    const r = el('rect', { x: L + n * cw + 2, y: y(d.hourly[x]), width: Math.max(1, cw - 4), height: H - B - y(d.hourly[x]), class: 'dash-bar-h' + (d.live && x === d.now_hour ? ' now' : '') });
    const tip = document.createElementNS(SVGNS, 'title');
    tip.textContent = x + 'h: ' + money(d.hourly[x]) + (d.hourly_last[x] ? ' · tuần trước ' + money(d.hourly_last[x]) : '');
    r.appendChild(tip);
  });
  if (d.hourly_last.some(function (v) { return v > 0; })) {
    el('polyline', { class: 'dash-last', fill: 'none', points: hours.map(function (x, n) { return (L + n * cw + cw / 2) + ',' + y(d.hourly_last[x]); }).join(' ') });
  }
  if (d.live && d.now_hour >= first) {
    const mins = shopNow().getUTCMinutes() / 60;
    const nx = L + (d.now_hour - first + mins) * cw;
    el('line', { x1: nx, x2: nx, y1: 0, y2: H - B, class: 'dash-now' });
  }
  if (best >= 0) el('text', { x: L + (best - first) * cw + cw / 2, y: y(d.hourly[best]) - 3, class: 'dash-best', 'text-anchor': 'middle' }, dashShort(d.hourly[best]));
  replaceKids(box, svg);
}

function dashTop(items) {
  const best = items.length ? items[0].revenue : 0;
  const body = items.length ? h('table', { class: 'tbl' },
    h('thead', {}, h('tr', {}, ['Món', 'SL', 'Doanh thu', 'Tỉ trọng'].map(function (t) { return h('th', { text: t }); }))),
    h('tbody', {}, items.slice(0, 5).map(function (it) {
      return h('tr', {}, h('td', { text: it.name }), h('td', { class: 'num', text: it.weight_g ? it.weight_g + ' g' : String(it.qty) }),
        h('td', { class: 'num', text: money(it.revenue) }),
        h('td', {}, h('div', { class: 'dash-bar' }, h('span', { style: 'width:' + (best ? Math.round(it.revenue * 100 / best) : 0) + '%' }))));
    }))) : h('p', { class: 'muted', text: 'Chưa bán món nào' });
  return dashCard('dashTop', 'Món bán chạy', h('button', { class: 'btn sm', type: 'button', text: 'Tất cả', onclick: function () { boGo('reports'); } }), body);
}

function dashPayments(d) {
  const all = d.by_method.reduce(function (s, m) { return s + m.amount; }, 0);
  const head = h('span', { class: 'muted', text: d.today.bills + ' hoá đơn' });
  if (!all) return dashCard('dashPay', 'Thanh toán', head, h('p', { class: 'muted', text: 'Chưa có thanh toán' }));
  const cash = d.by_method.filter(function (m) { return m.method === 'cash'; }).reduce(function (s, m) { return s + m.amount; }, 0);
  function pct(v) { return Math.round(v * 100 / all); }
  return dashCard('dashPay', 'Thanh toán', head, [
    h('div', { class: 'dash-split' }, d.by_method.map(function (m, i) { return h('span', { class: 'c' + (i % 6), style: 'width:' + pct(m.amount) + '%' }); })),
    h('ul', { class: 'dash-methods' }, d.by_method.map(function (m, i) {
      return h('li', {}, h('span', { class: 'dot c' + (i % 6) }), h('span', { text: m.label }), h('span', { class: 'num', text: money(m.amount) }), h('span', { class: 'muted', text: pct(m.amount) + '%' }));
    })),
    h('p', { class: 'muted small', text: 'Không dùng tiền mặt: ' + pct(all - cash) + '% · đối chiếu sao kê ở Đối soát CK' })]);
}

export function dashShift(s) {
  if (!s) return dashCard('dashShift', 'Ca đang mở', h('span', { class: 'tag', text: 'Chưa mở' }), h('p', { class: 'muted', text: 'Ca mở khi thu ngân đăng nhập.' }));
  function row(label, value) { return h('div', { class: 'sum-row' }, h('span', { text: label }), h('span', { class: 'num', text: value })); }
  return dashCard('dashShift', 'Ca đang mở', h('span', { class: 'tag', text: 'Ca #' + s.id }), [
    row('Thu ngân', s.opened_by), row('Mở lúc', hhmm(shopDate(s.opened_at))), row('Tiền đầu ca', money(s.opening_cash)),
    row('Tiền mặt dự kiến', money(s.expected_cash)), s.drawer_out ? row('Chi từ két', '-' + money(s.drawer_out)) : null,
    row('Hoá đơn đang mở', String(s.open_bills)),
    h('button', { id: 'dashCloseShift', class: 'btn', type: 'button', text: 'Chốt ca (đếm mù)', onclick: function () {
      if (typeof closeFlow === 'function') closeFlow();
    } })]);
}

window.addEventListener('resize', function () {
  clearTimeout(dashPage.resizeTimer);
  dashPage.resizeTimer = setTimeout(function () {
    const box = $('dashChart');
    if (state.page === 'dashboard' && box && dashPage.data) dashChart(box, dashPage.data);
  }, 150);
});

// The owner's sidebar entry, and the dashboard on an owner's sign-in (not on a counter device, nor
// when this tab asked for the till first).
let dashOpenedFor = null;
register({
  id: 'dashboard', open: function () { openDashboard(); }, load: function () { loadDashboard(); }, events: DASH_EVENTS,
  nav: { id: 'navDashboard', label: 'Tổng quan', icon: 'pulse', rank: 10, ownerOnly: true },
  start: function () {
    if (state.mode !== 'pos' || $('app').classList.contains('hidden') || !isOwner() || isCounter() || state.page || dashOpenedFor === state.me) return;
    dashOpenedFor = state.me;
    let posFirst = false;
    try { posFirst = !!sessionStorage.getItem('brimvex.posFirst'); } catch (e) { posFirst = false; }
    if (!posFirst) openDashboard();
  },
});
