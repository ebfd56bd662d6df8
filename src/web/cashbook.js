// The owner's "Sổ thu chi & công nợ" page: the cash book of a period with its figures and dialogs
// (new entry, void, wages from the timesheet, categories) and the supplier debts with payments and
// history. The till's drawer dialog (till_cash.js) shares the helpers at the top.

import { register } from './registry.js';
import { dotted, menuField, menuSelect, postForm } from './menu_admin.js';
import { $, api, closeModal, dialogSave, fail, h, hhmm, keyedChange, modalOpen, modalShell, money, newRange, openModal, openPage, pad2, pageFill, pageLoad, rangePicker, replaceKids, shopDate, shopNow, toast, ymd } from './app.js';
import { formErr, shiftDay } from './till_shift.js';

const cashPage = { tab: 'book', range: null, seq: 0, cats: [], book: null, suppliers: [] };

const CASH_METHOD = { cash: 'Tiền mặt', transfer: 'Chuyển khoản' };

// "DD/MM HH:MM" in shop time.
function cashWhen(iso) { const d = shopDate(iso); return pad2(d.getUTCDate()) + '/' + pad2(d.getUTCMonth() + 1) + ' ' + hhmm(d); }
// Every character but the digits is ignored.
export function cashAmount(input) { const v = parseInt(String(input.value).replace(/\D/g, ''), 10); return isNaN(v) ? 0 : v; }
export function cashAmountInput(id, value) {
  const input = h('input', { id: id, class: 'input num', type: 'text', inputmode: 'numeric', autocomplete: 'off', value: value ? dotted(value) : '' });
  input.addEventListener('input', function () { const v = cashAmount(input); input.value = v ? dotted(v) : ''; });
  return input;
}
export function cashPhotoInput(id) { return h('input', { id: id, class: 'input', type: 'file', accept: 'image/*', capture: 'environment' }); }
// Uploads the chosen photo to the new entry; a failed upload leaves the entry without one, quietly.
export async function cashPhotoUpload(entryID, input) {
  const file = input.files && input.files[0];
  if (!file) return;
  const form = new FormData();
  form.append('image', file);
  try { await postForm('/api/cashbook/' + entryID + '/photo', form); } catch (e) { /* the entry stands without its photo */ }
}
// The categories of one kind for a new entry, without the one the supplier payments use.
export function cashCatsOf(cats, kind) { return cats.filter(function (c) { return c.kind === kind && c.system !== 'supplier' && c.active; }); }
export function cashTwoWay(options, value, onChange) {
  const wrap = h('div', { class: 'chips cash-switch', role: 'group' });
  function draw() {
    replaceKids(wrap, options.map(function (o) {
      return h('button', { class: 'chip' + (o[0] === value ? ' on' : ''), type: 'button', 'data-value': o[0], text: o[1], 'aria-pressed': o[0] === value ? 'true' : 'false',
        onclick: function () { value = o[0]; draw(); onChange(value); } });
    }));
  }
  draw();
  return wrap;
}

// ---------- Page ----------

function openCashbookPage() {
  openPage('cashbook', 'Sổ thu chi & công nợ');
  if (!cashPage.range) cashPage.range = newRange('month');
  loadCashbookPage();
}

function cashQuery() { return 'from=' + cashPage.range.from + '&to=' + cashPage.range.to; }

function cashTools() {
  const tools = [];
  if (cashPage.tab === 'book') tools.push(rangePicker(cashPage.range, function () { loadCashbookPage(); }));
  tools.push(h('a', { id: 'cashXlsx', class: 'btn', href: '/api/cashbook/export.xlsx?' + cashQuery(), download: '', text: 'Xuất Excel' }));
  $('pageTools').replaceChildren.apply($('pageTools'), tools);
}

