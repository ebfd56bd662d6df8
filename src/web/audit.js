// The owner's anti-cheating page: audit rows of a period with their summaries, per-staff counts of
// the actions that matter for cash control, and the log's integrity check.

import { state } from './state.js';
import { register } from './registry.js';
import { $, api, h, hhmm, money, newRange, openPage, pageFill, pageLoad, rangePicker, replaceKids, shopDate } from './app.js';

export const auditPage = { range: null, action: '', staff: '', staffList: null, actions: null, seq: 0 };

// Actions whose amount is a cash difference, shown with its sign.
const AUDIT_SIGNED = ['shift_close', 'shift_count', 'shift_count_fix'];
const AUDIT_TAG = {
  cancel_item: 'bad', void_order: 'bad', discount: 'warn', prebill_edit: 'bad', prebill_short: 'bad', drawer_open: 'warn',
  shift_close: 'info', shift_count: 'info', shift_count_fix: 'warn', shift_open: 'info', shift_opening_cash: 'warn',
  menu: 'ok', menu_import: 'ok', floor: 'ok', settings: 'off', staff: 'off', security: 'bad', bank_change: 'bad', setup: 'off',
};

export async function openAuditPage() {
  if (!auditPage.range) auditPage.range = newRange('7d');
  openPage('audit', 'Nhật ký chống gian lận');
  if (!auditPage.staffList) {
    try {
      const list = await api('GET', '/api/staff');
      auditPage.staffList = Array.isArray(list) ? list : [];
    } catch (e) {
      auditPage.staffList = [];
    }
    if (state.page !== 'audit') return;
  }
  drawAuditTools();
  loadAuditPage();
}

function drawAuditTools() {
  const action = h('select', { id: 'auditAction', class: 'input', 'aria-label': 'Loại việc' },
    h('option', { value: '', text: 'Tất cả việc' }),
    (auditPage.actions || []).map(function (a) { return h('option', { value: a.action, text: a.label, selected: a.action === auditPage.action }); }));
  action.addEventListener('change', function () { auditPage.action = action.value; loadAuditPage(); });
  const staff = h('select', { id: 'auditStaff', class: 'input', 'aria-label': 'Nhân viên' },
    h('option', { value: '', text: 'Tất cả nhân viên' }),
    (auditPage.staffList || []).map(function (s) { return h('option', { value: String(s.id), text: s.name, selected: String(s.id) === auditPage.staff }); }));
  staff.addEventListener('change', function () { auditPage.staff = staff.value; loadAuditPage(); });
  replaceKids($('pageTools'), rangePicker(auditPage.range, function () { loadAuditPage(); }),
    h('div', { class: 'tool-selects' }, action, staff));
}

async function loadAuditPage() {
  const r = auditPage.range || newRange('7d');
  let q = '?from=' + encodeURIComponent(r.from) + '&to=' + encodeURIComponent(r.to);
  if (auditPage.action) q += '&action=' + encodeURIComponent(auditPage.action);
  if (auditPage.staff) q += '&staff_id=' + encodeURIComponent(auditPage.staff);
  const res = await pageLoad('audit', auditPage, ['/api/audit' + q]);
  if (!res) return;
  const data = res[0] || {};
  if (!auditPage.actions && Array.isArray(data.actions)) {
    auditPage.actions = data.actions;
    drawAuditTools();
  }
  pageFill([
    h('p', { class: 'muted audit-lead', text: 'Từ ' + data.from + ' đến ' + data.to + ' · huỷ món đã gửi, giảm giá và sửa sau khi in tạm tính luôn cần PIN chủ quán; mở két thủ công cần lý do. Dòng tô đỏ là việc đáng chú ý. Mọi lần đều được ghi lại, không xoá được.' }),
    auditIntegrityBox(),
    auditStaffCard(data.staff_counts || []),
    auditEntriesCard(data.entries || []),
  ]);
}

function auditIntegrityBox() {
  const out = h('div', { id: 'auditCheckText', class: 'audit-check-text', role: 'status' });
  const btn = h('button', { id: 'auditVerify', class: 'btn', type: 'button', text: 'Kiểm tra nhật ký có bị sửa không' });
  btn.addEventListener('click', async function () {
    btn.disabled = true;
    out.textContent = '…';
    out.className = 'audit-check-text';
    let c;
    try {
      c = await api('GET', '/api/audit/verify');
    } catch (e) {
      out.textContent = e.message;
      out.classList.add('bad');
      btn.disabled = false;
      return;
    }
    btn.disabled = false;
    c = c || {};
    out.textContent = (c.message || '') + (c.ok ? ' (đối chiếu với “Mã nhật ký” trong báo cáo Telegram)' : '');
    out.classList.add(c.ok ? 'ok' : 'bad');
  });
  return h('div', { class: 'card audit-check' }, btn, out);
}

