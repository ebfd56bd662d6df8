// E-invoices on the staff page: the buyer block of the pay dialog, the live status in the paid
// dialog, the bill's e-invoice dialog (status, buyer, issue, retry, cancel, reprint) and the owner's
// "Hoá đơn điện tử" page with its settings dialog. It talks only to the e-invoice routes.

// Label and colour (the shared tag colours: ok green, warn amber, bad red, off neutral).

import { state } from './state.js';
import { register } from './registry.js';
import { menuSelect } from './menu_admin.js';
import { $, SHOP_OFFSET_MS, api, append, canPay, closeModal, fail, h, hhmm, isOwner, modalOpen, modalShell, money, newRange, ono, openModal, openPage, pad2, pageFill, pageLoad, rangePicker, replaceKids, toast } from './app.js';
import { row } from './till_shift.js';

const EINV_STATUS = {
  queued: ['Chờ gửi', 'warn'],
  issued: ['Đã phát hành', 'ok'],
  failed: ['Lỗi', 'bad'],
  cancelled: ['Đã huỷ', 'off'],
  cancel_manual: ['Cần huỷ trên trang NCC', 'warn'],
};
const EINV_MODES = { off: 'Tắt', auto: 'Tự động sau khi thanh toán', request: 'Chỉ khi khách yêu cầu' };
export const einv = { mode: 'off', loaded: false, range: null, status: '', timer: null, seq: 0 };

function einvChip(status) {
  const s = EINV_STATUS[status] || [status, 'off'];
  return h('span', { class: 'tag einv-chip ' + s[1], 'data-status': status, text: s[0] });
}

function einvNumber(e) { return ((e.series || '') + ' ' + (e.number || '')).trim(); }

// The device's check of the buyer before anything is sent; "" when it may go.
function einvCheckBuyer(b) {
  if (b.tax_code && !/^(\d{10}|\d{10}-\d{3}|\d{12})$/.test(b.tax_code)) return 'Mã số thuế không hợp lệ (10 số, 10 số-3 số hoặc 12 số)';
  if (b.tax_code && (!b.name || !b.address)) return 'Có mã số thuế thì cần tên đơn vị và địa chỉ';
  if (b.email && !/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(b.email)) return 'Email không hợp lệ';
  return '';
}

// The four buyer inputs; value() gives them trimmed.
function einvBuyerForm(start) {
  const b = start || {};
  function input(key, label, attrs) {
    const el = h('input', Object.assign({ class: 'input', id: 'einvBuyer_' + key, value: b[key] || '' }, attrs || {}));
    return { el: el, field: h('label', { class: 'field' }, h('span', { class: 'field-label', text: label }), el) };
  }
  const tax = input('tax_code', 'Mã số thuế', { inputmode: 'numeric', placeholder: 'VD 0101234567' });
  const email = input('email', 'Email', { type: 'email' });
  const name = input('name', 'Tên đơn vị / người mua', { placeholder: 'Tên công ty / người mua' });
  const addr = input('address', 'Địa chỉ', { placeholder: 'Địa chỉ trên giấy phép' });
  return {
    el: h('div', { class: 'einv-buyer' }, tax.field, email.field, name.field, addr.field,
      h('p', { class: 'muted small', text: 'Không bắt buộc. Khách lẻ không cần điền. Có MST thì cần tên đơn vị và địa chỉ.' })),
    value: function () {
      return { tax_code: tax.el.value.trim(), name: name.el.value.trim(), address: addr.el.value.trim(), email: email.el.value.trim() };
    },
  };
}

// ---------- The till's mode ----------

async function einvLoadMode() {
  if (!canPay()) return;
  try {
    const v = await api('GET', '/api/orders/0/einvoice');
    einv.mode = v && v.enabled ? v.mode : 'off';
    einv.loaded = true;
  } catch (e) {
    return;  // the mode stays as it was; the start-up load asks again in 5 s
  }
}

function einvStartModeLoad() {
  setTimeout(function tick() {
    einvLoadMode().then(function () { if (!einv.loaded && state.me) setTimeout(tick, 5000); });
  }, 1500);
}

// ---------- Pay and paid dialogs ----------

