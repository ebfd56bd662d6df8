// The owner's page of delivery-app channels: each app's commission, its default price rule and the
// dishes' own prices on it. Loaded after menu_admin.js, whose form helpers it uses.

import { register } from './registry.js';
import { deleteButton, dotted, menuField, menuSelect, parsePrice } from './menu_admin.js';
import { $, api, closeModal, dialogSave, h, modalShell, money, openModal, openPage, pageFill, pageLoad, replaceKids } from './app.js';
import { tableLabels } from './backoffice.js';

const chanPage = { list: [], menu: [], seq: 0 };

const ROUND_CHOICES = [[1, 'Không làm tròn'], [100, '100đ'], [500, '500đ'], [1000, '1.000đ']];

// Basis points as a percentage: 2250 -> "22,5%".
function pctLabel(bp) {
  const v = Math.round(Number(bp) || 0);
  const frac = String(Math.abs(v) % 100).padStart(2, '0').replace(/0+$/, '');
  return (v < 0 ? '-' : '') + Math.floor(Math.abs(v) / 100) + (frac ? ',' + frac : '') + '%';
}

// A typed percentage ("22,5" or "22.5") as basis points; null when it is not a number.
function parsePct(text) {
  const t = String(text || '').trim().replace(/%$/, '').trim().replace(',', '.');
  if (!/^\d+(\.\d+)?$/.test(t)) return null;
  return Math.round(parseFloat(t) * 100);
}

// The channel's price for a dish without an own price: the menu price plus the markup, rounded
// half up to the channel's step (the server applies the same rule to bill lines).
function chanDefault(ch, menuPrice) {
  if (!ch.markup_bp) return menuPrice;
  const r = ch.round_to > 0 ? ch.round_to : 1;
  return r * Math.floor((menuPrice * (10000 + ch.markup_bp) + r * 5000) / (r * 10000));
}

function roundText(r) {
  const c = ROUND_CHOICES.find(function (x) { return x[0] === r; });
  return c ? c[1] : money(r);
}

export function openChannelsPage() {
  openPage('channels', 'Kênh app giao hàng');
  replaceKids($('pageTools'), h('button', {
    id: 'chanAdd', class: 'btn primary', type: 'button', text: '+ Thêm kênh', onclick: function () { channelDialog(null); },
  }));
  loadChannelsPage();
}

async function loadChannelsPage() {
  const res = await pageLoad('channels', chanPage, ['/api/channels?all=1', '/api/menu']);
  if (!res) return;
  chanPage.list = Array.isArray(res[0]) ? res[0] : [];
  chanPage.menu = Array.isArray(res[1]) ? res[1] : [];
  pageFill([
    h('p', { class: 'muted', text: 'Đơn từ GrabFood, ShopeeFood… nhập tay ở màn bán hàng (Mang về). Mỗi kênh có hoa hồng riêng để báo cáo tính tiền quán thực nhận, và giá bán riêng: mặc định là giá thực đơn cộng thêm %, hoặc giá đặt riêng cho từng món.' }),
    h('div', { id: 'chanList' }, chanPage.list.map(channelCard)),
  ]);
}

function channelCard(ch) {
  const own = Object.keys(ch.prices || {}).length;
  const rule = ch.markup_bp ? '+' + pctLabel(ch.markup_bp) + ' (làm tròn ' + roundText(ch.round_to) + ')' : '(không cộng)';
  return h('div', { class: 'card', 'data-channel-id': String(ch.id) },
    h('div', { class: 'card-head' },
      h('h2', { class: 'card-title chan-title' }, ch.name, ch.active ? null : h('span', { class: 'badge off', text: 'đang tắt' })),
      h('div', { class: 'chan-btns' },
        h('button', { class: 'btn sm chan-prices', type: 'button', text: 'Bảng giá', onclick: function () { priceDialog(ch); } }),
        h('button', { class: 'btn sm chan-edit', type: 'button', text: 'Sửa', onclick: function () { channelDialog(ch); } }))),
    h('p', { class: 'chan-rule muted', text: 'Hoa hồng ' + pctLabel(ch.commission_bp) + ' · Giá mặc định: thực đơn ' + rule + ' · ' + own + ' món giá riêng' }));
}

// Runs a dialog's save (none when there is nothing to send): a refusal stays in the dialog, a
// success closes it and reloads the page.
async function chanSubmit(save, err, send) {
  await dialogSave(save, err, async function () {
    if (send) await send();
  }, 'Đã lưu', loadChannelsPage);
}

