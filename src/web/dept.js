// The owner's department reconciliation: per dish and station what was ordered, sent, made, billed,
// cancelled and deducted from stock for a day or a cash shift, the mismatch flags, the drill-down
// into bills with their receipt pictures, and the jump to the audit log.

import { state } from './state.js';
import { register } from './registry.js';
import { auditPage, openAuditPage } from './audit.js';
import { $, api, closeModal, ddmmyyyy, fail, h, hhmm, modalShell, money, openModal, openPage, pageFill, pageLoad, replaceKids, shopDate, shopNow, ymd } from './app.js';
import { sheetify } from './backoffice.js';

const deptPage = { mode: 'day', day: '', shift: 0, shifts: null, flag: '', onlyBad: false, data: null, seq: 0 };

const DEPT_SHORT = {
  sent_not_billed: 'Gửi mà không thu', made_not_sent: 'Làm không phiếu', paid_not_made: 'Thu mà chưa làm', stock_diff: 'Lệch trừ kho',
};
const DEPT_FLAGS = ['sent_not_billed', 'made_not_sent', 'paid_not_made', 'stock_diff'];
const DEPT_STATION = { bar: 'Bar', kitchen: 'Bếp', none: 'Không in' };
const DEPT_LINE_STATUS = { new: 'Chưa gửi', sent: 'Đã gửi', done: 'Đã làm', cancelled: 'Đã huỷ' };
const DEPT_BILL_STATUS = { open: 'đang mở', paid: 'đã thu', cancelled: 'đã huỷ' };

function deptQuery() {
  if (deptPage.mode === 'shift' && deptPage.shift) return '?shift=' + deptPage.shift;
  return '?from=' + deptPage.day + '&to=' + deptPage.day;
}

export async function openDeptPage() {
  if (!deptPage.day) deptPage.day = ymd(shopNow());
  openPage('dept', 'Đối chiếu bộ phận');
  if (deptPage.shifts === null) {
    try {
      const list = await api('GET', '/api/shifts');
      deptPage.shifts = Array.isArray(list) ? list : [];
    } catch (e) {
      deptPage.shifts = [];
    }
    if (!deptPage.shift && deptPage.shifts.length) deptPage.shift = deptPage.shifts[0].id;
    if (state.page !== 'dept') return;
  }
  drawDeptTools();
  loadDeptPage();
}

function deptShiftText(s) {
  const d = shopDate(s.opened_at);
  return 'Ca #' + s.id + ' · ' + hhmm(d) + ' ' + ddmmyyyy(d) + (s.closed_at ? '' : ' (đang mở)');
}

function drawDeptTools() {
  const seg = h('div', { class: 'chips dept-seg', role: 'group', 'aria-label': 'Đối chiếu theo' },
    h('button', { id: 'deptModeDay', class: 'chip' + (deptPage.mode === 'day' ? ' on' : ''), type: 'button', text: 'Theo ngày', onclick: function () { deptSet({ mode: 'day' }); } }),
    h('button', { id: 'deptModeShift', class: 'chip' + (deptPage.mode === 'shift' ? ' on' : ''), type: 'button', text: 'Theo ca', disabled: !deptPage.shifts.length, onclick: function () { deptSet({ mode: 'shift' }); } }));
  let pick;
  if (deptPage.mode === 'shift') {
    pick = h('select', { id: 'deptShift', class: 'input dept-shift', 'aria-label': 'Ca' }, deptPage.shifts.map(function (s) {
      return h('option', { value: String(s.id), text: deptShiftText(s), selected: s.id === deptPage.shift });
    }));
    pick.addEventListener('change', function () { deptSet({ shift: Number(pick.value) }); });
  } else {
    pick = h('input', { id: 'deptDay', class: 'input', type: 'date', value: deptPage.day, 'aria-label': 'Ngày' });
    pick.addEventListener('change', function () { if (pick.value) deptSet({ day: pick.value }); });
  }
  const xls = h('a', { id: 'deptExport', class: 'btn', href: '/api/reports/dept/export.xlsx' + deptQuery(), download: '', text: 'Xuất Excel' });
  replaceKids($('pageTools'), seg, h('div', { class: 'tool-selects' }, pick), xls);
}

function deptSet(change) {
  Object.assign(deptPage, change);
  drawDeptTools();
  loadDeptPage();
}