function moneyOrBlank(n) { return n ? money(n) : ''; }

function auditStaffCard(rows) {
  const top = rows.reduce(function (m, r) { return Math.max(m, r.cancels || 0); }, 0);
  const body = rows.length ? h('table', { id: 'auditStaffTable', class: 'tbl' },
    h('thead', {}, h('tr', {}, ['Nhân viên', 'Huỷ món', 'Tiền món huỷ', 'Giảm giá', 'Tiền giảm', 'Huỷ hoá đơn', 'Sửa sau tạm tính', 'Mở két', 'Đếm tiền ca', 'Chốt ca', 'Chênh lệch két']
      .map(function (t) { return h('th', { text: t }); }))),
    h('tbody', {}, rows.map(function (r) {
      const diff = r.cash_difference || 0;
      return h('tr', { class: top > 0 && r.cancels === top ? 'hot' : null },
        h('td', { text: r.name || '—' }),
        h('td', { class: 'num', text: r.cancels ? String(r.cancels) : '' }),
        h('td', { class: 'num', text: moneyOrBlank(r.cancel_amount) }),
        h('td', { class: 'num', text: r.discounts ? String(r.discounts) : '' }),
        h('td', { class: 'num', text: moneyOrBlank(r.discount_amount) }),
        h('td', { class: 'num', text: r.voids ? String(r.voids) : '' }),
        h('td', { class: 'num' + (r.prebill_edits > 0 ? ' bad-text' : ''), text: r.prebill_edits ? String(r.prebill_edits) : '' }),
        h('td', { class: 'num', text: r.drawer_opens ? String(r.drawer_opens) : '' }),
        h('td', { class: 'num', text: r.cash_counts ? String(r.cash_counts) : '' }),
        h('td', { class: 'num', text: r.shift_closes ? String(r.shift_closes) : '' }),
        h('td', { class: 'num' + (diff < 0 ? ' bad-text' : diff > 0 ? ' ok-text' : ''), text: r.shift_closes ? signedMoney(diff) : '' }));
    }))) : h('p', { class: 'muted', text: 'Không có huỷ món, giảm giá, mở két hay chốt ca trong khoảng này' });
  return h('div', { class: 'card' }, h('h2', { class: 'card-title', text: 'Theo nhân viên' }), body);
}

function signedMoney(n) {
  if (!n) return money(0);
  return (n < 0 ? '−' : '+') + money(Math.abs(n));
}

function auditTime(at) {
  const d = new Date(at);
  if (isNaN(d.getTime())) return '';
  const sd = shopDate(d);
  return hhmm(sd) + ' ' + sd.getUTCDate() + '/' + (sd.getUTCMonth() + 1);
}

function auditEntriesCard(entries) {
  const n = entries.length;
  const body = n ? h('table', { id: 'auditTable', class: 'tbl audit' },
    h('thead', {}, h('tr', {}, ['Giờ', 'Việc', 'Nhân viên', 'Người duyệt', 'Hoá đơn', 'Số tiền', 'Chi tiết', 'Lý do / ghi chú']
      .map(function (t) { return h('th', { text: t }); }))),
    h('tbody', {}, entries.map(function (e) {
      let amount = '', amountCls = 'num';
      if (e.amount !== undefined && e.amount !== null) {
        if (AUDIT_SIGNED.indexOf(e.action) >= 0) {
          amount = signedMoney(e.amount);
          if (e.amount < 0) amountCls += ' bad-text';
        } else {
          amount = money(e.amount);
        }
      }
      return h('tr', { class: e.flagged ? 'flagged' : null, 'data-action': e.action },
        h('td', { class: 'nowrap', text: auditTime(e.at) }),
        h('td', {}, h('span', { class: 'tag ' + (AUDIT_TAG[e.action] || 'off'), text: e.label || e.action })),
        h('td', { text: e.staff || '' }),
        h('td', { text: e.approved_by || '' }),
        h('td', { class: 'mono', text: e.code ? '#' + String(e.code).slice(-4) : '' }),
        h('td', { class: amountCls, text: amount }),
        h('td', { text: e.summary || '' }),
        h('td', { text: e.reason || '' }));
    }))) : h('p', { class: 'muted', text: 'Không có mục nào' });
  return h('div', { class: 'card' }, h('h2', { class: 'card-title', text: 'Nhật ký (' + n + (n >= 1000 ? '+' : '') + ')' }), body);
}

register({
  id: 'audit', open: openAuditPage, load: loadAuditPage,
  nav: { id: 'navAudit', label: 'Nhật ký', icon: 'lock', group: 'sys', rank: 10 },
});
