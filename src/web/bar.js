// The bar page: open tabs and their form, the guests' stored bottles found by phone, pouring
// from a bottle onto a bill and giving a pour back. The owner also lists bottles by status.
// Loaded after till.js (sinceText) and menu_admin.js (menuField, menuSelect).

import { acct, state } from './state.js';
import { register } from './registry.js';
import { menuField, menuSelect } from './menu_admin.js';
import { $, acctAdd, api, askOwnerPIN, closeModal, closePage, dialogSave, drawAcct, enterSubmits, fail, h, hhmm, isOwner, isPhone, modalShell, money, openModal, openPage, pad2, pageFill, pageLoad, replaceKids, shopDate, toast } from './app.js';
import { drawTill, selectBill, setView, sinceText } from './till.js';
import { sheetify, tableLabels } from './backoffice.js';
import { bottleOwnerForm, bottlePhoto, keepDialog } from './bar_keep.js';

const barPage = { seq: 0, find: 0, phone: '', status: 'active', bottles: null, stats: null, open: [] };

const BOTTLE_STATUS = [['active', 'Đang gửi'], ['expiring', 'Sắp hết hạn'], ['expired', 'Quá hạn'],
  ['finished', 'Đã hết'], ['removed', 'Đã huỷ'], ['all', 'Tất cả']];

function unitText(unit, n) { return unit === 'pct' ? n + '%' : n + ' shot'; }

// "09:41 12/05" in shop time.
function barWhen(iso) {
  const d = shopDate(iso);
  return hhmm(d) + ' ' + pad2(d.getUTCDate()) + '/' + pad2(d.getUTCMonth() + 1);
}

function barDigits(text) { return String(text || '').replace(/\D/g, ''); }

export function openBarPage() {
  openPage('bar', 'Quầy bar');
  replaceKids($('pageTools'), h('button', {
    id: 'barTabAdd', class: 'btn primary', type: 'button', text: '+ Mở tab', onclick: function () { tabDialog(null); },
  }));
  const phone = h('input', {
    id: 'barPhone', class: 'input', type: 'search', inputmode: 'numeric', autocomplete: 'off', value: barPage.phone,
    placeholder: '4 số cuối hoặc cả số điện thoại', 'aria-label': 'Số điện thoại khách',
  });
  phone.addEventListener('keydown', function (e) { if (e.key === 'Enter' && enterSubmits(e)) { e.preventDefault(); barSearch(phone.value); } });
  const owner = isOwner() ? h('div', { class: 'chips bar-status', role: 'group', 'aria-label': 'Lọc chai' }, BOTTLE_STATUS.map(function (s) {
    return h('button', { class: 'chip' + (barPage.status === s[0] ? ' on' : ''), type: 'button', 'data-status': s[0], text: s[1], onclick: function (e) {
      barPage.status = s[0];
      e.currentTarget.parentNode.querySelectorAll('.chip').forEach(function (c) { c.classList.toggle('on', c === e.currentTarget); });
      barSearch(phone.value);
    } });
  })) : null;
  pageFill([
    h('section', { class: 'bar-part' },
      h('h2', { class: 'bar-head', text: 'Tab đang mở' }),
      h('div', { id: 'barTabs', class: 'bar-grid' })),
    h('section', { class: 'bar-part' },
      h('h2', { class: 'bar-head', text: 'Rượu gửi của khách' }),
      h('div', { class: 'bar-find' }, phone,
        h('button', { id: 'barFind', class: 'btn', type: 'button', text: 'Tìm', onclick: function () { barSearch(phone.value); } })),
      owner,
      h('div', { id: 'barStats', class: 'bar-stats' }),
      h('div', { id: 'barFindErr', class: 'form-err', role: 'alert' }),
      h('div', { id: 'barBottles', class: 'bar-grid' })),
  ]);
  loadBarPage();
}

// Reloads the tabs and, when a search was made, its bottles; the search field keeps what is typed.
export async function loadBarPage() {
  const res = await pageLoad('bar', barPage, ['/api/tabs', '/api/orders/open'], fail);
  if (!res) return;
  barPage.open = Array.isArray(res[1]) ? res[1] : [];
  const tabs = Array.isArray(res[0]) ? res[0] : [];
  replaceKids($('barTabs'), tabs.length ? tabs.map(tabCard) : h('p', { class: 'empty-note', text: 'Chưa có tab nào đang mở.' }));
  if (barPage.phone || isOwner()) barSearch(barPage.phone, true);
}