async function loadDeptPage() {
  const res = await pageLoad('dept', deptPage, ['/api/reports/dept' + deptQuery()]);
  if (!res) return;
  const data = res[0];
  deptPage.data = data || {};
  drawDeptPage();
}

function deptFig(id, label, value, sub, hot) {
  return h('div', { id: id, class: 'card dept-fig' + (hot ? ' hot' : '') },
    h('div', { class: 'muted', text: label }), h('div', { class: 'dept-fig-value', text: value }), h('div', { class: 'muted dept-fig-sub', text: sub }));
}

// The chip counts: the totals' count of a flag; for stock the rows' absolute differences.
function deptFlagCount(rep, f) {
  if (f === 'stock_diff') return (rep.rows || []).reduce(function (n, r) { return n + Math.abs(r.stock_diff || 0); }, 0);
  return (rep.totals || {})[f] || 0;
}

function drawDeptPage() {
  const rep = deptPage.data.report || {};
  const labels = deptPage.data.flags || {};
  const t = rep.totals || {};
  const rows = rep.rows || [];
  const bad = rows.filter(function (r) { return (r.flags || []).length; });
  const chip = function (id, text, n, on, disabled, title, pick) {
    return h('button', { id: id, class: 'chip' + (on ? ' on' : ''), type: 'button', disabled: disabled, title: title || null, onclick: pick },
      text, h('span', { class: 'chip-n', text: String(n) }));
  };
  const chips = h('div', { id: 'deptChips', class: 'chips dept-chips' },
    chip('deptAll', 'Tất cả món', rows.length, !deptPage.flag && !deptPage.onlyBad, false, null, function () { deptPage.flag = ''; deptPage.onlyBad = false; drawDeptPage(); }),
    chip('deptBad', 'Chỉ món lệch', bad.length, deptPage.onlyBad && !deptPage.flag, false, null, function () { deptPage.flag = ''; deptPage.onlyBad = true; drawDeptPage(); }),
    DEPT_FLAGS.map(function (f) {
      const n = deptFlagCount(rep, f);
      return chip('deptFlag-' + f, DEPT_SHORT[f], n, deptPage.flag === f, n === 0, labels[f], function () { deptPage.flag = f; deptPage.onlyBad = false; drawDeptPage(); });
    }));
  const shown = rows.filter(function (r) {
    if (deptPage.flag) return (r.flags || []).indexOf(deptPage.flag) >= 0;
    if (deptPage.onlyBad) return (r.flags || []).length > 0;
    return true;
  });
  pageFill([
    h('div', { class: 'dept-figs' },
      deptFig('deptOrdered', 'Món đã gọi', String(t.ordered || 0), rep.label || ''),
      deptFig('deptBilled', 'Đã thu tiền', String(t.billed || 0), money(t.billed_amount || 0)),
      deptFig('deptCancelAfter', 'Huỷ sau khi gửi', String(t.cancel_after || 0), 'trước khi gửi: ' + (t.cancel_before || 0), t.cancel_after > 0),
      deptFig('deptMismatch', 'Món lệch', String(rep.mismatches || 0),
        rep.reconciled ? 'Gọi = huỷ + thu + còn mở: khớp' : 'Tổng không khớp — kiểm tra dữ liệu', rep.mismatches > 0)),
    chips,
    h('div', { class: 'card' }, deptTable(rep, shown, labels, rows.length > 0)),
    deptStaffCard(rep.staff || []),
    h('p', { class: 'muted note dept-kds', text: 'Bộ phận dùng màn hình bếp/bar: ' + (Object.keys(rep.kds || {}).map(function (s) { return DEPT_STATION[s] || s; }).join(', ') || 'không') +
      '. “Thu mà chưa làm” chỉ tính ở các bộ phận này; “Lệch trừ kho” chỉ tính cho món có công thức.' }),
  ]);
}

function deptCell(value, hot, title) {
  return h('td', { class: 'num' + (hot ? ' dept-hot' : ''), title: hot ? title : null, text: value });
}