async function loadCashbookPage() {
  cashTools();
  const book = cashPage.tab === 'book';
  const res = await pageLoad('cashbook', cashPage, book ? ['/api/cashbook/categories?all=1', '/api/cashbook?' + cashQuery()]
    : [api('GET', '/api/suppliers').catch(function () { return []; })]);
  if (!res) return;
  const data = book ? res : res[0];
  const tabs = h('div', { class: 'tabs', role: 'tablist' }, [['book', 'Sổ thu chi'], ['suppliers', 'Công nợ nhà cung cấp']].map(function (t) {
    return h('button', { class: 'tab' + (cashPage.tab === t[0] ? ' on' : ''), type: 'button', role: 'tab', id: 'cashTab_' + t[0], text: t[1],
      'aria-selected': cashPage.tab === t[0] ? 'true' : 'false', onclick: function () { cashPage.tab = t[0]; loadCashbookPage(); } });
  }));
  if (cashPage.tab === 'book') {
    cashPage.cats = data[0] || [];
    cashPage.book = data[1];
    pageFill([tabs].concat(cashBookBody(cashPage.book)));
  } else {
    cashPage.suppliers = Array.isArray(data) ? data : [];
    pageFill([tabs].concat(supplierBody(cashPage.suppliers)));
  }
}

export function cashFigure(id, label, value, sub, warn) {
  return h('div', { class: 'card cash-fig' + (warn ? ' warn' : ''), id: id },
    h('div', { class: 'muted small', text: label }),
    h('div', { class: 'cash-fig-value num', text: value }),
    sub ? h('div', { class: 'muted small', text: sub }) : null);
}

function cashBookBody(b) {
  const figs = h('div', { class: 'cash-figs' },
    cashFigure('cashExpense', 'Tổng chi', money(b.expense), 'trả NCC ' + money(b.supplier_paid)),
    cashFigure('cashIncome', 'Tổng thu khác', money(b.income)),
    cashFigure('cashOut', 'Chi tiền mặt', money(b.cash_out), 'từ két ' + money(b.drawer_out)),
    cashFigure('cashTransfer', 'Chi chuyển khoản', money(b.transfer_out)),
    cashFigure('cashDue', 'Đang nợ NCC', money(b.supplier_due), '', b.supplier_due > 0));
  const rows = b.entries.map(function (e) {
    const note = [e.note ? h('span', { text: e.note }) : null];
    if (e.voided) note.push(h('div', { class: 'cash-void-reason', text: 'Huỷ: ' + (e.void_reason || '') }));
    if (e.photo) note.push(h('a', { class: 'cash-photo', href: '/api/stock/photos/' + encodeURIComponent(e.photo), target: '_blank', rel: 'noopener', text: 'ảnh' }));
    return h('tr', { class: e.voided ? 'cash-voided' : '', 'data-entry': String(e.id) },
      h('td', { class: 'num', text: cashWhen(e.at) }),
      h('td', {}, h('strong', { text: e.category }), e.supplier ? h('div', { class: 'muted small', text: e.supplier }) : null),
      h('td', { class: 'num', text: e.kind === 'income' ? money(e.amount) : '' }),
      h('td', { class: 'num', text: e.kind === 'expense' ? money(e.amount) : '' }),
      h('td', { text: (CASH_METHOD[e.method] || e.method) + (e.drawer ? ' · két' : '') }),
      h('td', {}, note),
      h('td', { text: e.staff }),
      h('td', {}, e.voided ? null : h('button', { class: 'btn sm ghost', type: 'button', text: 'Huỷ', 'data-void': String(e.id), onclick: function () { cashVoidDialog(e); } })));
  });
  const cut = b.truncated
    ? h('p', { id: 'cashCut', class: 'alert warn', text: 'Danh sách chỉ hiện ' + dotted(b.entries.length) + ' khoản mới nhất trong ' + dotted(b.entry_count) + ' khoản của kỳ; các số tổng tính trên cả kỳ.' })
    : null;
  const book = h('div', { class: 'card', id: 'cashBook' },
    h('div', { class: 'card-head' }, h('h2', { class: 'card-title', text: 'Sổ thu chi' }),
      h('div', { class: 'cash-actions' },
        h('button', { id: 'cashAddExpense', class: 'btn primary', type: 'button', text: '+ Phiếu chi', onclick: function () { cashEntryDialog('expense'); } }),
        h('button', { id: 'cashAddIncome', class: 'btn', type: 'button', text: '+ Phiếu thu', onclick: function () { cashEntryDialog('income'); } }),
        h('button', { id: 'cashWages', class: 'btn', type: 'button', text: 'Ghi lương từ chấm công', onclick: function () { cashWagesDialog(); } }),
        h('button', { id: 'cashCats', class: 'btn', type: 'button', text: 'Danh mục', onclick: function () { cashCategoriesDialog(); } }))),
    cut,
    rows.length ? h('div', { class: 'tbl-wrap' }, h('table', { class: 'tbl', id: 'cashTable' },
      h('thead', {}, h('tr', {}, ['Thời gian', 'Khoản', 'Thu', 'Chi', 'Hình thức', 'Ghi chú', 'Người ghi', ''].map(function (t) { return h('th', { text: t }); }))),
      h('tbody', {}, rows))) : h('p', { class: 'muted', text: 'Chưa có khoản nào trong kỳ này.' }));
  const cats = b.by_category.length ? h('div', { class: 'card', id: 'cashByCat' },
    h('h2', { class: 'card-title', text: 'Theo danh mục' }),
    h('table', { class: 'tbl' }, h('tbody', {}, b.by_category.map(function (c) {
      return h('tr', {}, h('td', { text: c.category }), h('td', { text: c.kind === 'income' ? 'Thu' : 'Chi' }), h('td', { class: 'num', text: money(c.amount) }));
    })))) : null;
  return [figs, book, cats, h('p', { class: 'muted small', text: 'Tiền trả nhà cung cấp (khi nhập kho hoặc trả nợ) là tiền mua hàng: không tính là chi phí trong báo cáo lãi lỗ (đã nằm trong giá vốn). Huỷ phiếu cần PIN chủ, phiếu vẫn còn trong sổ (gạch ngang).' })];
}