function tabCard(t) {
  // A tab with nothing on it yet has no bottle to keep (the open list carries counts, not lines).
  const bill = barPage.open.find(function (o) { return o.id === t.order_id; });
  const keepable = !bill || bill.item_count > 0;
  return h('div', { class: 'card bar-card', 'data-tab-id': String(t.order_id) },
    h('div', { class: 'bar-card-head' },
      h('strong', { class: 'bar-name', text: t.name }),
      h('span', { class: 'num', text: money(t.total) })),
    h('div', { class: 'muted bar-line', text: [t.table || 'Quầy bar', t.phone || '', t.items + ' món', sinceText(t.opened_at)].filter(Boolean).join(' · ') }),
    t.id_note || t.preauth_note ? h('div', { class: 'muted bar-line', text: [t.id_note, t.preauth_note].filter(Boolean).join(' · ') }) : null,
    h('div', { class: 'bar-btns' },
      h('button', { class: 'btn sm primary bar-tab-bill', type: 'button', text: 'Mở hoá đơn', onclick: function () { openTabBill(t); } }),
      h('button', { class: 'btn sm bar-tab-edit', type: 'button', text: 'Sửa tab', onclick: function () { tabDialog(t); } }),
      keepable ? h('button', { class: 'btn sm bar-tab-keep', type: 'button', text: 'Gửi rượu', onclick: async function () {
        let fresh;
        try { fresh = await api('GET', '/api/orders/' + t.order_id); } catch (e) { fail(e); return; }
        keepDialog(fresh, function () { loadBarPage(); });
      } }) : null));
}

// The tab's bill on the till, where dishes are added, sent and paid.
async function openTabBill(t) {
  try { await selectBill(t.order_id, true); } catch (e) { fail(e); return; }
  closePage();
  if (isPhone()) setView('bill');
  drawTill();
}

// Opening (t null) or editing a tab. A masked phone goes back as it came: the server keeps the number.
// done gets the bill once saved (the bar page reloads by default).
export async function tabDialog(t, done) {
  const isNew = !t;
  let tables = [];
  if (isNew) {
    try { tables = (await api('GET', '/api/tables')) || []; } catch (e) { fail(e); return; }
  }
  const name = h('input', { id: 'tabName', class: 'input', type: 'text', maxlength: '60', autocomplete: 'off', value: isNew ? '' : t.name });
  const phone = h('input', { id: 'tabPhone', class: 'input', type: 'tel', autocomplete: 'off', value: isNew ? '' : t.phone || '' });
  const seat = isNew ? menuSelect([[0, 'Quầy bar']].concat(tables.filter(function (x) { return !x.order_id; }).map(function (x) { return [x.id, x.name]; })), 0, { id: 'tabSeat' }) : null;
  const idNote = h('input', { id: 'tabIdNote', class: 'input', type: 'text', maxlength: '120', autocomplete: 'off', value: isNew ? '' : t.id_note || '', placeholder: 'VD: giữ CCCD' });
  const preauth = h('input', { id: 'tabPreauth', class: 'input', type: 'text', maxlength: '120', autocomplete: 'off', value: isNew ? '' : t.preauth_note || '', placeholder: 'VD: Visa ***1234 giữ 2 triệu' });
  const err = h('div', { id: 'tabErr', class: 'form-err', role: 'alert' });
  const save = h('button', { id: 'tabSave', class: 'btn primary', type: 'button', text: isNew ? 'Mở tab' : 'Lưu' });
  save.addEventListener('click', async function () {
    const body = { name: name.value, phone: phone.value, id_note: idNote.value, preauth_note: preauth.value, table_id: seat ? Number(seat.value) : 0 };
    let bill;
    await dialogSave(save, err, async function () {
      bill = isNew ? await api('POST', '/api/tabs', body) : await api('PUT', '/api/tabs/' + t.order_id, body);
    }, isNew ? 'Đã mở tab' : 'Đã lưu', function () { (done || loadBarPage)(bill); });
  });
  openModal(modalShell(isNew ? 'Mở tab' : 'Sửa tab · ' + t.name, [
    h('div', { class: 'field-row' }, menuField('Tên khách', name), menuField('Số điện thoại', phone)),
    seat ? menuField('Ngồi ở', seat) : null,
    menuField('Giấy tờ giữ tại quầy', idNote),
    menuField('Giữ thẻ (cà trước)', preauth),
    err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]));
}

export const BAR_FEW_DIGITS = 'Nhập số điện thoại hoặc ít nhất 4 số cuối';

// The list query of a search: staff give the whole number or at least its last four digits, the
// owner may list without one; null when too few digits were typed.
export function bottleQuery(text, status) {
  const digits = barDigits(text);
  if (!isOwner() && digits.length < 4) return null;
  return '/api/bottles?status=' + encodeURIComponent(status) + (digits ? '&phone=' + encodeURIComponent(String(text).trim()) : '');
}