function einvPayExtras(b) {
  if (einv.mode === 'off') return null;
  const box = h('input', { type: 'checkbox', id: 'einvAsk' });
  const form = einvBuyerForm();
  form.el.classList.add('hidden');
  box.addEventListener('change', function () { form.el.classList.toggle('hidden', !box.checked); });
  const label = einv.mode === 'auto' ? 'Khách lấy hoá đơn công ty (ghi MST, tên, địa chỉ)' : 'Khách lấy hoá đơn điện tử';
  return {
    el: h('div', { class: 'einv-pay', id: 'einvPay' },
      h('label', { class: 'check' }, box, h('span', { text: label })),
      einv.mode === 'auto' ? h('p', { class: 'muted small', text: 'Hoá đơn điện tử được phát hành tự động sau khi thanh toán.' }) : null,
      form.el),
    check: function () {
      if (!box.checked) return {};
      const buyer = form.value();
      const why = einvCheckBuyer(buyer);
      if (why) throw new Error(why);
      return { einvoice: buyer };
    },
  };
}

function einvStatusLine(v) {
  const e = v.einvoice;
  if (!e) return v.mode === 'request' ? h('span', { text: 'Chưa xuất hoá đơn điện tử.' }) : null;
  let tail = '';
  if (e.status === 'issued') tail = ' Số ' + einvNumber(e) + ' · Mã tra cứu ' + e.lookup_code;
  else if (e.status === 'queued') tail = e.error ? ' Chưa gửi được (mất mạng?) — tự gửi lại.' : ' Đang gửi…';
  else if (e.status === 'failed') tail = ' ' + e.error;
  return h('span', {}, 'HĐĐT: ', einvChip(e.status), tail);
}

function einvPaidExtras(b, res) {
  if (einv.mode === 'off' || !res.einvoice_queued) return null;
  const line = h('p', { id: 'einvPaid', class: 'einv-paid', text: 'HĐĐT: đang phát hành…' });
  const wrap = h('div', {}, line);
  let reads = 0;
  async function read() {
    if (!document.contains(wrap)) return;
    let v;
    try { v = await api('GET', '/api/orders/' + b.id + '/einvoice'); } catch (e) { return; }
    if (!document.contains(wrap)) return;
    reads++;
    replaceKids(line, einvStatusLine(v) || '');
    if (!wrap.querySelector('button')) {
      append(wrap, h('button', { class: 'btn', type: 'button', id: 'einvOpen', text: 'Hoá đơn điện tử',
        onclick: function () { closeModal(); einvDialog(b.id); } }));
    }
    if (v.einvoice && v.einvoice.status === 'queued' && reads < 10) setTimeout(read, 2000);
  }
  setTimeout(read, 800);
  return wrap;
}

// ---------- The bill's dialog ----------

