// The owner's settings page: shop and receipt texts, the account that receives transfers, the
// printers with a test print, the service mode and the switches. Everything saves at once through
// PUT /api/settings; changing the receiving account asks for the owner's PIN on the spot.

import { state } from './state.js';
import { register } from './registry.js';
import { bankSettingsRow } from './transfers.js';
import { $, api, closeModal, fail, h, keypad, modalPush, modalShell, openPage, pageFill, toast } from './app.js';
import { unsavedBar } from './backoffice.js';

const settingsPage = { saved: null, draft: null, banks: [] };

const SETTINGS_ROLES = [['receipt', 'Hoá đơn'], ['bar', 'Bar'], ['kitchen', 'Bếp'], ['label', 'Tem dán ly']];

async function openSettingsPage() {
  openPage('settings', 'Cài đặt');
  let r;
  try {
    r = await api('GET', '/api/settings');
  } catch (e) {
    if (state.page === 'settings') { fail(e); pageFill([]); }
    return;
  }
  if (state.page !== 'settings') return;
  settingsPage.saved = r.settings;
  settingsPage.banks = r.banks || [];
  settingsReset();
}

function settingsReset() {
  settingsPage.draft = JSON.parse(JSON.stringify(settingsPage.saved));
  unsavedBar(null);
  drawSettings();
}

function settingsChanged() {
  unsavedBar({ onSave: function () { return settingsSave(); }, onCancel: settingsReset });
}

async function settingsSave(ownerPin) {
  const body = Object.assign({}, settingsPage.draft);
  if (ownerPin) body.owner_pin = ownerPin;
  let r;
  try {
    r = await api('PUT', '/api/settings', body);
  } catch (e) {
    if (e.code === 'bank_pin' && !ownerPin) return settingsBankPin();
    if (ownerPin) throw e;
    return fail(e);
  }
  const modeChanged = r.settings.service_mode !== settingsPage.saved.service_mode;
  settingsPage.saved = r.settings;
  toast('Đã lưu cài đặt');
  if (modeChanged) { location.reload(); return; }
  settingsReset();
}

// The owner's PIN for a new receiving account; the same request goes again with it.
function settingsBankPin() {
  const pad = keypad(async function (pin) {
    try {
      await settingsSave(pin);
    } catch (e) {
      return e.message;
    }
    closeModal();
    return null;
  }, { shuffle: !!settingsPage.saved.shuffle_keypad });
  const box = modalShell('Đổi tài khoản nhận tiền', [
    h('p', { class: 'muted', text: 'Mọi mã QR sẽ chuyển tiền vào tài khoản mới. Zalo/Telegram báo ngay cho chủ quán và màn hình thu ngân hiện cảnh báo đỏ 24 giờ.' }),
    pad,
  ], null, true);
  box.classList.add('settings-bank-pin');
  modalPush(box);
}

export function settingsField(label, control, hint) {
  return h('label', { class: 'field' }, h('span', { class: 'field-label', text: label }), control,
    hint ? h('span', { class: 'field-hint', text: hint }) : null);
}

// A text input bound to draft[key].
function settingsText(key, attrs) {
  const input = h('input', Object.assign({ id: 'set_' + key, class: 'input', type: 'text', maxlength: '200', value: settingsPage.draft[key] || '' }, attrs || {}));
  input.addEventListener('input', function () { settingsPage.draft[key] = input.value; settingsChanged(); });
  return input;
}

function settingsSwitch(key, label) {
  const box = h('input', { id: 'set_' + key, type: 'checkbox', checked: !!settingsPage.draft[key] });
  box.addEventListener('change', function () { settingsPage.draft[key] = box.checked; settingsChanged(); });
  return h('label', { class: 'check' }, box, h('span', { text: label }));
}

function settingsSelect(id, options, value, onChange, label) {
  const sel = h('select', { id: id, class: 'input', 'aria-label': label || null },
    options.map(function (o) { return h('option', { value: String(o[0]), text: o[1], selected: String(o[0]) === String(value) }); }));
  sel.addEventListener('change', function () { onChange(sel.value); settingsChanged(); });
  return sel;
}

