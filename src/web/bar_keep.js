// Keeping bottles: a guest keeps a bottle sold on a bill at the bar (its photo is uploaded once the
// bottle exists), and the owner corrects what is left, the shelf, the expiry and the note, changes
// the photo or removes the bottle. Loaded after bar.js (unitText, loadBarPage).

// A sold line that can become a bottle: not cancelled, sold for money, no pour, no time charge.

import { menuField, menuSelect, postForm } from './menu_admin.js';
import { api, closeModal, confirmBox, fail, h, modalShell, money, openModal, replaceKids, shopDate, toast, ymd } from './app.js';
import { loadBarPage } from './bar.js';

export function keepableLines(b) {
  return (b && b.items || []).filter(function (l) {
    return l.status !== 'cancelled' && l.unit_price > 0 && !l.bottle_id && !l.time_session_id;
  });
}

// The shop date n days from today, "YYYY-MM-DD".
export function shopDayFromNow(n) { return ymd(shopDate(Date.now() + n * 86400000)); }

function photoPicker(id) {
  return h('input', { id: id, class: 'input', type: 'file', accept: 'image/jpeg,image/png,image/webp', capture: 'environment' });
}

async function uploadBottlePhoto(id, file) {
  const form = new FormData();
  form.append('image', file);
  return postForm('/api/bottles/' + id + '/photo', form);
}

export function bottlePhoto(b, cls) {
  return b.photo ? h('img', { class: cls || 'bottle-photo', src: '/api/images/' + encodeURIComponent(b.photo), alt: 'Ảnh chai ' + b.item, loading: 'lazy' }) : null;
}

// Registers a bottle from a line of bill b; the phone and name come from the tab, else the bill's
// guest. A masked tab phone goes back as shown: the server takes the tab's number for it.
export function keepDialog(b, done) {
  const lines = keepableLines(b);
  if (!lines.length) { toast('Hoá đơn chưa có chai nào để gửi', true); return; }
  const line = menuSelect(lines.map(function (l) { return [l.id, l.name + ' · ' + money(l.unit_price)]; }), lines[lines.length - 1].id, { id: 'keepLine' });
  const tabName = b.tab && b.tab.name.indexOf('***') !== 0 ? b.tab.name : '';
  const phone = h('input', { id: 'keepPhone', class: 'input', type: 'tel', autocomplete: 'off', value: b.tab && b.tab.phone || '' });
  const name = h('input', { id: 'keepName', class: 'input', type: 'text', maxlength: '60', autocomplete: 'off', value: tabName || (b.customer && b.customer.name) || '' });
  let unit = 'pct';
  const units = h('div', { class: 'chips', role: 'group', 'aria-label': 'Đơn vị' });
  const initial = h('input', { id: 'keepInitial', class: 'input', type: 'number', inputmode: 'numeric', min: '1', max: '200', value: '20' });
  const remaining = h('input', { id: 'keepRemaining', class: 'input', type: 'number', inputmode: 'numeric', min: '1', value: '70' });
  const shotsField = menuField('Số shot của chai', initial);
  const leftLabel = h('span', { class: 'field-label', text: 'Còn lại (%)' });
  function drawUnits() {
    replaceKids(units, [['pct', 'Theo %'], ['shot', 'Theo shot']].map(function (u) {
      return h('button', { class: 'chip' + (unit === u[0] ? ' on' : ''), type: 'button', 'data-unit': u[0], 'aria-pressed': unit === u[0] ? 'true' : 'false', text: u[1], onclick: function () {
        if (unit === u[0]) return;
        unit = u[0];
        remaining.value = unit === 'pct' ? '70' : initial.value;
        drawUnits();
      } });
    }));
    shotsField.hidden = unit !== 'shot';
    leftLabel.textContent = unit === 'pct' ? 'Còn lại (%)' : 'Số shot còn lại';
  }
  drawUnits();
  const shelf = h('input', { id: 'keepShelf', class: 'input', type: 'text', maxlength: '20', autocomplete: 'off', placeholder: 'VD: A-03' });
  const expiry = h('input', { id: 'keepExpiry', class: 'input', type: 'date', value: shopDayFromNow(90), min: shopDayFromNow(1) });
  const note = h('input', { id: 'keepNote', class: 'input', type: 'text', maxlength: '200', autocomplete: 'off' });
  const photo = photoPicker('keepPhoto');
  const err = h('div', { id: 'keepErr', class: 'form-err', role: 'alert' });
  const save = h('button', { id: 'keepSave', class: 'btn primary', type: 'button', text: 'Gửi rượu' });
  save.addEventListener('click', async function () {
    const body = { order_item_id: Number(line.value), phone: phone.value, name: name.value, unit: unit,
      initial: unit === 'shot' ? Number(initial.value) : 100, remaining: Number(remaining.value),
      shelf: shelf.value, note: note.value, expires_on: expiry.value };
    save.disabled = true;
    let bottle;
    try {
      bottle = await api('POST', '/api/bottles', body);
    } catch (e) {
      err.textContent = e.message;
      save.disabled = false;
      return;
    }
    closeModal();
    const said = 'Đã gửi ' + bottle.item + ' (còn ' + bottle.left + ')' + (bottle.shelf ? ' · kệ ' + bottle.shelf : '');
    if (photo.files.length) {
      // The bottle stands either way; only the picture is missing.
      try { await uploadBottlePhoto(bottle.id, photo.files[0]); } catch (e) { toast(said + '. Chưa lưu được ảnh: ' + e.message, 'warn'); done(bottle); return; }
    }
    toast(said);
    done(bottle);
  });
  openModal(modalShell('Gửi rượu (khách giữ chai)', [
    menuField('Chai đã bán', line),
    h('div', { class: 'field-row' }, menuField('Số điện thoại khách', phone), menuField('Tên khách', name)),
    units,
    h('div', { class: 'field-row' }, shotsField, h('label', { class: 'field' }, leftLabel, remaining)),
    h('div', { class: 'field-row' }, menuField('Kệ', shelf), menuField('Hạn gửi', expiry)),
    menuField('Ghi chú', note),
    menuField('Ảnh chai', photo),
    err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]));
}