export function deptTable(rep, shown, labels, anyRows) {
  if (!shown.length) {
    return h('p', { id: 'deptEmpty', class: 'muted', text: anyRows ? 'Không có món lệch ở mục này.' : 'Chưa có món nào được gọi trong ' + (deptPage.mode === 'shift' ? 'ca này.' : 'ngày này.') });
  }
  const body = shown.map(function (r) {
    const none = r.station === 'none';
    let sub = DEPT_STATION[r.station] || r.station;
    if (r.paid_unsent > 0 && !none) sub += ' · ' + r.paid_unsent + ' thu không gửi';
    const flags = r.flags || [];
    const check = flags.length ? flags.map(function (f) { return h('span', { class: 'tag bad', title: labels[f] || f, text: DEPT_SHORT[f] || f }); })
      : [h('span', { class: 'tag ok', text: '✓ Khớp' })];
    const stock = r.has_recipe ? deptCell(String(r.stock), r.stock_diff !== 0, 'Trừ kho ' + r.stock + ', cần ' + r.stock_expected + ' (đã gửi + thu không gửi)')
      : h('td', { class: 'num', title: 'Món chưa có công thức', text: '—' });
    const tr = h('tr', { class: 'dept-row' + (flags.length ? ' flagged' : ''), tabindex: '0', 'data-item': String(r.item_id), 'data-name': r.name },
      h('td', {}, h('div', { class: 'dept-name', text: r.name }), h('div', { class: 'muted dept-sub', text: sub })),
      h('td', { class: 'num', text: String(r.ordered) }),
      none ? h('td', { class: 'num', text: '—' }) : deptCell(String(r.sent), r.sent_not_billed > 0, r.sent_not_billed + ' món đã gửi rồi huỷ, không thu tiền'),
      none ? h('td', { class: 'num', text: '—' }) : deptCell(String(r.made), r.made_not_sent > 0 || r.paid_not_made > 0,
        (r.made_not_sent ? r.made_not_sent + ' món làm xong khi chưa có phiếu gửi. ' : '') + (r.paid_not_made ? r.paid_not_made + ' món đã thu nhưng bếp/bar chưa bấm xong.' : '')),
      h('td', { class: 'num', text: String(r.billed) }),
      h('td', { class: 'num', text: String(r.cancel_before) }),
      deptCell(String(r.cancel_after), r.cancel_after > 0, 'Huỷ sau khi đã gửi bếp/bar'),
      h('td', { class: 'num', text: String(r.open) }),
      stock,
      h('td', {}, check));
    const open = function () { deptDrill(r); };
    tr.addEventListener('click', open);
    tr.addEventListener('keydown', function (e) { if (e.key === 'Enter') { e.preventDefault(); open(); } });
    return tr;
  });
  let foot = null;
  if (!deptPage.flag && !deptPage.onlyBad) {
    const t = rep.totals || {};
    foot = h('tr', { class: 'dept-total' },
      [h('td', { text: 'Tổng' })].concat([t.ordered, t.sent, t.made, t.billed, t.cancel_before, t.cancel_after, t.open, t.stock].map(function (n) { return h('td', { class: 'num', text: String(n || 0) }); }), [h('td', {})]));
  }
  return h('table', { id: 'deptTable', class: 'tbl dept' },
    h('thead', {}, h('tr', {}, ['Món', 'Gọi', 'Gửi bếp/bar', 'Làm xong', 'Đã thu', 'Huỷ trước gửi', 'Huỷ sau gửi', 'Còn mở', 'Trừ kho', 'Đối chiếu'].map(function (x) { return h('th', { text: x }); }))),
    h('tbody', {}, body, foot));
}

function deptStaffCard(list) {
  if (!list.length) return null;
  return h('div', { id: 'deptStaff', class: 'card' }, h('h2', { class: 'card-title', text: 'Món lệch theo nhân viên' }),
    h('table', { class: 'tbl' },
      h('thead', {}, h('tr', {}, ['Nhân viên', 'Gửi bếp/bar rồi huỷ', 'Làm xong không có phiếu', 'Tổng'].map(function (x) { return h('th', { text: x }); }))),
      h('tbody', {}, list.map(function (s) {
        return h('tr', {}, h('td', { text: s.name || '—' }), h('td', { class: 'num', text: String(s.sent_not_billed) }),
          h('td', { class: 'num', text: String(s.made_not_sent) }), h('td', { class: 'num' }, h('b', { text: String(s.total) })));
      }))),
    h('p', { class: 'muted note', text: 'Các số này được đưa vào thám tử chống gian lận.' }));
}

function deptClock(t) { return t ? hhmm(shopDate(t)) : '—'; }