function settingsSection(id, title, body) {
  return h('section', { id: id, class: 'card settings-section' }, h('h2', { class: 'card-title', text: title }), body);
}

function drawSettings() {
  const d = settingsPage.draft;
  const sections = [
    ['setShop', 'Quán & hoá đơn', [
      settingsField('Tên quán', settingsText('shop_name')),
      settingsField('Địa chỉ', settingsText('shop_address')),
      settingsField('Điện thoại', settingsText('shop_phone', { inputmode: 'tel' })),
      settingsField('Lời chào cuối hoá đơn', settingsText('receipt_footer')),
      settingsSwitch('print_logo', 'In logo của quán trên hoá đơn'),
    ]],
    ['setBank', 'Thanh toán & VietQR', settingsBank()],
    ['setPrinters', 'Máy in & thiết bị', settingsPrinters()],
    ['setMode', 'Kiểu phục vụ', [
      settingsField('Phục vụ', settingsSelect('set_service_mode', [['table', 'Tại bàn'], ['counter', 'Tại quầy']], d.service_mode,
        function (v) { d.service_mode = v; })),
      settingsField('Làm tròn món cân ký', settingsSelect('set_weight_rounding', [[1, 'Không làm tròn'], [100, '100đ'], [500, '500đ'], [1000, '1.000đ']],
        d.weight_rounding, function (v) { d.weight_rounding = Number(v); })),
      settingsSwitch('backup_print', 'Máy in bếp/bar lỗi thì in phiếu dự phòng ở máy in hoá đơn'),
    ]],
    ['setDrawer', 'Két tiền & chốt ca', [
      settingsSwitch('drawer_enabled', 'Có két tiền (mở két khi thu tiền mặt)'),
      settingsSwitch('drawer_pin', 'Mở két thủ công cần PIN chủ quán'),
      settingsSwitch('blind_count', 'Chốt ca đếm tiền mù (không thấy số dự kiến)'),
    ]],
    ['setSecurity', 'Bảo mật & PIN', [
      settingsSwitch('shuffle_keypad', 'Xáo bàn phím nhập PIN'),
      settingsField('Báo khi có việc cần PIN chủ quán', settingsSelect('set_approval_alerts',
        [['off', 'Không báo'], ['instant', 'Báo ngay'], ['batch', 'Gom lại báo một lần']], d.approval_alerts || 'off',
        function (v) { d.approval_alerts = v; })),
    ]],
  ];
  const side = h('nav', { class: 'settings-nav', 'aria-label': 'Mục cài đặt' }, sections.map(function (s) {
    return h('a', { class: 'settings-link', href: '#' + s[0], text: s[1], onclick: function (ev) {
      ev.preventDefault();
      $(s[0]).scrollIntoView({ behavior: 'smooth', block: 'start' });
    } });
  }));
  pageFill(h('div', { class: 'settings-layout' }, side,
    h('div', { class: 'settings-main' }, sections.map(function (s) { return settingsSection(s[0], s[1], s[2]); }))));
}

function settingsBankLabel(b) {
  return (b.code === b.name ? b.name : b.code + ' · ' + b.name) + ' (' + b.bin + ')';
}

function settingsBank() {
  const d = settingsPage.draft;
  const known = settingsPage.banks.some(function (b) { return b.bin === d.bank_bin; });
  const other = h('input', { id: 'set_bank_other', class: 'input', type: 'text', inputmode: 'numeric', maxlength: '6', placeholder: 'Mã BIN 6 số', value: known ? '' : d.bank_bin || '' });
  other.classList.toggle('hidden', known || !d.bank_bin);
  other.addEventListener('input', function () { d.bank_bin = other.value.trim(); settingsChanged(); });
  const options = [['', '— Chưa cài —']].concat(settingsPage.banks.map(function (b) { return [b.bin, settingsBankLabel(b)]; }), [['other', 'Ngân hàng khác — nhập mã BIN']]);
  const sel = settingsSelect('set_bank_bin', options, known ? d.bank_bin : d.bank_bin ? 'other' : '', function (v) {
    other.classList.toggle('hidden', v !== 'other');
    d.bank_bin = v === 'other' ? other.value.trim() : v;
  }, 'Ngân hàng');
  const holder = settingsText('account_name', { maxlength: '50', placeholder: 'VD: NGUYEN VAN A' });
  holder.addEventListener('input', function () {
    const at = holder.selectionStart;
    holder.value = holder.value.toUpperCase();
    holder.setSelectionRange(at, at);
    d.account_name = holder.value;
  });
  return [
    settingsField('Ngân hàng', sel), other,
    settingsField('Số tài khoản', settingsText('bank_account', { maxlength: '19', inputmode: 'numeric' })),
    settingsField('Tên chủ tài khoản', holder, 'Tên này hiện cạnh mọi mã QR để khách đối chiếu'),
    typeof bankSettingsRow === 'function' ? bankSettingsRow() : null,
  ];
}

