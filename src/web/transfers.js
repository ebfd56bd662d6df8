// The owner's "Đối soát chuyển khoản" page: the day's non-cash payments with their statement tick,
// the payments waiting for their money, and the card of automatic bank confirmation (unmatched
// incoming transfers with match and ignore, the statement upload, the settings dialog).

import { state } from './state.js';
import { register } from './registry.js';
import { postForm } from './menu_admin.js';
import { cashFigure } from './cashbook.js';
import { settingsField } from './settings.js';
import { $, api, append, closeModal, ddmmyyyy, fail, h, hhmm, keyedChange, modalOpen, modalShell, money, openModal, openPage, pageFill, pageLoad, replaceKids, shopDate, shopNow, toast, ymd } from './app.js';

const transfersPage = { date: null, seq: 0 };

function openTransfersPage() {
  openPage('transfers', 'Đối soát chuyển khoản');
  if (!transfersPage.date) transfersPage.date = ymd(shopNow());
  loadTransfers();
}

function bankAt(t) { const d = shopDate(t); return hhmm(d) + ' ' + ddmmyyyy(d); }

async function loadTransfers() {
  const date = h('input', { id: 'trDate', class: 'input', type: 'date', value: transfersPage.date, 'aria-label': 'Ngày' });
  date.addEventListener('change', function () { if (date.value) { transfersPage.date = date.value; loadTransfers(); } });
  replaceKids($('pageTools'), date);
  const res = await pageLoad('transfers', transfersPage, ['/api/transfers?date=' + transfersPage.date]);
  if (!res) return;
  const day = res[0];
  pageFill([transfersSummary(day), transfersTable(day.rows)]);
  drawBankCard(transfersPage.seq, day);
}

function transfersSummary(day) {
  return h('div', { class: 'cash-figs' },
    cashFigure('trTotal', 'Chuyển khoản & thẻ trong ngày', money(day.total), day.rows.length + ' khoản'),
    cashFigure('trMatched', 'Đã thấy trên sao kê', money(day.matched), day.matched_count + ' khoản'),
    cashFigure('trPending', 'Chờ tiền về', String(day.pending.length), 'tất cả các ngày', day.pending.length > 0));
}

function transfersTable(rows) {
  if (!rows.length) return h('div', { class: 'card' }, h('p', { class: 'muted', text: 'Không có khoản chuyển khoản nào trong ngày.' }));
  return h('div', { class: 'card tbl-wrap' }, h('table', { class: 'tbl', id: 'trTable' },
    h('thead', {}, h('tr', {}, ['Lúc', 'Hoá đơn', 'Số tiền', 'Hình thức', 'Xác nhận', 'Thu ngân', 'Đã thấy'].map(function (c) { return h('th', { text: c }); }))),
    h('tbody', {}, rows.map(function (r) {
      const tick = h('input', { type: 'checkbox', 'aria-label': 'Đã thấy trên sao kê', checked: !!r.matched_at, disabled: r.status === 'written_off' });
      tick.addEventListener('change', async function () {
        try {
          await keyedChange()('POST', '/api/transfers/' + r.payment_id + '/match', { matched: tick.checked });
        } catch (e) { tick.checked = !tick.checked; fail(e); return; }
        loadTransfers();
      });
      return h('tr', { 'data-payment': r.payment_id, class: r.status === 'pending' ? 'warn' : null },
        h('td', { text: hhmm(shopDate(r.at)) }), h('td', { text: r.code }), h('td', { class: 'num', text: money(r.amount) }),
        h('td', { text: r.method_label }), h('td', { text: r.status === 'pending' ? 'Chờ tiền về' : r.verified || '—' }),
        h('td', { text: r.cashier }), h('td', {}, tick));
    }))));
}

// ---------- Automatic confirmation ----------

const BANK_KEYS = ['sepay_key', 'sepay_secret', 'casso_secret', 'casso_token', 'sepay_token', 'casso_api_key'];
const BANK_SOURCES = { webhook: 'Webhook', poll: 'Tự lấy', import: 'Sao kê' };

function bankConfigured(b) { return BANK_KEYS.some(function (k) { return !!b[k]; }); }

function bankBadge(b) {
  if (!bankConfigured(b)) return h('span', { class: 'tag', text: 'Chưa cài' });
  if (b.online_status === 'online' || b.poll) return h('span', { class: 'tag ok', text: 'Đang bật' });
  return h('span', { class: 'tag warn', text: 'Đã cài · kết nối online đang ' + (b.online ? 'kết nối lại' : 'tắt') });
}

async function drawBankCard(seq, day) {
  let got;
  try {
    got = await Promise.all([api('GET', '/api/bank'), api('GET', '/api/bank/txns?status=unmatched')]);
  } catch (e) {
    return;
  }
  if (state.page !== 'transfers' || seq !== transfersPage.seq) return;
  const old = $('bankCard');
  if (old) old.remove();
  append($('pageBody'), bankCard(got[0], got[1].txns, day.rows));
}