async function deptDrill(r) {
  const q = deptQuery() + '&item=' + r.item_id + '&name=' + encodeURIComponent(r.name) + (deptPage.flag ? '&flag=' + deptPage.flag : '');
  let data;
  try {
    data = await api('GET', '/api/reports/dept/lines' + q);
  } catch (e) {
    fail(e);
    return;
  }
  data = data || {};
  const labels = (deptPage.data && deptPage.data.flags) || {};
  const lines = (data.lines || []).slice().sort(function (a, b) { return (b.flags.length ? 1 : 0) - (a.flags.length ? 1 : 0); });
  const firstDay = lines.length ? ymd(shopDate(lines[0].created_at)) : ymd(shopNow());
  const body = h('div', { class: 'dept-drill' });
  const showList = function () {
    replaceKids(body, h('p', { class: 'muted', text: 'Gọi ' + r.ordered + ' · gửi ' + r.sent + ' · làm xong ' + r.made + ' · đã thu ' + r.billed + ' · huỷ sau gửi ' + r.cancel_after + ' · trừ kho ' + (r.has_recipe ? r.stock : '—') }),
      h('div', { id: 'deptLines' }, lines.map(function (l) { return deptLineCard(l, r.name, labels, showReceipt); })),
      h('h3', { class: 'dept-sub-title', text: 'Nhật ký' }),
      (data.audit || []).length ? h('table', { id: 'deptAudit', class: 'tbl' }, h('tbody', {}, data.audit.map(function (a) {
        return h('tr', {}, h('td', { class: 'nowrap', text: deptClock(a.at) }), h('td', { text: a.staff || '—' }),
          h('td', { class: 'mono', text: 'HĐ ' + String(a.code || '').slice(-4) }), h('td', { text: a.summary || a.action }));
      }))) : h('p', { class: 'muted', text: 'Không có mục nhật ký cho các hoá đơn này.' }));
  };
  const showReceipt = function (l) {
    replaceKids(body, h('button', { id: 'deptBack', class: 'btn', type: 'button', text: '‹ Quay lại', onclick: showList }),
      h('img', { id: 'deptReceipt', class: 'dept-receipt', alt: 'Hoá đơn ' + l.code, src: '/api/orders/' + l.order_id + '/receipt.png?w=80' }));
  };
  showList();
  const title = r.name + (deptPage.flag ? ' · ' + DEPT_SHORT[deptPage.flag] : '');
  const toAudit = h('button', { id: 'deptToAudit', class: 'btn', type: 'button', text: 'Mở nhật ký chống gian lận', onclick: function () {
    const day = deptPage.mode === 'shift' ? firstDay : deptPage.day;
    closeModal();
    auditPage.range = { preset: 'custom', from: day, to: day };
    auditPage.action = '';
    auditPage.staff = '';
    openAuditPage();
  } });
  sheetify(function () { openModal(modalShell(title, body, [toAudit])); })();
}

function deptLineCard(l, name, labels, showReceipt) {
  const times = [['Gọi', l.created_at, l.created_by], ['Gửi', l.sent_at, ''], ['Xong', l.done_at, l.done_by], ['Huỷ', l.cancelled_at, l.cancelled_by]];
  return h('div', { class: 'dept-line' + (l.flags.length ? ' flagged' : ''), 'data-line': String(l.id) },
    h('div', { class: 'dept-line-head' },
      h('button', { class: 'btn sm dept-bill', type: 'button', text: 'HĐ ' + l.code, onclick: function () { showReceipt(l); } }),
      h('b', { text: l.qty + ' × ' + name }), h('span', { class: 'dept-line-status tag', text: DEPT_LINE_STATUS[l.status] || l.status })),
    h('div', { class: 'muted', text: l.table + ' · ' + (DEPT_BILL_STATUS[l.order_status] || l.order_status) + ' · ' + money(l.amount) }),
    h('div', { class: 'muted dept-times', text: times.map(function (x) { return x[0] + ' ' + deptClock(x[1]) + (x[2] ? ' (' + x[2] + ')' : ''); }).join(' · ') + (l.reason ? ' · “' + l.reason + '”' : '') }),
    l.flags.length ? h('div', { class: 'dept-line-flags' }, l.flags.map(function (f) { return h('span', { class: 'tag bad', text: labels[f] || f }); })) : null);
}

// The owner's sidebar entry, before the bar's.
register({
  id: 'dept', open: openDeptPage, load: loadDeptPage,
  events: ['order_paid', 'item_cancelled', 'order_sent', 'kitchen', 'order_voided'],
  nav: { id: 'navDept', label: 'Đối chiếu bộ phận', icon: 'inbox', group: 'ops', rank: 10, ownerOnly: true },
});
