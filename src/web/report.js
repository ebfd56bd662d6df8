// The owner's sales report "Báo cáo doanh thu": figures of a range, the revenue meter, the yearly
// revenue card, the day or month chart, best sellers, payments, staff, recent shifts and the bills.

import { state } from './state.js';
import { register } from './registry.js';
import { $, api, ddmmyyyy, fail, h, hhmm, money, newRange, openPage, pageFill, rangePicker, replaceKids, shopDate, toast } from './app.js';
import { printShiftReport } from './till_shift.js';
import { dashFig, dashShort } from './dashboard.js';
import { clip } from './etax.js';

const repPage = { range: null, staff: 0, status: '', year: 0 };
const REP_BILL_PAGE = 200;

// Extra cards drawn from the summary, in order; other scripts push theirs after the yearly card.
const reportExtras = [function (sum) { return repYearCard(); }];

function openReportsPage() {
  if (!repPage.range) repPage.range = newRange('7d');
  openPage('reports', 'Báo cáo doanh thu');
  repTools();
  loadReportsPage();
}

function repQuery() { return '?from=' + repPage.range.from + '&to=' + repPage.range.to; }

function repTools() {
  replaceKids($('pageTools'), rangePicker(repPage.range, function () { repTools(); loadReportsPage(); }),
    h('a', { id: 'repExport', class: 'btn', href: '/api/reports/export.xlsx' + repQuery(), download: '', text: 'Tải Excel' }),
    h('a', { id: 'repLedger', class: 'btn', href: '/api/reports/so-doanh-thu.xlsx' + repQuery(), download: '', text: 'Sổ S1a' }));
}

// The bill list of the range and filters, one page of it: newest first, `after` the last bill shown.
function repBillsQuery(after) {
  return '/api/reports/bills' + repQuery() + (repPage.status ? '&status=' + repPage.status : '') +
    (repPage.staff ? '&staff_id=' + repPage.staff : '') + '&limit=' + REP_BILL_PAGE + (after ? '&after=' + after : '');
}

async function loadReportsPage() {
  const q = repQuery();
  let got;
  try {
    got = await Promise.all([api('GET', '/api/reports/summary' + q), api('GET', repBillsQuery(0)), api('GET', '/api/shifts')]);
  } catch (e) {
    fail(e);
    return;
  }
  if (state.page !== 'reports' || repQuery() !== q) return;
  repRender(got[0], got[1] || { bills: [], total: 0, more: false }, Array.isArray(got[2]) ? got[2] : []);
}

function repDate(d) { return d.slice(8, 10) + '/' + d.slice(5, 7) + '/' + d.slice(0, 4); }

function repTable(id, heads, rows) {
  return h('table', { id: id, class: 'tbl' }, h('thead', {}, h('tr', {}, heads.map(function (t) { return h('th', { text: t }); }))),
    h('tbody', {}, rows.length ? rows : h('tr', {}, h('td', { colspan: String(heads.length), class: 'muted', text: 'Không có dữ liệu' }))));
}

function repCard(id, title, body, extra) {
  return h('section', { id: id, class: 'card' }, h('div', { class: 'card-head' }, h('h2', { class: 'card-title', text: title }), extra || null), body);
}

function repRender(s, bills, shifts) {
  const figs = h('div', { class: 'dash-figs' },
    dashFig('repRevenue', 'Doanh thu', money(s.revenue), s.discounts ? 'đã trừ giảm giá ' + money(s.discounts) : 'sau giảm giá'),
    dashFig('repBills', 'Số hoá đơn', String(s.bills), s.items_sold + ' món'),
    dashFig('repAvg', 'Trung bình / hoá đơn', money(s.avg_bill)),
    dashFig('repDiscounts', 'Giảm giá', money(s.discounts), s.promo_discounts ? 'KM tự động ' + money(s.promo_discounts) + ' · giảm tay ' + money(s.manual_discounts) : ''),
    dashFig('repCancelled', 'Món bị huỷ', String(s.cancelled_items), money(s.cancelled_amount), null, s.cancelled_items !== 0),
    dashFig('repVoided', 'Hoá đơn bị huỷ', String(s.voided_bills), '', null, s.voided_bills !== 0));
  const extras = reportExtras.map(function (fn) { return fn(s); });
  pageFill(h('div', { class: 'rep' },
    h('p', { class: 'muted', text: 'Từ ' + repDate(s.from) + ' đến ' + repDate(s.to) + ' · doanh thu tính theo giờ thanh toán' }),
    figs, meterCard(s.meter), extras,
    repChart(s), repTopItems(s.top_items), repMethods(s.by_method), repStaff(s.by_staff), repShifts(shifts), repBills(s, bills)));
}

