// The bar on the till: the floor's zone of open tabs and its "Mở tab" card, a tab's name on its
// table and in the bill title, the strip on a tab's bill, and the bill menu's pour from a guest's
// kept bottle and keeping a sold bottle. Hooks called by till.js and till_bill.js; loaded after
// bar.js and bar_keep.js.

// "Tab Anh Tuấn · Bàn 3", or the tab alone at the bar.

import { state } from './state.js';
import { api, closeModal, enterSubmits, fail, h, isPhone, modalShell, money, openModal, replaceKids } from './app.js';
import { openById, refresh, selectBill, setView, sinceText, tableById } from './till.js';
import { ensureBill } from './till_bill.js';
import { BAR_FEW_DIGITS, bottleCard, bottleQuery, tabDialog } from './bar.js';
import { keepDialog, keepableLines } from './bar_keep.js';

export function tabPlace(bill) {
  const t = bill.table_id ? tableById(bill.table_id) : null;
  const table = t ? t.name : bill.table_name || '';
  return 'Tab ' + bill.tab.name + (table ? ' · ' + table : '');
}

function showBill(id) {
  selectBill(id, true).then(function () { setView(isPhone() ? 'bill' : 'menu'); refresh(); }, fail);
}

export function tillTabZone() {
  const tabs = state.open.filter(function (o) { return o.tab; });
  if (!tabs.length) return null;
  const curId = state.cur && state.cur.id;
  return h('section', { class: 'floor-area tab-zone' },
    h('h3', { class: 'floor-area-name', text: 'Tab quầy bar' }),
    h('div', { class: 'floor-grid' }, tabs.map(function (o) {
      return h('button', { class: 'ttile st-busy' + (o.id === curId ? ' on' : ''), type: 'button', 'data-tab': o.id, onclick: function () { showBill(o.id); } },
        h('span', { class: 'tt-name', text: o.tab.name }),
        h('span', { class: 'tt-seats', text: [o.table_name || 'Quầy bar', o.tab.phone].filter(Boolean).join(' · ') }),
        h('span', { class: 'tt-count', text: o.item_count + ' món' }),
        h('span', { class: 'tt-time', text: sinceText(o.opened_at) }),
        h('span', { class: 'tt-total num', text: money(o.total) }));
    })));
}

export function tillOpenTabCard() {
  return h('button', { id: 'tillNewTab', class: 'ttile st-new', type: 'button', onclick: function () { tabDialog(null, function (b) { showBill(b.id); }); } },
    h('span', { class: 'tt-name', text: 'Mở tab' }), h('span', { class: 'tt-seats', text: 'Khách ở quầy bar' }));
}

export function tillTileTab(t) {
  const o = t.order_id ? openById(t.order_id) : null;
  return o && o.tab ? h('span', { class: 'tt-badge tab', text: 'Tab ' + o.tab.name }) : null;
}

export function tillTabStrip(b) {
  if (!b || !b.tab) return null;
  const t = b.tab;
  return h('div', { id: 'tabStrip', class: 'tab-strip' },
    h('span', { class: 'tab-strip-notes', text: [t.phone, t.id_note, t.preauth_note].filter(Boolean).join(' · ') || 'Tab ' + t.name }),
    h('button', { id: 'tabServe', class: 'btn sm', type: 'button', text: 'Rót rượu gửi', onclick: function () { serveDialog(b); } }),
    h('button', { id: 'tabEdit', class: 'btn sm', type: 'button', text: 'Sửa tab', onclick: function () { tabDialog(t, function () { refresh(); }); } }));
}

export function tillBarActions(b) {
  return [
    b.status === 'open' ? ['Rót rượu gửi của khách', function () { serveDialog(b); }] : null,
    keepableLines(b).length ? ['Gửi rượu (khách giữ chai)', function () { keepDialog(b, function () { refresh(); }); }] : null,
  ];
}

// Finds the guest's bottles (a tab brings its phone) and pours onto the current bill, opening it
// first when it is still a draft.
function serveDialog(b) {
  const cur = state.cur;
  const into = { bill: function () { return ensureBill(cur); }, done: function () { refresh(); } };
  const phone = h('input', {
    id: 'serveFind', class: 'input', type: 'search', inputmode: 'numeric', autocomplete: 'off', value: b && b.tab && b.tab.phone || '',
    placeholder: '4 số cuối hoặc cả số điện thoại', 'aria-label': 'Số điện thoại khách',
  });
  const err = h('div', { id: 'serveErr', class: 'form-err', role: 'alert' });
  const list = h('div', { id: 'serveBottles', class: 'bottle-pick' });
  async function find() {
    const q = bottleQuery(phone.value, 'active');
    if (!q) { err.textContent = BAR_FEW_DIGITS; return; }
    err.textContent = '';
    let res;
    try { res = await api('GET', q); } catch (e) { err.textContent = e.message; return; }
    const bottles = (res && res.bottles) || [];
    replaceKids(list, bottles.length ? bottles.map(function (x) { return bottleCard(x, into); }) : h('p', { class: 'empty-note', text: 'Không có chai nào đang gửi.' }));
  }
  phone.addEventListener('keydown', function (e) { if (e.key === 'Enter' && enterSubmits(e)) { e.preventDefault(); find(); } });
  openModal(modalShell('Rót rượu gửi của khách', [
    h('div', { class: 'bar-find' }, phone, h('button', { id: 'serveFindBtn', class: 'btn', type: 'button', text: 'Tìm', onclick: find })),
    err, list,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Đóng', onclick: function () { closeModal(); } })]));
  if (phone.value) find();
}