export function settingsAddPrinter() {
  const list = settingsPage.draft.printers;
  const hasReceipt = list.some(function (p) { return p.role === 'receipt'; });
  list.push({ name: 'Máy in ' + (list.length + 1), type: 'network', address: '', width: 80, role: hasReceipt ? 'bar' : 'receipt' });
  settingsChanged();
  drawSettings();
}

function settingsPrinterRow(p, i) {
  const list = settingsPage.draft.printers;
  function redraw() { settingsChanged(); drawSettings(); }
  const name = h('input', { class: 'input', type: 'text', maxlength: '30', value: p.name, 'aria-label': 'Tên máy in' });
  name.addEventListener('input', function () { p.name = name.value; settingsChanged(); });
  const addr = h('input', { class: 'input', type: 'text', value: p.address, 'aria-label': p.type === 'windows' ? 'Tên máy in Windows' : 'Địa chỉ IP' });
  addr.addEventListener('input', function () { p.address = addr.value; settingsChanged(); });
  const type = settingsSelect('', [['network', 'Mạng LAN'], ['windows', 'Windows']], p.type, function (v) { p.type = v; }, 'Loại máy in');
  const role = settingsSelect('', SETTINGS_ROLES, p.role, function (v) {
    p.role = v;
    if (v === 'label') { p.label = p.label || '40x30'; p.lang = p.lang || 'tspl'; } else { delete p.label; delete p.lang; }
    redraw();
  }, 'Dùng cho');
  const paper = p.role === 'label' ? [
    settingsSelect('', [['40x30', '40×30 mm'], ['50x30', '50×30 mm'], ['50x40', '50×40 mm']], p.label, function (v) { p.label = v; }, 'Khổ tem'),
    settingsSelect('', [['tspl', 'TSPL'], ['escpos', 'ESC/POS']], p.lang, function (v) { p.lang = v; }, 'Lệnh máy in'),
  ] : [settingsSelect('', [[80, '80 mm'], [58, '58 mm']], p.width, function (v) { p.width = Number(v); }, 'Khổ giấy')];
  const test = h('button', { class: 'btn sm settings-test', type: 'button', text: 'In thử' });
  test.addEventListener('click', async function () {
    test.disabled = true;
    try {
      await api('POST', '/api/printers/test', p);
      toast('Đã gửi trang in thử tới ' + p.address);
    } catch (e) {
      fail(e);
    } finally {
      test.disabled = false;
    }
  });
  const del = h('button', { class: 'btn sm ghost', type: 'button', text: 'Xoá', onclick: function () { list.splice(i, 1); redraw(); } });
  return h('div', { class: 'settings-printer' }, h('div', { class: 'wiz-row' }, name, type, addr), h('div', { class: 'wiz-row' }, role, paper, test, del));
}

function settingsPrinters() {
  const list = settingsPage.draft.printers || (settingsPage.draft.printers = []);
  return [
    list.length ? h('div', { id: 'settingsPrinters' }, list.map(settingsPrinterRow)) : h('p', { class: 'muted', text: 'Chưa có máy in.' }),
    h('button', { id: 'settingsAddPrinter', class: 'btn', type: 'button', text: 'Thêm máy in', onclick: settingsAddPrinter }),
  ];
}

register({
  id: 'settings', open: openSettingsPage,
  nav: { id: 'navSettings', label: 'Cài đặt', icon: 'edit', group: 'sys', rank: 20 },
});
