// The till's "Thu chi tại két" dialog, from the shift menu: cash taken from or put into the drawer
// of the open shift, with an optional receipt photo, and what this shift's drawer already holds.

import { menuField } from './menu_admin.js';
import { cashAmount, cashAmountInput, cashCatsOf, cashPhotoInput, cashPhotoUpload, cashTwoWay } from './cashbook.js';
import { $, api, closeModal, dialogSave, fail, h, hhmm, keyedChange, modalShell, money, openModal, replaceKids, shopDate } from './app.js';
import { formErr, loadShift, shiftMenuAdd } from './till_shift.js';

async function tillCashDialog() {
  let cats = [];
  try { cats = await api('GET', '/api/cashbook/categories'); } catch (e) { fail(e); return; }
  let kind = 'expense';
  const cat = h('select', { id: 'tillCashCat', class: 'input' });
  function drawCats() {
    replaceKids(cat, cashCatsOf(cats, kind).map(function (c) { return h('option', { value: c.id, text: c.name }); }));
  }
  drawCats();
  const sw = cashTwoWay([['expense', 'Chi tiền từ két'], ['income', 'Bỏ tiền vào két']], kind, function (v) { kind = v; drawCats(); });
  const amount = cashAmountInput('tillCashAmount');
  const note = h('textarea', { id: 'tillCashNote', class: 'input', maxlength: '300', rows: '2' });
  const photo = cashPhotoInput('tillCashPhoto');
  const list = h('div', { id: 'tillCashList' });
  const err = formErr();
  const record = keyedChange();
  const save = h('button', { id: 'tillCashSave', class: 'btn primary', type: 'button', text: 'Ghi sổ', onclick: async function () {
    err.textContent = '';
    const v = cashAmount(amount);
    if (!v) { err.textContent = 'Nhập số tiền'; return; }
    if (!note.value.trim()) { err.textContent = 'Nhập ghi chú'; return; }
    await dialogSave(save, err, async function () {
      const r = await record('POST', '/api/cashbook', { kind: kind, category_id: Number(cat.value), amount: v, method: 'cash', drawer: true, note: note.value });
      await cashPhotoUpload(r.id, photo);
    }, (kind === 'expense' ? 'Đã ghi chi ' : 'Đã ghi thu ') + money(v), loadShift);
  } });
  const box = modalShell('Thu chi tại két', [
    sw, menuField('Danh mục', cat), menuField('Số tiền', amount), menuField('Ghi chú', note),
    menuField('Ảnh hoá đơn (không bắt buộc)', photo), list,
    h('p', { class: 'muted small', text: 'Tiền chi từ két được trừ vào tiền mặt phải có khi chốt ca. Chủ quán xem trong Sổ thu chi và Nhật ký.' }), err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]);
  box.dataset.dialog = 'till-cash';
  openModal(box);
  // This shift's drawer (the owner sees today's book); a failed read just leaves the list out.
  try {
    const b = await api('GET', '/api/cashbook');
    if (!b.entries.length || $('modalBox') !== box) return;
    replaceKids(list, h('h3', { class: 'cash-sub', text: 'Trong ca này' }), h('ul', { class: 'cash-list' }, b.entries.map(function (e) {
      return h('li', { class: e.voided ? 'cash-voided' : '' },
        h('span', { class: 'num', text: hhmm(shopDate(e.at)) }), h('span', { text: e.category }),
        h('span', { class: 'num', text: (e.kind === 'expense' ? '-' : '+') + money(e.amount) }), h('span', { class: 'muted', text: e.note }));
    })));
  } catch (e) { /* the dialog works without the list */ }
}

shiftMenuAdd('shiftCash', 'Chi tiền / bỏ tiền vào két', 'inbox', tillCashDialog);