async function barSearch(text, quiet) {
  const err = $('barFindErr');
  const q = bottleQuery(text, barPage.status);
  if (!q) {
    if (!quiet) err.textContent = BAR_FEW_DIGITS;
    return;
  }
  err.textContent = '';
  barPage.phone = String(text || '').trim();
  const seq = ++barPage.find;
  let res;
  try {
    res = await api('GET', q);
  } catch (e) {
    if (state.page === 'bar' && seq === barPage.find) err.textContent = e.message;
    return;
  }
  if (state.page !== 'bar' || seq !== barPage.find) return;
  const list = (res && res.bottles) || [];
  const st = (res && res.stats) || {};
  if (isOwner()) {
    replaceKids($('barStats'), [['Đang gửi', st.active], ['Sắp hết hạn', st.expiring], ['Quá hạn', st.expired], ['Rót hôm nay', st.pours_today]].map(function (x) {
      return h('div', { class: 'bar-stat' }, h('span', { class: 'bar-stat-n num', text: String(x[1] || 0) }), h('span', { class: 'muted', text: x[0] }));
    }));
  }
  replaceKids($('barBottles'), list.length ? list.map(function (b) { return bottleCard(b); }) : h('p', { class: 'empty-note', text: 'Không có chai nào.' }));
}

function expiryText(b) {
  if (b.days_left < 0) return 'Quá hạn ' + (-b.days_left) + ' ngày';
  if (b.days_left === 0) return 'Hết hạn hôm nay';
  return 'Hạn ' + b.expires_on + ' (còn ' + b.days_left + ' ngày)';
}

function bottleGauge(b) {
  const pct = Math.max(0, Math.min(100, Math.round((Number(b.ratio) || 0) * 100)));
  return h('div', { class: 'bar-gauge', role: 'meter', 'aria-valuemin': '0', 'aria-valuemax': '100', 'aria-valuenow': String(pct), 'aria-label': 'Còn ' + b.left },
    h('div', { class: 'bar-gauge-fill', style: { width: pct + '%' } }));
}

// into: the bill the till pours onto (see pourDialog); its card offers no history.
export function bottleCard(b, into) {
  const active = b.status === 'active';
  const expired = active && b.days_left < 0;
  return h('div', { class: 'card bar-card bottle' + (active && !expired ? '' : ' off'), 'data-bottle-id': String(b.id) },
    h('div', { class: 'bar-card-head' },
      bottlePhoto(b),
      h('strong', { class: 'bar-name', text: b.item }),
      h('span', { class: 'bottle-left', text: 'Còn ' + b.left })),
    bottleGauge(b),
    h('div', { class: 'muted bar-line', text: [b.name, b.phone, b.shelf ? 'Kệ ' + b.shelf : ''].filter(Boolean).join(' · ') }),
    h('div', { class: 'bar-line' + (expired ? ' bad' : ''), text: active ? expiryText(b) : (b.status === 'finished' ? 'Đã hết' : 'Đã huỷ') }),
    h('div', { class: 'bar-btns' },
      h('button', { class: 'btn sm primary bottle-pour', type: 'button', text: 'Rót', disabled: !active || expired, onclick: function () { pourDialog(b, into); } }),
      into ? null : h('button', { class: 'btn sm bottle-open', type: 'button', text: 'Lịch sử rót', onclick: function () { bottleSheet(b.id); } })));
}

function billChoice(o) {
  const where = o.tab ? 'Tab ' + o.tab.name + (o.table_name ? ' · ' + o.table_name : '') : o.table_name || 'Mang về';
  return [o.id, '#' + o.code + ' · ' + where];
}

// Amount and bill of a pour; "new" opens a takeaway bill first. into, when given, fixes the bill:
// into.bill() resolves to its id and into.done() runs after the pour.
function pourDialog(b, into) {
  const step = b.unit === 'pct' ? 10 : 1;
  let amount = Math.min(step, b.remaining);
  const shown = h('output', { id: 'pourAmount', class: 'pour-amount num', text: unitText(b.unit, amount) });
  function set(n) {
    amount = Math.max(1, Math.min(b.remaining, n));
    shown.textContent = unitText(b.unit, amount);
  }
  const bills = barPage.open.map(billChoice).concat([['new', '+ Hoá đơn mới (mang về)']]);
  const bill = into ? null : menuSelect(bills, bills[0][0], { id: 'pourBill' });
  const err = h('div', { id: 'pourErr', class: 'form-err', role: 'alert' });
  const save = h('button', { id: 'pourSave', class: 'btn primary', type: 'button', text: 'Rót' });
  save.addEventListener('click', async function () {
    save.disabled = true;
    try {
      const orderId = into ? await into.bill() : bill.value === 'new' ? (await api('POST', '/api/orders', { table_id: 0 })).id : Number(bill.value);
      const res = await api('POST', '/api/bottles/' + b.id + '/pour', { order_id: orderId, amount: amount });
      closeModal();
      toast('Đã rót ' + unitText(b.unit, amount) + ' · còn ' + unitText(b.unit, res.pour.after));
    } catch (e) {
      err.textContent = e.message;
      save.disabled = false;
      return;
    }
    (into ? into.done : loadBarPage)();
  });
  openModal(modalShell('Rót ' + b.item, [
    h('p', { class: 'muted', text: [b.name, b.phone, 'còn ' + b.left].filter(Boolean).join(' · ') }),
    h('div', { class: 'pour-step' },
      h('button', { id: 'pourLess', class: 'btn', type: 'button', text: '−', 'aria-label': 'Bớt', onclick: function () { set(amount - step); } }),
      shown,
      h('button', { id: 'pourMore', class: 'btn', type: 'button', text: '+', 'aria-label': 'Thêm', onclick: function () { set(amount + step); } })),
    bill ? menuField('Ghi vào hoá đơn', bill) : null,
    err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]));
}