async function einvDialog(id) {
  let v, o;
  try {
    const got = await Promise.all([api('GET', '/api/orders/' + id + '/einvoice'), api('GET', '/api/orders/' + id)]);
    v = got[0];
    o = got[1];
  } catch (e) {
    fail(e);
    return;
  }
  const e = v.einvoice;
  const err = h('p', { class: 'form-err', id: 'einvErr', role: 'alert' });
  const rows = [];
  function row(label, value) { if (value) rows.push(h('div', { class: 'einv-row' }, h('span', { class: 'muted', text: label }), h('span', {}, value))); }
  row('Hoá đơn', o.code + (o.daily_no ? ' · số ' + ono(o.daily_no) : ''));
  row('Tổng tiền', money(o.total));
  if (e) {
    row('Trạng thái', einvChip(e.status));
    row('Số hoá đơn', einvNumber(e));
    row('Mã của CQT', e.tax_code || (e.status === 'issued' ? 'đang chờ cơ quan thuế cấp' : ''));
    row('Mã tra cứu', e.lookup_code);
    if (e.status === 'issued') row('Tra cứu tại', v.lookup_url || v.lookup);
    row('Người mua', [e.buyer_tax_code, e.buyer_name].filter(Boolean).join(' · '));
    row('Email', e.buyer_email);
    row('Lỗi', e.error);
    row('Lý do huỷ', e.cancel_reason);
    row('Mã tham chiếu', e.ref_id);
  } else {
    rows.push(h('p', { class: 'muted', text: v.enabled ? 'Hoá đơn này chưa xuất hoá đơn điện tử.' : 'Hoá đơn điện tử đang tắt (Quản lý → Hoá đơn điện tử).' }));
  }
  function reload() {
    closeModal();
    einvDialog(id);
    if (state.page === 'einvoice') loadEinvoicePage();
  }
  async function send(btn, method, path, body, done) {
    err.textContent = '';
    btn.disabled = true;
    try {
      await api(method, path, body);
      toast(done);
      reload();
    } catch (x) {
      btn.disabled = false;
      err.textContent = x.message;
    }
  }
  const body = [h('div', { class: 'einv-rows' }, rows)];
  const foot = [];
  const paid = o.status === 'paid';
  if (v.enabled && paid && (!e || e.status === 'queued' || e.status === 'failed')) {
    const form = einvBuyerForm(e ? { tax_code: e.buyer_tax_code, name: e.buyer_name, address: e.buyer_address, email: e.buyer_email } : {});
    const issue = h('button', { class: 'btn primary', type: 'button', id: 'einvIssue', text: e ? 'Lưu & gửi lại' : 'Xuất hoá đơn điện tử' });
    issue.addEventListener('click', function () {
      const buyer = form.value();
      const why = einvCheckBuyer(buyer);
      if (why) { err.textContent = why; return; }
      send(issue, 'POST', '/api/orders/' + id + '/einvoice', { buyer: buyer }, 'Đã gửi yêu cầu xuất HĐĐT');
    });
    body.push(h('h3', { class: 'einv-h', text: 'Thông tin người mua (khi khách yêu cầu)' }), form.el);
    foot.push(issue);
  }
  if (e && e.status === 'failed') {
    const retry = h('button', { class: 'btn', type: 'button', id: 'einvRetry', text: 'Thử lại' });
    retry.addEventListener('click', function () { send(retry, 'POST', '/api/orders/' + id + '/einvoice/retry', null, 'Đã thử lại'); });
    foot.push(retry);
  }
  if (isOwner() && e && ['queued', 'failed', 'issued'].indexOf(e.status) >= 0) {
    const cancel = h('button', { class: 'btn danger', type: 'button', id: 'einvCancel', text: 'Huỷ HĐĐT' });
    cancel.addEventListener('click', function () {
      const ask = e.status !== 'issued' ? 'Huỷ yêu cầu xuất HĐĐT (chưa phát hành). Lý do:'
        : v.can_cancel_api ? 'Huỷ hoá đơn điện tử số ' + e.number + ' tại nhà cung cấp. Lý do:'
          : 'Nhà cung cấp không cho huỷ qua API: BrimVEX đánh dấu, bạn huỷ/điều chỉnh trên trang của nhà cung cấp. Lý do:';
      const reason = window.prompt(ask, '');
      if (!reason || !reason.trim()) return;
      send(cancel, 'POST', '/api/orders/' + id + '/einvoice/cancel', { reason: reason }, 'Đã huỷ hoá đơn điện tử');
    });
    foot.push(cancel);
  }
  if (paid) {
    foot.push(h('button', { class: 'btn', type: 'button', text: 'In lại hoá đơn', onclick: async function () {
      try {
        await api('POST', '/api/orders/' + id + '/print-receipt', {});
        toast('Đã in lại hoá đơn');
      } catch (x) {
        fail(x);
      }
    } }));
  }
  foot.push(h('button', { class: 'btn ghost', type: 'button', text: 'Đóng', onclick: function () { closeModal(); } }));
  body.push(err);
  const box = modalShell('Hoá đơn điện tử · ' + o.code, body, foot);
  box.dataset.dialog = 'einvoice';
  openModal(box);
}

// ---------- The owner's page ----------

async function openEinvoicePage() {
  openPage('einvoice', 'Hoá đơn điện tử');
  if (!einv.range) einv.range = newRange('today');
  loadEinvoicePage();
}