export function bankCard(b, txns, payments) {
  return h('div', { id: 'bankCard', class: 'card bank-card' },
    h('div', { class: 'bank-head' }, h('h2', { class: 'card-title', text: 'Tiền về tự động (SePay / Casso)' }), bankBadge(b),
      h('button', { id: 'bankSettings', class: 'btn', type: 'button', text: 'Cài đặt', onclick: function () { openBankDialog(b); } })),
    h('p', { class: 'muted small', text: 'Khi ngân hàng báo tiền về có mã hoá đơn trong nội dung và đủ số tiền: hoá đơn đang mở được thanh toán ' +
      '(in hoá đơn, màn hình khách báo thanh toán thành công), khoản "Chờ tiền về" được xác nhận, và phần xác nhận của khoản ghi "Khớp tự động".' }),
    h('h3', { class: 'bank-sub', text: 'Tiền về chưa khớp (' + txns.length + ')' }),
    txns.length ? h('div', { class: 'tbl-wrap' }, h('table', { class: 'tbl', id: 'bankTxns' },
      h('thead', {}, h('tr', {}, ['Lúc', 'Số tiền', 'Nội dung', 'Nguồn', 'Lý do', ''].map(function (c) { return h('th', { text: c }); }))),
      h('tbody', {}, txns.map(function (t) { return bankRow(t, payments); }))))
      : h('p', { class: 'muted', id: 'bankNone', text: 'Không có khoản nào.' }),
    bankUpload());
}

function bankRow(t, payments) {
  const choices = payments.filter(function (p) {
    return !p.matched_at && p.status !== 'written_off' && p.method !== 'card' && p.amount <= t.amount;
  });
  const pick = h('select', { class: 'input bank-match', 'aria-label': 'Khớp với khoản' },
    h('option', { value: '', text: 'Khớp với khoản…' }),
    choices.map(function (p) {
      return h('option', { value: String(p.payment_id), text: hhmm(shopDate(p.at)) + ' · ' + p.code + ' · ' + money(p.amount) + (p.status === 'pending' ? ' (chờ tiền về)' : '') });
    }));
  pick.addEventListener('change', async function () {
    if (!pick.value) return;
    try {
      await keyedChange()('POST', '/api/bank/txns/' + t.id + '/match', { payment_id: Number(pick.value) });
    } catch (e) { pick.value = ''; fail(e); return; }
    toast('Đã khớp');
    loadTransfers();
  });
  const ignore = h('button', { class: 'btn ghost bank-ignore', type: 'button', text: 'Bỏ qua', onclick: async function () {
    const reason = window.prompt('Lý do bỏ qua (VD: chủ quán nạp tiền, tiền hoàn):');
    if (!reason || !reason.trim()) return;
    try {
      await api('POST', '/api/bank/txns/' + t.id + '/ignore', { reason: reason });
    } catch (e) { fail(e); return; }
    loadTransfers();
  } });
  return h('tr', { class: 'hot', 'data-txn': t.id },
    h('td', { text: t.txn_at || bankAt(t.received_at) }), h('td', {}, h('b', { class: 'num', text: money(t.amount) })),
    h('td', {}, h('code', { text: t.description })), h('td', { text: (BANK_SOURCES[t.source] || t.source) + ' · ' + t.provider }),
    h('td', { text: t.reason || '' }), h('td', { class: 'bank-actions' }, pick, ignore));
}

function bankUpload() {
  const input = h('input', { id: 'bankFile', class: 'input', type: 'file', accept: '.csv,.xlsx,text/csv' });
  input.addEventListener('change', async function () {
    const file = input.files && input.files[0];
    if (!file) return;
    const form = new FormData();
    form.append('file', file);
    try {
      const r = await postForm('/api/bank/import', form);
      toast('Sao kê: ' + r.rows + ' khoản tiền vào · khớp ' + r.matched + ' · chưa khớp ' + r.unmatched + (r.duplicate > 0 ? ' · đã có ' + r.duplicate : ''));
      loadTransfers();
    } catch (e) {
      fail(e);
    } finally {
      input.value = '';
    }
  });
  return h('div', { class: 'bank-upload' },
    h('label', { for: 'bankFile', text: 'Nhập sao kê ngân hàng (CSV / Excel): ' }), input,
    h('p', { class: 'muted small', text: 'File cần các cột Ngày, Số tiền / Ghi có, Nội dung hoặc Diễn giải. Sao kê chỉ khớp các khoản đã ghi, ' +
      'không bao giờ đóng hoá đơn; nhập lại cùng một file không tạo trùng.' }));
}