// The revenue meter against the yearly e-invoice threshold; no meter, no card.
function meterCard(m) {
  if (!m) return null;
  const pct = Math.min(100, m.limit ? Math.round(m.rolling_12m * 100 / m.limit) : 0);
  return h('section', { id: 'repMeter', class: 'card rep-meter ' + m.level },
    h('p', {}, h('b', { text: 'Doanh thu 12 tháng gần nhất: ' + money(m.rolling_12m) + ' (năm ' + m.year + ': ' + money(m.year_to_date) + ')' })),
    h('div', { class: 'dash-bar rep-meter-bar' }, h('span', { style: 'width:' + pct + '%' }), h('i', { class: 'rep-meter-mark', style: 'left:80%' })),
    h('p', { class: m.message ? 'bill-note warn' : 'muted', text: (m.message ? m.message + ' ' : '') + 'Mốc cảnh báo 800 triệu, ngưỡng 1 tỷ đồng/năm.' }),
    h('p', { class: 'muted small', text: m.legal }));
}

export function repChart(s) {
  const byMonth = (Date.parse(s.to) - Date.parse(s.from)) / 86400000 + 1 > 62;
  const cols = byMonth
    ? s.by_month.map(function (m) { return { label: m.month.slice(5, 7) + '/' + m.month.slice(2, 4), revenue: m.revenue, bills: m.bills }; })
    : s.by_day.map(function (d) { return { label: d.date.slice(8, 10) + '/' + d.date.slice(5, 7), revenue: d.revenue, bills: d.bills }; });
  const max = Math.max.apply(null, cols.map(function (c) { return c.revenue; }).concat([1]));
  const every = Math.ceil(cols.length / 16);
  const chart = h('div', { id: 'repChart', class: 'rep-chart', 'data-kind': byMonth ? 'month' : 'day' }, cols.map(function (c, i) {
    return h('div', { class: 'rep-col', title: c.label + ': ' + money(c.revenue) + ' · ' + c.bills + ' hoá đơn' },
      cols.length <= 16 && c.revenue ? h('span', { class: 'rep-val', text: dashShort(c.revenue) }) : null,
      h('span', { class: 'rep-bar', style: 'height:' + Math.round(c.revenue * 100 / max) + '%' }),
      h('span', { class: 'rep-lbl', text: i % every === 0 ? c.label : '' }));
  }));
  return repCard('repChartCard', byMonth ? 'Doanh thu theo tháng' : 'Doanh thu theo ngày', chart);
}

function repTopItems(items) {
  return repCard('repTop', 'Món bán chạy', repTable('repTopTable', ['#', 'Món', 'SL', 'Doanh thu'], items.slice(0, 10).map(function (it, i) {
    return h('tr', {}, h('td', { text: String(i + 1) }), h('td', { text: it.name }), h('td', { class: 'num', text: it.weight_g ? it.weight_g + ' g' : String(it.qty) }), h('td', { class: 'num', text: money(it.revenue) }));
  })));
}

function repMethods(methods) {
  const all = methods.reduce(function (a, m) { return a + m.amount; }, 0);
  return repCard('repMethods', 'Phương thức thanh toán', methods.length ? h('ul', { class: 'dash-methods' }, methods.map(function (m) {
    const pct = all ? Math.round(m.amount * 100 / all) : 0;
    return h('li', {}, h('span', { text: m.label + ' (' + m.count + ')' }), h('span', { class: 'num', text: money(m.amount) }), h('span', { class: 'muted', text: pct + '%' }),
      h('div', { class: 'dash-bar' }, h('span', { style: 'width:' + pct + '%' })));
  })) : h('p', { class: 'muted', text: 'Không có dữ liệu' }));
}