async function loadEinvoicePage() {
  const q = 'from=' + einv.range.from + '&to=' + einv.range.to;
  const got = await pageLoad('einvoice', einv, ['/api/einvoice', '/api/einvoices?' + q + (einv.status ? '&status=' + einv.status : '')],
    function (e) { pageFill(h('p', { class: 'form-err', text: e.message })); });
  if (!got) return;
  const view = got[0], list = got[1];
  einv.mode = view.config.mode;
  einvTools(q);
  pageFill([einvHead(view, list), einvList(list)]);
}

function einvTools(q) {
  const run = h('button', { class: 'btn', type: 'button', id: 'einvRunNow', text: 'Gửi ngay' });
  run.addEventListener('click', async function () {
    run.disabled = true;
    try {
      const r = await api('POST', '/api/einvoice/run');
      toast('Đã phát hành ' + r.issued + ' hoá đơn' + (r.last_error ? ' · ' + r.last_error : ''));
      loadEinvoicePage();
    } catch (e) {
      fail(e);
    }
    run.disabled = false;
  });
  replaceKids($('pageTools'), h('a', { class: 'btn', id: 'einvXlsx', href: '/api/einvoices/export.xlsx?' + q, text: 'Excel' }),
    run,
    h('button', { class: 'btn primary', type: 'button', id: 'einvSettings', text: 'Cài đặt', onclick: function () { einvSettingsDialog(); } }));
}

function einvFigure(id, label, value, cls) {
  return h('div', { class: 'einv-fig' + (cls ? ' ' + cls : ''), id: id }, h('div', { class: 'muted small', text: label }), h('div', { class: 'einv-fig-v num', text: value }));
}

function einvHead(view, list) {
  const st = list.stats || {};
  const prov = (view.providers || []).find(function (p) { return p.id === view.config.provider; });
  const on = view.config.mode !== 'off';
  const badge = h('span', { class: 'badge ' + (on && view.ready ? 'ok' : 'off'), id: 'einvBadge',
    text: (EINV_MODES[view.config.mode] || view.config.mode) + (prov ? ' · ' + prov.name : '') });
  return h('div', { class: 'card einv-head' },
    h('div', { class: 'einv-title' }, h('h2', { text: 'Hoá đơn điện tử khởi tạo từ máy tính tiền' }), badge),
    on && !view.ready ? h('div', { class: 'einv-warn', id: 'einvNotReady', text: 'Chưa nhập đủ tài khoản nhà cung cấp — hoá đơn đang chờ trong hàng đợi. Bấm “Cài đặt”.' }) : null,
    view.warning && view.warning.message ? h('div', { class: 'einv-warn' + (view.warning.level === 'late' ? ' late' : ''), id: 'einvWarn', text: view.warning.message }) : null,
    h('div', { class: 'einv-figs' },
      einvFigure('einvIssued', 'Đã phát hành', (st.issued || 0) + ' · ' + money(st.issued_amount || 0)),
      einvFigure('einvQueued', 'Đang chờ gửi', String(st.queued || 0), st.queued ? 'warn' : ''),
      einvFigure('einvFailed', 'Lỗi', String(st.failed || 0), st.failed ? 'neg' : ''),
      einvFigure('einvCancelled', 'Đã huỷ', String(st.cancelled || 0))),
    view.last_error ? h('p', { class: 'muted', id: 'einvLastErr', text: 'Lần gửi gần nhất: ' + view.last_error }) : null,
    h('p', { class: 'muted small', text: 'Khách tra cứu tại ' + view.lookup + ' hoặc cổng của Cục Thuế ' + view.cqt_lookup +
      '. Mất mạng: hoá đơn chờ trong máy và tự gửi khi có mạng — dữ liệu phải tới cơ quan thuế trong ngày.' }));
}

