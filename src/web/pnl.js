// The owner's "Báo cáo lãi lỗ" page: revenue, cost of goods, shrink, the cash book's expenses and
// other income of a period, a column per month when it spans more than one, and six figures.

import { register } from './registry.js';
import { cashFigure } from './cashbook.js';
import { $, h, modalOpen, money, net, newRange, openPage, pageFill, pageLoad, rangePicker, replaceKids } from './app.js';

const pnlPage = { range: null, seq: 0 };

function openPnlPage() {
  openPage('pnl', 'Báo cáo lãi lỗ');
  if (!pnlPage.range) pnlPage.range = newRange('month');
  loadPnlPage();
}

function pnlQuery() { return 'from=' + pnlPage.range.from + '&to=' + pnlPage.range.to; }

async function loadPnlPage() {
  replaceKids($('pageTools'), rangePicker(pnlPage.range, function () { loadPnlPage(); }),
    h('a', { id: 'pnlXlsx', class: 'btn', href: '/api/pnl/export.xlsx?' + pnlQuery(), download: '', text: 'Xuất Excel' }));
  const res = await pageLoad('pnl', pnlPage, ['/api/pnl?' + pnlQuery()]);
  if (!res) return;
  pageFill(pnlBody(res[0]));
}

// Margin as a percentage with one decimal and a comma: 12,5%.
function pnlMargin(profit, net) { return (net ? (Math.round(profit * 1000 / net) / 10) : 0).toFixed(1).replace('.', ',') + '%'; }

function pnlBody(p) {
  const recipes = p.basis === 'recipes';
  const cols = p.months.length > 1 ? p.months.concat([p.total]) : [p.total];
  function expenseOf(col, name) {
    return col.expenses.filter(function (e) { return e.category === name; }).reduce(function (a, e) { return a + e.amount; }, 0);
  }
  const lines = [
    ['Doanh thu (sau giảm giá)', function (c) { return c.revenue; }],
    ['Hoa hồng app giao hàng', function (c) { return -c.commission; }],
    ['Doanh thu thuần', function (c) { return c.net_revenue; }, true],
    [recipes ? 'Giá vốn hàng bán (theo công thức)' : 'Giá vốn = tiền nhập hàng', function (c) { return -c.cogs; }],
    ['Hao hụt kho (huỷ, lệch kiểm kho)', function (c) { return -c.shrink; }],
    ['Lãi gộp', function (c) { return c.gross_profit; }, true],
  ].concat(p.categories.map(function (name) {
    return [name, function (c) { return -expenseOf(c, name); }];
  })).concat([
    ['Tổng chi phí', function (c) { return -c.expense_total; }, true],
    ['Thu nhập khác', function (c) { return c.other_income; }],
    ['Lợi nhuận', function (c) { return c.net_profit; }, true],
  ]);
  const table = h('table', { class: 'tbl pnl', id: 'pnlTable' },
    h('thead', {}, h('tr', {}, h('th', { text: 'Khoản mục' }), cols.map(function (c) { return h('th', { class: 'num', text: c.label }); }))),
    h('tbody', {}, lines.map(function (l) {
      return h('tr', { class: l[2] ? 'pnl-sum' : 'pnl-sub' }, h('td', { text: l[0] }), cols.map(function (c) {
        const v = l[1](c);
        return h('td', { class: 'num' + (v < 0 ? ' pnl-neg' : ''), text: v ? money(v) : '—' });
      }));
    })));
  const t = p.total;
  const figs = h('div', { class: 'cash-figs' },
    cashFigure('pnlProfit', 'Lợi nhuận', money(t.net_profit), pnlMargin(t.net_profit, t.net_revenue) + ' doanh thu thuần', t.net_profit < 0),
    cashFigure('pnlNet', 'Doanh thu thuần', money(t.net_revenue), t.bills + ' hoá đơn'),
    cashFigure('pnlCost', 'Giá vốn + hao hụt', money(t.cogs + t.shrink), recipes ? 'theo công thức' : 'theo tiền nhập hàng'),
    cashFigure('pnlGross', 'Lãi gộp', money(t.gross_profit)),
    cashFigure('pnlExpense', 'Chi phí', money(t.expense_total)),
    cashFigure('pnlPurchases', 'Tiền nhập hàng', money(t.purchases), 'tham khảo'));
  return [figs, h('div', { class: 'card tbl-wrap' }, table),
    h('p', { class: 'muted small', id: 'pnlNote', text: (recipes
      ? 'Giá vốn tính theo công thức của món đã bán (giá vốn bình quân lúc bán). '
      : 'Chưa có công thức món: giá vốn tạm tính bằng tiền nhập hàng trong kỳ. ') +
      'Chi phí lấy từ Sổ thu chi (không gồm tiền trả nhà cung cấp). Đây là số liệu quản trị để tham khảo, không thay sổ sách kế toán.' })];
}

register({
  id: 'pnl', open: openPnlPage, events: ['cashbook', 'order_paid', 'stock', 'shift'],
  load: function () { if (!modalOpen()) loadPnlPage(); },
  nav: { id: 'navPnl', label: 'Lãi lỗ', icon: 'pulse', group: 'fin', rank: 30 },
});