// ---------- Book dialogs ----------

function cashEntryDialog(kind) {
  const cats = cashCatsOf(cashPage.cats, kind);
  const cat = menuSelect(cats.map(function (c) { return [c.id, c.name]; }), cats.length ? cats[0].id : '', { id: 'cashCat' });
  const amount = cashAmountInput('cashAmount');
  let method = 'transfer';
  const drawer = h('input', { id: 'cashDrawer', type: 'checkbox' });
  const drawerRow = h('label', { class: 'check hidden' }, drawer, kind === 'expense' ? ' Lấy từ két (ca đang mở)' : ' Bỏ vào két (ca đang mở)');
  const methods = cashTwoWay([['transfer', 'Chuyển khoản'], ['cash', 'Tiền mặt']], method, function (v) { method = v; drawerRow.classList.toggle('hidden', v !== 'cash'); });
  const note = h('textarea', { id: 'cashNote', class: 'input', maxlength: '300', rows: '2' });
  const photo = cashPhotoInput('cashPhoto');
  const err = formErr();
  const record = keyedChange();
  const save = h('button', { id: 'cashSave', class: 'btn primary', type: 'button', text: 'Lưu', onclick: async function () {
    err.textContent = '';
    const v = cashAmount(amount);
    if (!v) { err.textContent = 'Nhập số tiền'; return; }
    await dialogSave(save, err, async function () {
      const r = await record('POST', '/api/cashbook', { kind: kind, category_id: Number(cat.value), amount: v, method: method, drawer: method === 'cash' && drawer.checked, note: note.value });
      await cashPhotoUpload(r.id, photo);
    }, 'Đã ghi ' + money(v), loadCashbookPage);
  } });
  const box = modalShell(kind === 'expense' ? 'Phiếu chi' : 'Phiếu thu', [
    menuField('Danh mục', cat), menuField('Số tiền', amount), menuField('Hình thức', methods), drawerRow,
    menuField('Ghi chú', note), menuField('Ảnh hoá đơn (không bắt buộc)', photo), err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]);
  box.dataset.dialog = 'cash-entry';
  openModal(box);
}