function einvList(list) {
  const items = list.invoices || [];
  const filter = menuSelect([['', 'Mọi trạng thái']].concat(['issued', 'queued', 'failed', 'cancelled', 'cancel_manual'].map(function (s) {
    return [s, EINV_STATUS[s][0]];
  })), einv.status, { id: 'einvStatus', 'aria-label': 'Trạng thái' });
  filter.addEventListener('change', function () { einv.status = filter.value; loadEinvoicePage(); });
  const table = items.length ? h('table', { class: 'table', id: 'einvTable' },
    h('thead', {}, h('tr', {}, ['Thanh toán', 'Mã HĐ', 'Trạng thái', 'Số HĐĐT', 'Mã tra cứu', 'Người mua', 'Số tiền', 'Ghi chú'].map(function (t) { return h('th', { text: t }); }))),
    h('tbody', {}, items.map(function (e) {
      const paid = new Date(Date.parse(e.paid_at) + SHOP_OFFSET_MS);
      return h('tr', { class: e.status === 'failed' ? 'einv-failed' : '', 'data-order': e.order_id, onclick: function () { einvDialog(e.order_id); } },
        h('td', { text: hhmm(paid) + ' ' + pad2(paid.getUTCDate()) + '/' + pad2(paid.getUTCMonth() + 1) }),
        h('td', { text: e.code }),
        h('td', {}, einvChip(e.status)),
        h('td', { text: einvNumber(e) || '—' }),
        h('td', { text: e.lookup_code }),
        h('td', { text: [e.buyer_tax_code, e.buyer_name].filter(Boolean).join(' · ') || 'Khách lẻ' }),
        h('td', { class: 'num', text: money(e.amount) }),
        h('td', { text: e.error || e.cancel_reason || '' }));
    }))) : h('p', { class: 'muted', id: 'einvEmpty', text: 'Không có hoá đơn điện tử trong khoảng này' });
  return h('div', { class: 'card' },
    h('div', { class: 'einv-list-head' }, h('h3', { text: 'Danh sách (' + items.length + ')' }),
      rangePicker(einv.range, function () { loadEinvoicePage(); }), filter),
    table,
    h('p', { class: 'muted small', text: 'Bấm một dòng để xem chi tiết, xuất lại với thông tin người mua, thử lại hoặc huỷ.' }));
}

// ---------- Settings dialog ----------