function channelDialog(ch) {
  const isNew = !ch;
  const name = h('input', { class: 'input', id: 'chanName', type: 'text', maxlength: '40', autocomplete: 'off', value: isNew ? '' : ch.name });
  const commission = h('input', { class: 'input', id: 'chanCommission', type: 'text', inputmode: 'decimal', value: isNew ? '25' : pctLabel(ch.commission_bp).replace('%', '') });
  const markup = h('input', { class: 'input', id: 'chanMarkup', type: 'text', inputmode: 'decimal', value: isNew ? '0' : pctLabel(ch.markup_bp).replace('%', '') });
  const round = menuSelect(ROUND_CHOICES, isNew ? 1000 : ch.round_to, { id: 'chanRound' });
  const active = h('input', { type: 'checkbox', id: 'chanActive', checked: isNew ? true : !!ch.active });
  const err = h('div', { class: 'form-err', id: 'chanErr', role: 'alert' });
  const save = h('button', { class: 'btn primary', id: 'chanSave', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    err.textContent = '';
    const c = parsePct(commission.value), m = parsePct(markup.value);
    if (c === null || m === null) { err.textContent = 'Nhập phần trăm (VD: 25 hoặc 22,5)'; return; }
    const body = { name: name.value, commission_bp: c, markup_bp: m, round_to: Number(round.value), active: active.checked };
    await chanSubmit(save, err, function () {
      return isNew ? api('POST', '/api/channels', body) : api('PUT', '/api/channels/' + ch.id, body);
    });
  });
  const foot = [];
  if (!isNew) {
    foot.push(deleteButton('chanDelete', 'Xoá kênh', 'Xoá kênh ' + ch.name + '? Đơn cũ vẫn giữ tên kênh.', '/api/channels/' + ch.id, err, 'Đã xoá', loadChannelsPage));
  }
  foot.push(h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save);
  openModal(modalShell(isNew ? 'Thêm kênh' : 'Sửa kênh · ' + ch.name, [
    menuField('Tên kênh', name),
    h('div', { class: 'field-row' },
      menuField('Hoa hồng app (%)', commission),
      menuField('Giá mặc định: thực đơn + (%)', markup)),
    menuField('Làm tròn giá', round),
    h('label', { class: 'check' }, active, ' Đang dùng'),
    err,
  ], foot));
}

function priceDialog(ch) {
  const own = ch.prices || {};
  const fields = [];
  const rows = [];
  chanPage.menu.forEach(function (cat) {
    const items = (cat.items || []).filter(function (it) { return !it.price_mode || it.price_mode === 'fixed'; });
    if (!items.length) return;
    rows.push(h('tr', { class: 'chan-cat' }, h('td', { colspan: '3', 'data-label': '' }, h('strong', { text: cat.name }))));
    items.forEach(function (it) {
      const has = Object.prototype.hasOwnProperty.call(own, String(it.id));
      const input = h('input', {
        class: 'input chan-price', type: 'text', inputmode: 'numeric', 'data-item-id': String(it.id), 'aria-label': 'Giá ' + it.name,
        value: has ? dotted(own[String(it.id)]) : '', placeholder: dotted(chanDefault(ch, it.price)),
      });
      fields.push({ id: it.id, input: input, had: has ? own[String(it.id)] : null });
      rows.push(h('tr', { 'data-item-id': String(it.id) },
        h('td', { text: it.name }), h('td', { class: 'num', text: money(it.price) }), h('td', {}, input)));
    });
  });
  const table = h('table', { class: 'tbl', id: 'chanPriceTable' },
    h('thead', {}, h('tr', {}, h('th', { text: 'Món' }), h('th', { class: 'num', text: 'Giá thực đơn' }), h('th', { text: 'Giá trên kênh' }))),
    h('tbody', {}, rows));
  tableLabels(table);
  const err = h('div', { class: 'form-err', id: 'chanPriceErr', role: 'alert' });
  const save = h('button', { class: 'btn primary', id: 'chanPriceSave', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    err.textContent = '';
    const changes = {};
    for (let i = 0; i < fields.length; i++) {
      const f = fields[i], text = f.input.value.trim();
      if (!text) {
        if (f.had !== null) changes[f.id] = -1;
        continue;
      }
      const v = parsePrice(text);
      if (v === null) { err.textContent = 'Giá không hợp lệ: ' + text; return; }
      if (v !== f.had) changes[f.id] = v;
    }
    // Nothing changed: nothing to send.
    await chanSubmit(save, err, Object.keys(changes).length ? function () {
      return api('PUT', '/api/channels/' + ch.id + '/prices', { prices: changes });
    } : null);
  });
  const box = modalShell('Bảng giá ' + ch.name, [
    h('p', { class: 'muted small', text: 'Để trống = giá mặc định của kênh (chữ mờ). Món cân và món nhập giá lúc bán dùng giá thực đơn.' }),
    h('div', { class: 'tbl-scroll' }, table),
    err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]);
  box.classList.add('wide');
  openModal(box);
}

register({
  id: 'channels', open: openChannelsPage, load: loadChannelsPage, events: ['channels', 'menu'],
  nav: { id: 'navChannels', label: 'Kênh app giao hàng', icon: 'phone', group: 'goods', rank: 20 },
});