function cashVoidDialog(e) {
  const reason = h('input', { id: 'cashVoidReason', class: 'input', type: 'text', maxlength: '200' });
  const err = formErr();
  const go = h('button', { id: 'cashVoidGo', class: 'btn danger', type: 'button', text: 'Huỷ phiếu', onclick: async function () {
    err.textContent = '';
    if (!reason.value.trim()) { err.textContent = 'Nhập lý do huỷ'; return; }
    go.disabled = true;
    try {
      await api('POST', '/api/cashbook/' + e.id + '/void', { reason: reason.value });
    } catch (x) { err.textContent = x.message; go.disabled = false; return; }
    closeModal();
    toast('Đã huỷ phiếu');
    loadCashbookPage();
  } });
  const box = modalShell('Huỷ phiếu ' + money(e.amount), [
    h('p', { text: e.category + ' · ' + cashWhen(e.at) + (e.note ? ' · ' + e.note : '') }),
    menuField('Lý do huỷ', reason), err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Đóng', onclick: function () { closeModal(); } }), go], true);
  box.dataset.dialog = 'cash-void';
  openModal(box);
}

function cashWagesDialog() {
  const today = ymd(shopNow());
  const from = h('input', { id: 'wagesFrom', class: 'input', type: 'date', value: today.slice(0, 8) + '01' });
  const to = h('input', { id: 'wagesTo', class: 'input', type: 'date', value: today });
  let method = 'transfer';
  const methods = cashTwoWay([['transfer', 'Chuyển khoản'], ['cash', 'Tiền mặt']], method, function (v) { method = v; });
  const preview = h('p', { id: 'wagesPreview', class: 'cash-preview' });
  const err = formErr();
  let ask = 0;
  async function estimate() {
    const n = ++ask;
    try {
      const t = await api('GET', '/api/timesheet?from=' + from.value + '&to=' + (to.value || from.value));
      if (n !== ask) return;
      const paid = (t.staff || []).filter(function (s) { return s.wage > 0; });
      const sum = paid.reduce(function (a, s) { return a + s.wage; }, 0);
      preview.textContent = 'Lương ước tính: ' + money(sum) + (paid.length ? ' (' + paid.map(function (s) { return s.name + ' ' + money(s.wage); }).join(', ') + ')' : '');
    } catch (e) {
      if (n === ask) preview.textContent = e.message;
    }
  }
  from.addEventListener('change', estimate);
  to.addEventListener('change', estimate);
  const go = h('button', { id: 'wagesGo', class: 'btn primary', type: 'button', text: 'Ghi sổ', onclick: async function () {
    err.textContent = '';
    go.disabled = true;
    let r;
    try {
      r = await api('POST', '/api/cashbook/wages', { from: from.value, to: to.value || from.value, method: method });
    } catch (e) { err.textContent = e.message; go.disabled = false; return; }
    closeModal();
    toast('Đã ghi lương ' + money(r.amount));
    loadCashbookPage();
  } });
  const box = modalShell('Ghi lương vào sổ chi', [
    h('div', { class: 'cash-dates' }, menuField('Từ ngày', from), menuField('Đến ngày', to)),
    menuField('Hình thức', methods), preview,
    h('p', { class: 'muted small', text: 'Lấy từ Bảng chấm công (giờ làm × lương giờ). Mỗi khoảng ngày chỉ ghi một lần.' }), err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), go]);
  box.dataset.dialog = 'cash-wages';
  openModal(box);
  estimate();
}

async function cashCategoriesDialog() {
  let all;
  try { all = await api('GET', '/api/cashbook/categories?all=1'); } catch (e) { fail(e); return; }
  const rows = [];
  const list = h('div', { id: 'cashCatRows', class: 'cash-cat-rows' });
  function addRow(c) {
    const name = h('input', { class: 'input', type: 'text', maxlength: '40', value: c.name || '', 'aria-label': 'Tên danh mục' });
    const active = h('input', { type: 'checkbox', checked: c.active !== false, disabled: !!c.system, 'aria-label': 'Đang dùng' });
    const r = { id: c.id || 0, kind: c.kind, name: name, active: active };
    rows.push(r);
    list.appendChild(h('div', { class: 'cash-cat-row', 'data-kind': c.kind }, name, h('span', { class: 'muted', text: c.kind === 'income' ? 'Thu' : 'Chi' }), active));
    return name;
  }
  all.forEach(addRow);
  const err = formErr();
  const save = h('button', { id: 'cashCatSave', class: 'btn primary', type: 'button', text: 'Lưu', onclick: async function () {
    err.textContent = '';
    const body = rows.filter(function (r) { return r.name.value.trim(); }).map(function (r) {
      return { id: r.id, name: r.name.value.trim(), kind: r.kind, active: r.active.checked };
    });
    await dialogSave(save, err, function () { return api('PUT', '/api/cashbook/categories', { categories: body }); },
      'Đã lưu danh mục', loadCashbookPage);
  } });
  const box = modalShell('Danh mục thu chi', [
    list,
    h('div', { class: 'cash-actions' },
      h('button', { id: 'cashCatAddExpense', class: 'btn sm', type: 'button', text: '+ Khoản chi', onclick: function () { addRow({ kind: 'expense' }).focus(); } }),
      h('button', { id: 'cashCatAddIncome', class: 'btn sm', type: 'button', text: '+ Khoản thu', onclick: function () { addRow({ kind: 'income' }).focus(); } })),
    h('p', { class: 'muted small', text: 'Bỏ tick để ẩn danh mục (dữ liệu cũ giữ nguyên). Danh mục hệ thống luôn bật.' }), err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]);
  box.dataset.dialog = 'cash-cats';
  openModal(box);
}

// ---------- Suppliers ----------

function supplierBody(list) {
  const due = list.reduce(function (a, s) { return a + (s.balance > 0 ? s.balance : 0); }, 0);
  const rows = list.map(function (s) {
    const sub = [s.phone, s.note].filter(Boolean).join(' · ');
    return h('tr', { class: s.active ? '' : 'cash-voided', 'data-supplier': String(s.id) },
      h('td', {}, h('strong', { text: s.name }), sub ? h('div', { class: 'muted small', text: sub }) : null),
      h('td', { class: 'num', text: money(s.purchased) }),
      h('td', { class: 'num', text: money(s.paid) }),
      h('td', { class: 'num' + (s.balance > 0 ? ' cash-owed' : ''), text: money(s.balance) }),
      h('td', { class: 'num', text: s.last_at ? shiftDay(s.last_at) : '' }),
      h('td', { class: 'cash-actions' },
        s.balance > 0 ? h('button', { class: 'btn sm primary', type: 'button', text: 'Trả nợ', 'data-pay': String(s.id), onclick: function () { supplierPayDialog(s); } }) : null,
        h('button', { class: 'btn sm ghost', type: 'button', text: 'Lịch sử', onclick: function () { supplierHistoryDialog(s.id); } }),
        h('button', { class: 'btn sm ghost', type: 'button', text: 'Sửa', onclick: function () { supplierDialog(s); } })));
  });
  return [
    h('div', { class: 'cash-figs' }, cashFigure('supDue', 'Tổng nợ nhà cung cấp', money(due), '', due > 0)),
    h('div', { class: 'card', id: 'supCard' },
      h('div', { class: 'card-head' }, h('h2', { class: 'card-title', text: 'Nhà cung cấp' }),
        h('button', { id: 'supAdd', class: 'btn primary', type: 'button', text: '+ Nhà cung cấp', onclick: function () { supplierDialog(null); } })),
      rows.length ? h('div', { class: 'tbl-wrap' }, h('table', { class: 'tbl', id: 'supTable' },
        h('thead', {}, h('tr', {}, ['Nhà cung cấp', 'Tổng nhập', 'Đã trả', 'Còn nợ', 'Lần nhập cuối', ''].map(function (t) { return h('th', { text: t }); }))),
        h('tbody', {}, rows))) : h('p', { class: 'muted', text: 'Chưa có nhà cung cấp.' })),
    h('p', { class: 'muted small', text: 'Nợ phát sinh khi phiếu nhập kho trả chưa đủ. Trả nợ cần PIN chủ (nhập lại nếu quá 30 phút).' }),
  ];
}

function supplierDialog(s) {
  const name = h('input', { id: 'supName', class: 'input', type: 'text', maxlength: '80', value: s ? s.name : '' });
  const phone = h('input', { id: 'supPhone', class: 'input', type: 'tel', maxlength: '20', value: s ? s.phone : '' });
  const note = h('input', { id: 'supNote', class: 'input', type: 'text', maxlength: '200', value: s ? s.note : '' });
  const active = h('input', { id: 'supActive', type: 'checkbox', checked: !s || s.active });
  const err = formErr();
  const save = h('button', { id: 'supSave', class: 'btn primary', type: 'button', text: 'Lưu', onclick: async function () {
    err.textContent = '';
    save.disabled = true;
    const body = { name: name.value, phone: phone.value, note: note.value, active: active.checked };
    try {
      if (s) await api('PUT', '/api/suppliers/' + s.id, body); else await api('POST', '/api/suppliers', body);
    } catch (e) { err.textContent = e.message; save.disabled = false; return; }
    closeModal();
    loadCashbookPage();
  } });
  const box = modalShell(s ? 'Sửa nhà cung cấp' : 'Thêm nhà cung cấp', [
    menuField('Tên', name), menuField('SĐT', phone), menuField('Ghi chú', note),
    s ? h('label', { class: 'check' }, active, ' Đang giao dịch') : null, err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save], true);
  box.dataset.dialog = 'supplier';
  openModal(box);
}

function supplierPayDialog(s) {
  const amount = cashAmountInput('supPayAmount', s.balance);
  let method = 'transfer';
  const drawer = h('input', { id: 'supPayDrawer', type: 'checkbox' });
  const drawerRow = h('label', { class: 'check hidden' }, drawer, ' Lấy từ két (ca đang mở)');
  const methods = cashTwoWay([['transfer', 'Chuyển khoản'], ['cash', 'Tiền mặt']], method, function (v) { method = v; drawerRow.classList.toggle('hidden', v !== 'cash'); });
  const note = h('input', { id: 'supPayNote', class: 'input', type: 'text', maxlength: '300' });
  const err = formErr();
  const go = h('button', { id: 'supPayGo', class: 'btn primary', type: 'button', text: 'Ghi trả nợ', onclick: async function () {
    err.textContent = '';
    go.disabled = true;
    try {
      await api('POST', '/api/suppliers/' + s.id + '/pay', { amount: cashAmount(amount), method: method, drawer: method === 'cash' && drawer.checked, note: note.value });
    } catch (e) { err.textContent = e.message; go.disabled = false; return; }
    closeModal();
    toast('Đã ghi trả nợ');
    loadCashbookPage();
  } });
  const box = modalShell('Trả nợ · ' + s.name, [
    h('p', { text: 'Đang nợ ' + money(s.balance) }),
    menuField('Số tiền', amount), menuField('Hình thức', methods), drawerRow, menuField('Ghi chú', note), err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), go], true);
  box.dataset.dialog = 'supplier-pay';
  openModal(box);
}