async function einvSettingsDialog() {
  let view;
  try { view = await api('GET', '/api/einvoice'); } catch (e) { fail(e); return; }
  const c = view.config;
  const inputs = {};
  function text(key, label, attrs) {
    inputs[key] = h('input', Object.assign({ class: 'input', id: 'einvSet_' + key, value: c[key] || '' }, attrs || {}));
    return h('label', { class: 'field', 'data-key': key }, h('span', { class: 'field-label', text: label }), inputs[key]);
  }
  function secret(key, label, empty) {
    inputs[key] = h('input', { class: 'input', id: 'einvSet_' + key, type: 'password', autocomplete: 'new-password',
      placeholder: c[key] ? 'Đã lưu — để trống nếu không đổi' : empty });
    return h('label', { class: 'field', 'data-key': key }, h('span', { class: 'field-label', text: label }), inputs[key]);
  }
  const mode = menuSelect([['off', 'Tắt'], ['auto', 'Tự động sau khi thanh toán (khuyên dùng)'], ['request', 'Chỉ khi khách yêu cầu']], c.mode, { id: 'einvSet_mode' });
  const provider = menuSelect([['', '— Chọn nhà cung cấp —']].concat((view.providers || []).map(function (p) { return [p.id, p.name]; })), c.provider, { id: 'einvSet_provider' });
  const misaOnly = h('div', { id: 'einvMisaOnly' }, text('client_id', 'ClientID'), secret('client_secret', 'ClientSecret', 'ClientSecret (MISA cấp)'),
    text('sign_type', 'SignType (MISA)', { placeholder: '5', inputmode: 'numeric' }));
  function showMisa() { misaOnly.classList.toggle('hidden', provider.value !== 'misa'); }
  provider.addEventListener('change', showMisa);
  showMisa();
  const msg = h('p', { class: 'form-err', id: 'einvSetMsg', role: 'status' });
  function body() {
    const out = { mode: mode.value, provider: provider.value };
    ['username', 'tax_code', 'template', 'series', 'client_id', 'base_url', 'lookup_url', 'sign_type', 'seller_name', 'seller_address'].forEach(function (k) {
      out[k] = inputs[k].value.trim();
    });
    ['password', 'client_secret'].forEach(function (k) { if (inputs[k].value) out[k] = inputs[k].value; });
    return out;
  }
  async function save() {
    await api('PUT', '/api/einvoice', body());
    inputs.password.value = '';
    inputs.client_secret.value = '';
  }
  const saveBtn = h('button', { class: 'btn primary', type: 'button', id: 'einvSave', text: 'Lưu' });
  saveBtn.addEventListener('click', async function () {
    msg.className = 'form-err';
    msg.textContent = '';
    try {
      await save();
      toast('Đã lưu cài đặt hoá đơn điện tử');
      closeModal();
      if (state.page === 'einvoice') loadEinvoicePage();
    } catch (e) {
      msg.textContent = e.message;
    }
  });
  const testBtn = h('button', { class: 'btn', type: 'button', id: 'einvTest', text: 'Lưu & kiểm tra kết nối' });
  testBtn.addEventListener('click', async function () {
    msg.className = 'muted';
    msg.textContent = 'Đang kiểm tra…';
    try {
      await save();
      const r = await api('POST', '/api/einvoice/test');
      msg.className = r.ok ? 'ok-text' : 'form-err';
      msg.textContent = r.message;
    } catch (e) {
      msg.className = 'form-err';
      msg.textContent = e.message;
    }
  });
  const box = modalShell('Cài đặt hoá đơn điện tử', [
    h('p', { class: 'muted', text: 'Đăng ký hoá đơn điện tử khởi tạo từ máy tính tiền với cơ quan thuế (mẫu 01/ĐKTĐ-HĐĐT) qua nhà cung cấp, rồi nhập tài khoản tích hợp (API) họ cấp. BrimVEX không gửi gì cho đến khi bạn bật.' }),
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Chế độ' }), mode),
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Nhà cung cấp' }), provider),
    text('username', 'Tài khoản'), secret('password', 'Mật khẩu', 'Mật khẩu'),
    misaOnly,
    text('tax_code', 'Mã số thuế người bán'), text('template', 'Mẫu số', { placeholder: 'VD 2 hoặc 2/001' }),
    text('series', 'Ký hiệu hoá đơn', { placeholder: 'VD 2C26MAA (có chữ M = máy tính tiền)' }),
    h('details', {}, h('summary', { text: 'Nâng cao' }),
      text('seller_name', 'Tên người bán trên hoá đơn', { placeholder: 'Để trống = tên quán' }),
      text('seller_address', 'Địa chỉ người bán', { placeholder: 'Để trống = địa chỉ quán' }),
      text('base_url', 'Địa chỉ API (sandbox/thử nghiệm)', { placeholder: 'Để trống = mặc định' }),
      text('lookup_url', 'Trang tra cứu in trên hoá đơn ({code} = mã tra cứu)', { placeholder: 'Để trống = trang tra cứu của nhà cung cấp' })),
    h('p', { class: 'muted small', text: 'Mật khẩu và khoá được lưu trên máy quầy, không hiện lại, không ghi vào nhật ký hay gói hỗ trợ.' }),
    msg,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), testBtn, saveBtn]);
  box.dataset.dialog = 'einvoice-settings';
  openModal(box);
}

// ---------- Wiring ----------

function einvLiveEvent(ev) {
  if (ev.type === 'settings') einvLoadMode();
  if (ev.type === 'einvoice' && state.page === 'einvoice') {
    clearTimeout(einv.timer);
    einv.timer = setTimeout(function () { if (state.page === 'einvoice') loadEinvoicePage(); }, 600);
  }
}

// After sign-in: the owner's sidebar entry before the tax entry, and the till's mode for staff who take payment.
register({
  id: 'einvoice', open: openEinvoicePage,
  // A live reload never replaces the page under an open dialog.
  load: function () { if (!modalOpen()) loadEinvoicePage(); },
  nav: { id: 'navEinvoice', label: 'Hoá đơn điện tử', icon: 'inbox', group: 'fin', rank: 40, ownerOnly: true },
  setup: function () {
    einv.loaded = false;
    einvStartModeLoad();
  },
  live: einvLiveEvent,
  payExtras: einvPayExtras,
  paidExtras: einvPaidExtras,
});