// ---------- Settings dialog ----------

function bankField(id, label, key, b, hint) {
  const input = h('input', { id: id, class: 'input', type: 'text', autocomplete: 'off', spellcheck: 'false', 'data-key': key,
    placeholder: b[key] ? 'Đã lưu ' + b[key] : hint });
  return h('label', { class: 'field' }, h('span', { text: label }), input);
}

function bankHookURL(id, url) {
  return url ? h('code', { id: id, text: url }) : h('p', { id: id, class: 'muted small', text: 'Chưa có địa chỉ: bật kết nối online trước.' });
}

function openBankDialog(b) {
  const msg = h('p', { id: 'bankMsg', class: 'muted', role: 'status' });
  const poll = h('input', { id: 'bankPoll', type: 'checkbox', checked: !!b.poll });
  const body = h('div', { class: 'bank-dialog' },
    b.online ? null : h('p', { class: 'banner warn', text: 'Webhook cần bật kết nối online (Quản lý → Kết nối online). Không bật được thì dùng cách tự lấy giao dịch bằng API key bên dưới.' }),
    h('h3', { text: 'SePay' }),
    h('p', { class: 'small', text: 'Trong trang quản trị SePay, vào Tích hợp Webhooks, thêm webhook với địa chỉ:' }), bankHookURL('bankSepayUrl', b.sepay_url),
    h('p', { class: 'muted small', text: 'Chọn sự kiện tiền vào; bảo mật bằng API Key (dán đúng key đó vào đây) hoặc HMAC-SHA256.' }),
    bankField('bankSepayKey', 'API Key', 'sepay_key', b, 'Dán API Key của webhook SePay'),
    bankField('bankSepaySecret', 'Secret HMAC (không bắt buộc)', 'sepay_secret', b, 'Dán secret HMAC nếu có'),
    h('h3', { text: 'Casso' }),
    h('p', { class: 'small', text: 'Trong trang Casso, vào Thiết lập → Webhook, tạo webhook có chữ ký với địa chỉ:' }), bankHookURL('bankCassoUrl', b.casso_url),
    bankField('bankCassoSecret', 'Key bảo mật (checksum)', 'casso_secret', b, 'Dán key bảo mật của webhook Casso'),
    h('h3', { text: 'Dự phòng: tự lấy giao dịch mỗi phút' }),
    bankField('bankSepayToken', 'API Token SePay', 'sepay_token', b, 'Dán API Token SePay'),
    bankField('bankCassoApiKey', 'API Key Casso', 'casso_api_key', b, 'Dán API Key Casso'),
    h('label', { class: 'check' }, poll, h('span', { text: 'Tự lấy giao dịch mỗi phút (khi không dùng được webhook)' })),
    b.poll_error ? h('p', { class: 'bad small', id: 'bankPollError', text: 'Lần lấy gần nhất lỗi: ' + b.poll_error }) : null,
    msg);
  const pollNow = h('button', { id: 'bankPollNow', class: 'btn ghost', type: 'button', text: 'Lấy giao dịch ngay', onclick: async function () {
    try {
      const r = await api('POST', '/api/bank/poll');
      msg.textContent = 'Đã lấy: ' + r.new + ' giao dịch mới';
    } catch (e) { msg.textContent = e.message; }
  } });
  const save = h('button', { id: 'bankSave', class: 'btn primary', type: 'button', text: 'Lưu', onclick: async function () {
    const out = { poll: poll.checked };
    body.querySelectorAll('input[data-key]').forEach(function (i) { if (i.value.trim()) out[i.dataset.key] = i.value.trim(); });
    try {
      await api('PUT', '/api/bank', out);
    } catch (e) { msg.textContent = e.message; return; }
    toast('Đã lưu');
    closeModal();
    if (state.page === 'transfers') loadTransfers();
  } });
  const box = modalShell('Tiền về tự động', body, [pollNow, save]);
  box.setAttribute('data-dialog', 'bank-settings');
  openModal(box);
}

// The row of the settings page's payment card that opens the same dialog.
export function bankSettingsRow() {
  return settingsField('Tự xác nhận chuyển khoản', h('button', { id: 'setBankAuto', class: 'btn', type: 'button', text: 'Cài đặt tiền về tự động',
    onclick: async function () {
      try { openBankDialog(await api('GET', '/api/bank')); } catch (e) { fail(e); }
    } }), 'SePay / Casso báo tiền về: hoá đơn có mã trong nội dung được xác nhận tự động');
}

register({
  id: 'transfers', open: openTransfersPage, events: ['transfers', 'order_paid'],
  load: function () { if (!modalOpen()) loadTransfers(); },
  nav: { id: 'navTransfers', label: 'Đối soát chuyển khoản', icon: 'check', group: 'fin', rank: 10, ownerOnly: true },
});