const bottleSheet = sheetify(async function (id) {
  let b;
  try { b = await api('GET', '/api/bottles/' + id); } catch (e) { fail(e); return; }
  const rows = (b.pours || []).map(function (p) {
    return h('tr', { 'data-pour-id': String(p.id) },
      h('td', { text: barWhen(p.at) }),
      h('td', { text: p.order_code ? '#' + p.order_code : '' }),
      h('td', { class: 'num', text: unitText(b.unit, p.amount) }),
      h('td', { class: 'num', text: unitText(b.unit, p.after) }),
      h('td', { text: p.staff }),
      h('td', {}, h('button', { class: 'btn sm pour-back', type: 'button', text: 'Trả lại', onclick: function () { giveBack(b, p); } })));
  });
  let table = null;
  if (rows.length) {
    table = h('table', { class: 'tbl', id: 'pourTable' },
      h('thead', {}, h('tr', {}, ['Lúc', 'Hoá đơn', 'Rót', 'Còn', 'Người rót', ''].map(function (t) { return h('th', { text: t }); }))),
      h('tbody', {}, rows));
    tableLabels(table);
  }
  openModal(modalShell(b.item + ' · còn ' + b.left, [
    bottlePhoto(b, 'bottle-photo big'),
    bottleGauge(b),
    h('p', { class: 'muted', text: [b.name, b.phone, b.shelf ? 'Kệ ' + b.shelf : '', 'Gửi từ #' + (b.order_code || '')].filter(Boolean).join(' · ') }),
    b.note ? h('p', { text: b.note }) : null,
    table ? h('div', { class: 'tbl-scroll' }, table) : h('p', { class: 'empty-note', text: 'Chưa rót lần nào.' }),
    isOwner() && b.status === 'active' ? bottleOwnerForm(b) : null,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Đóng', onclick: function () { closeModal(); } })]));
});

// A pour is given back by cancelling its line on the bill it went onto; being a sent line, that
// takes the owner's PIN.
async function giveBack(b, p) {
  let order;
  try { order = await api('GET', '/api/orders/' + p.order_id); } catch (e) { fail(e); return; }
  if (order.status !== 'open') { toast('Hoá đơn #' + order.code + ' đã đóng, không trả lại được', true); return; }
  const tail = '(' + unitText(b.unit, p.amount) + ', còn ' + unitText(b.unit, p.after) + ')';
  const line = (order.items || []).find(function (l) { return l.bottle_id === b.id && l.status !== 'cancelled' && l.name.slice(-tail.length) === tail; });
  if (!line) { toast('Không tìm thấy dòng rót trên hoá đơn #' + order.code, true); return; }
  const done = await askOwnerPIN('Trả lại lượt rót', line.name, function (pin, reason) {
    return api('POST', '/api/order-items/' + line.id + '/cancel', { reason: reason, owner_pin: pin });
  }, true);
  if (!done) return;
  closeModal();
  toast('Đã trả lại ' + unitText(b.unit, p.amount));
  loadBarPage();
}

// Every role may serve from the bar; the sidebar shows to the owner, the account menu to the others.
register({
  id: 'bar', open: openBarPage, load: loadBarPage,
  events: ['bottles', 'order_opened', 'order_changed', 'order_paid', 'order_voided', 'item_cancelled'],
  nav: { id: 'navBar', label: 'Quầy bar', icon: 'cup', group: 'ops', rank: 20 },
  setup: function () {
    if (isOwner()) {
      acct.items = acct.items.filter(function (x) { return x.id !== 'acctBar'; });
      drawAcct();
    } else {
      acctAdd('acctBar', 'Quầy bar', 'cup', function () { openBarPage(); });
    }
  },
});