function repStaff(list) {
  return repCard('repStaff', 'Theo nhân viên (người mở bàn)', repTable('repStaffTable', ['Nhân viên', 'Hoá đơn', 'Doanh thu'], list.map(function (st) {
    return h('tr', {}, h('td', { text: st.name }), h('td', { class: 'num', text: String(st.bills) }), h('td', { class: 'num', text: money(st.revenue) }));
  })));
}

function repShifts(list) {
  return repCard('repShifts', 'Ca gần đây', repTable('repShiftTable', ['Ca', 'Mở', 'Chốt', 'Doanh thu', 'Tiền mặt dự kiến', 'Đếm được', 'Chênh lệch', ''], list.slice(0, 10).map(function (s) {
    const diff = s.difference;
    return h('tr', {}, h('td', { text: '#' + s.id }), h('td', { text: hhmm(shopDate(s.opened_at)) + ' ' + ddmmyyyy(shopDate(s.opened_at)) }),
      h('td', { text: s.closed_at ? hhmm(shopDate(s.closed_at)) + ' ' + ddmmyyyy(shopDate(s.closed_at)) : 'đang mở' }),
      h('td', { class: 'num', text: money(s.revenue || 0) }), h('td', { class: 'num', text: money(s.expected_cash || 0) }),
      h('td', { class: 'num', text: s.counted_cash == null ? '' : money(s.counted_cash) }),
      h('td', { class: 'num' + (diff < 0 ? ' neg' : diff > 0 ? ' pos' : ''), text: diff == null ? '' : money(diff) }),
      h('td', {}, h('button', { class: 'btn sm', type: 'button', text: 'In', onclick: function () { if (typeof printShiftReport === 'function') printShiftReport(s.id); } })));
  })));
}

function repBills(s, bills) {
  const staff = h('select', { id: 'repStaffFilter', class: 'input', 'aria-label': 'Nhân viên' },
    h('option', { value: '0', text: 'Tất cả nhân viên' }),
    s.by_staff.map(function (st) { return h('option', { value: String(st.staff_id), text: st.name, selected: st.staff_id === repPage.staff }); }));
  staff.addEventListener('change', function () { repPage.staff = Number(staff.value); loadReportsPage(); });
  const status = h('select', { id: 'repStatusFilter', class: 'input', 'aria-label': 'Trạng thái' },
    [['', 'Đã thanh toán + huỷ'], ['paid', 'Đã thanh toán'], ['cancelled', 'Hoá đơn huỷ']].map(function (o) {
      return h('option', { value: o[0], text: o[1], selected: o[0] === repPage.status });
    }));
  status.addEventListener('change', function () { repPage.status = status.value; loadReportsPage(); });
  const heads = ['Mã', 'Giờ đóng', 'Bàn', 'Nhân viên', 'Trạng thái', 'Giảm giá', 'Tổng', 'Thanh toán'];
  const table = repTable('repBillTable', heads, bills.bills.map(repBillRow));
  const more = h('p', { id: 'repBillsMore', class: 'muted' });
  let shown = bills.bills.length;
  let last = shown ? bills.bills[shown - 1].id : 0;
  function moreNote(page) {
    more.hidden = !page.more;
    replaceKids(more, page.more ? [h('span', { text: 'Hiện ' + shown + ' hoá đơn mới nhất — tải Excel để xem đủ.' }), ' ',
      h('button', { id: 'repBillsNext', class: 'btn sm', type: 'button', text: 'Xem thêm', onclick: next })] : []);
  }
  // The next page after the last bill shown, appended while the same list is still on screen.
  async function next(ev) {
    const q = repBillsQuery(last);
    ev.target.disabled = true;
    let page;
    try {
      page = await api('GET', q);
    } catch (e) {
      ev.target.disabled = false;
      fail(e);
      return;
    }
    if (state.page !== 'reports' || !table.isConnected || repBillsQuery(last) !== q) return;
    table.tBodies[0].append(...page.bills.map(repBillRow));
    shown += page.bills.length;
    if (page.bills.length) last = page.bills[page.bills.length - 1].id;
    moreNote(page);
  }
  moreNote(bills);
  return repCard('repBillsCard', 'Hoá đơn (' + bills.total + ')', [table, more], h('div', { class: 'chips' }, staff, status));
}