// The owner's part of a bottle's sheet: correct it, change its photo, or remove it with a reason.
export function bottleOwnerForm(b) {
  const remaining = h('input', { id: 'editRemaining', class: 'input', type: 'number', inputmode: 'numeric', min: '1', max: String(b.initial), value: String(b.remaining) });
  const shelf = h('input', { id: 'editShelf', class: 'input', type: 'text', maxlength: '20', autocomplete: 'off', value: b.shelf || '' });
  const expiry = h('input', { id: 'editExpiry', class: 'input', type: 'date', value: b.expires_on });
  const note = h('input', { id: 'editNote', class: 'input', type: 'text', maxlength: '200', autocomplete: 'off', value: b.note || '' });
  const photo = photoPicker('editPhoto');
  const err = h('div', { id: 'editErr', class: 'form-err', role: 'alert' });
  async function send(body, said) {
    try { await api('PUT', '/api/bottles/' + b.id, body); } catch (e) {
      // The removal's confirmation replaced the sheet.
      if (err.isConnected) err.textContent = e.message; else fail(e);
      return;
    }
    closeModal();
    toast(said);
    loadBarPage();
  }
  photo.addEventListener('change', async function () {
    if (!photo.files.length) return;
    try { await uploadBottlePhoto(b.id, photo.files[0]); } catch (e) { err.textContent = e.message; return; }
    closeModal();
    toast('Đã đổi ảnh chai');
    loadBarPage();
  });
  const save = h('button', { id: 'editSave', class: 'btn primary', type: 'button', text: 'Lưu', onclick: function () {
    send({ name: b.name, remaining: Number(remaining.value), shelf: shelf.value, note: note.value, expires_on: expiry.value }, 'Đã lưu chai');
  } });
  const remove = h('button', { id: 'editRemove', class: 'btn danger', type: 'button', text: 'Huỷ chai', onclick: async function () {
    const reason = note.value.trim();
    if (!reason) { err.textContent = 'Ghi lý do huỷ chai vào ô ghi chú'; note.focus(); return; }
    if (!(await confirmBox('Huỷ chai gửi', b.item + ' (còn ' + b.left + ') của ' + (b.name || b.phone) + ': ' + reason, 'Huỷ chai'))) return;
    send({ remove: true, note: reason }, 'Đã huỷ chai');
  } });
  return h('div', { class: 'bottle-edit' },
    h('h3', { class: 'bar-head', text: 'Chủ quán sửa chai' }),
    h('div', { class: 'field-row' }, menuField(b.unit === 'pct' ? 'Còn lại (%)' : 'Số shot còn lại (tối đa ' + b.initial + ')', remaining), menuField('Kệ', shelf)),
    h('div', { class: 'field-row' }, menuField('Hạn gửi', expiry), menuField('Ghi chú (lý do khi huỷ)', note)),
    menuField(b.photo ? 'Đổi ảnh chai' : 'Thêm ảnh chai', photo),
    err,
    h('div', { class: 'bar-btns' }, save, remove));
}
