// The till's "Thu chi tại két" dialog, from the shift menu: cash taken from or put into the drawer
// of the open shift, with an optional receipt photo, and what this shift's drawer already holds.
'use strict';

async function tillCashDialog() {
  var cats = [];
  try { cats = await api('GET', '/api/cashbook/categories'); } catch (e) { fail(e); return; }
  var kind = 'expense';
  var cat = h('select', { id: 'tillCashCat', class: 'input' });
  function drawCats() {
    cat.replaceChildren(cashCatsOf(cats, kind).map(function (c) { return h('option', { value: c.id, text: c.name }); }));
  }
  drawCats();
  var sw = cashTwoWay([['expense', 'Chi tiền từ két'], ['income', 'Bỏ tiền vào két']], kind, function (v) { kind = v; drawCats(); });
  var amount = cashAmountInput('tillCashAmount');
  var note = h('textarea', { id: 'tillCashNote', class: 'input', maxlength: '300', rows: '2' });
  var photo = cashPhotoInput('tillCashPhoto');
  var list = h('div', { id: 'tillCashList' });
  var err = formErr();
  var record = keyedChange();
  var save = h('button', { id: 'tillCashSave', class: 'btn primary', type: 'button', text: 'Ghi sổ', onclick: async function () {
    err.textContent = '';
    var v = cashAmount(amount);
    if (!v) { err.textContent = 'Nhập số tiền'; return; }
    if (!note.value.trim()) { err.textContent = 'Nhập ghi chú'; return; }
    save.disabled = true;
    var r;
    try {
      r = await record('POST', '/api/cashbook', { kind: kind, category_id: Number(cat.value), amount: v, method: 'cash', drawer: true, note: note.value });
    } catch (e) { err.textContent = e.message; save.disabled = false; return; }
    await cashPhotoUpload(r.id, photo);
    closeModal();
    toast((kind === 'expense' ? 'Đã ghi chi ' : 'Đã ghi thu ') + money(v));
    if (typeof loadShift === 'function') loadShift();
  } });
  var box = modalShell('Thu chi tại két', [
    sw, menuField('Danh mục', cat), menuField('Số tiền', amount), menuField('Ghi chú', note),
    menuField('Ảnh hoá đơn (không bắt buộc)', photo), list,
    h('p', { class: 'muted small', text: 'Tiền chi từ két được trừ vào tiền mặt phải có khi chốt ca. Chủ quán xem trong Sổ thu chi và Nhật ký.' }), err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]);
  box.dataset.dialog = 'till-cash';
  openModal(box);
  // This shift's drawer (the owner sees today's book); a failed read just leaves the list out.
  try {
    var b = await api('GET', '/api/cashbook');
    if (!b.entries.length || $('modalBox') !== box) return;
    list.replaceChildren(h('h3', { class: 'cash-sub', text: 'Trong ca này' }), h('ul', { class: 'cash-list' }, b.entries.map(function (e) {
      return h('li', { class: e.voided ? 'cash-voided' : '' },
        h('span', { class: 'num', text: hhmm(shopDate(e.at)) }), h('span', { text: e.category }),
        h('span', { class: 'num', text: (e.kind === 'expense' ? '-' : '+') + money(e.amount) }), h('span', { class: 'muted', text: e.note }));
    })));
  } catch (e) { /* the dialog works without the list */ }
}

shiftMenuAdd('shiftCash', 'Chi tiền / bỏ tiền vào két', 'inbox', tillCashDialog);