async function supplierHistoryDialog(id) {
  let s;
  try { s = await api('GET', '/api/suppliers/' + id); } catch (e) { fail(e); return; }
  const rows = (s.history || []).map(function (t) {
    const stockIn = t.kind === 'stock_in';
    return h('tr', { class: t.voided ? 'cash-voided' : '' },
      h('td', { class: 'num', text: shiftDay(t.at) }),
      h('td', { text: stockIn ? 'Nhập kho #' + t.id : 'Trả tiền (' + (CASH_METHOD[t.method] || t.method) + ')' }),
      h('td', { class: 'num', text: stockIn ? money(t.amount) : '' }),
      h('td', { class: 'num', text: stockIn ? '' : money(t.amount) }),
      h('td', { text: t.note || '' }),
      h('td', { text: t.staff }));
  });
  const box = modalShell(s.name + ' · còn nợ ' + money(s.balance), [
    rows.length ? h('table', { class: 'tbl', id: 'supHistory' },
      h('thead', {}, h('tr', {}, ['Ngày', 'Loại', 'Nhập', 'Trả', 'Ghi chú', 'Người ghi'].map(function (t) { return h('th', { text: t }); }))),
      h('tbody', {}, rows)) : h('p', { class: 'muted', text: 'Chưa có giao dịch.' }),
  ], [h('button', { class: 'btn', type: 'button', text: 'Đóng', onclick: function () { closeModal(); } })]);
  box.classList.add('wide');
  box.dataset.dialog = 'supplier-history';
  openModal(box);
}

register({
  id: 'cashbook', open: openCashbookPage, events: ['cashbook', 'order_paid', 'stock', 'shift'],
  // A live reload never replaces the page under an open dialog.
  load: function () { if (!modalOpen()) loadCashbookPage(); },
  nav: { id: 'navCashbook', label: 'Sổ thu chi & công nợ', icon: 'inbox', group: 'fin', rank: 20 },
});