function repBillRow(b) {
  return h('tr', { class: b.status === 'cancelled' ? 'struck' : '' },
    h('td', { title: b.code, text: '#' + b.code.slice(-4) }), h('td', { text: hhmm(shopDate(b.closed_at)) + ' ' + ddmmyyyy(shopDate(b.closed_at)) }),
    h('td', { text: b.table }), h('td', { text: b.staff }), h('td', { text: b.status === 'paid' ? 'Đã TT' : 'Huỷ' }),
    h('td', { class: 'num', text: b.discount ? money(b.discount) : '' }), h('td', { class: 'num', text: money(b.total) }), h('td', { text: b.methods }));
}

// The yearly revenue card: the figure of the yearly revenue notice with its due date.
function repYearCard() {
  const card = h('section', { id: 'repYear', class: 'card' }, h('p', { class: 'muted', text: 'Đang tính doanh thu năm…' }));
  repYearLoad(card);
  return card;
}

async function repYearLoad(card) {
  let v;
  try {
    v = await api('GET', '/api/reports/revenue-notice' + (repPage.year ? '?year=' + repPage.year : ''));
  } catch (e) {
    replaceKids(card, h('p', { class: 'muted', text: 'Không tải được doanh thu năm.' }));
    return;
  }
  const pick = h('select', { id: 'repYearPick', class: 'input', 'aria-label': 'Năm' }, [0, 1, 2, 3, 4].map(function (n) {
    const y = v.ytd_year - n;
    return h('option', { value: String(y), text: 'Năm ' + y, selected: y === v.year });
  }));
  pick.addEventListener('change', function () { repPage.year = Number(pick.value); repYearLoad(card); });
  const sub = 'Năm ' + v.year + (v.complete ? ' · số chốt cả năm' : ' · tạm tính đến ' + repDate(v.through)) + ' · hạn ' + repDate(v.due) +
    (v.due_shifted ? ' (rơi vào ngày nghỉ, lùi sang ' + repDate(v.due_shifted) + ')' : '');
  const copy = h('button', { id: 'repYearCopy', class: 'btn', type: 'button', text: 'Chép số', title: 'Chép số để dán vào eTax Mobile', onclick: async function () {
    if (await clip.copy(v.copy_text)) toast('Đã chép ' + v.copy_text);
  } });
  replaceKids(card, h('div', { class: 'card-head' }, h('h2', { class: 'card-title', text: 'Doanh thu năm & thông báo thuế' }), pick),
    h('div', { class: 'dash-figs' },
      dashFig('repYtd', 'Doanh thu từ đầu năm ' + v.ytd_year, money(v.ytd), v.ytd_bills + ' hoá đơn'),
      dashFig('repNotice', 'Thông báo doanh thu năm (01/TKN-CNKD): hạn 31/01', money(v.revenue), sub)),
    h('div', { class: 'chips' }, copy, h('a', { id: 'repYearLedger', class: 'btn', href: v.s1a_url, download: '', text: 'Tải sổ doanh thu S1a năm ' + v.year })),
    v.over_limit ? h('p', { class: 'bill-note warn', text: 'Doanh thu năm trên 1 tỷ: hộ kinh doanh khai thuế theo quý (mẫu 01/CNKD) thay cho thông báo này — hỏi kế toán.' }) : null,
    h('p', { class: 'muted small', text: 'Số liệu = tổng sổ S1a (hoá đơn đã thanh toán, giờ VN). Hộ doanh thu năm từ 1 tỷ trở xuống nộp thông báo này một lần trên eTax Mobile, không phải nộp thuế. Cần kế toán xác nhận.' }));
}

register({
  id: 'reports', open: openReportsPage, load: loadReportsPage, events: ['order_paid', 'order_voided', 'item_cancelled', 'shift'],
  nav: { id: 'navReports', label: 'Báo cáo doanh thu', icon: 'download', rank: 20, ownerOnly: true },
});
