// The owner's "Thuế (bản nháp)" page: the VAT and PIT estimate of a month or quarter, the year
// against the 1-billion threshold, the draft declaration links and the tax settings dialog.
// Nothing here files anything; every figure is a draft for the accountant.

import { state } from './state.js';
import { register } from './registry.js';
import { menuField, menuSelect } from './menu_admin.js';
import { $, api, closeModal, dialogSave, fail, h, modalShell, money, openModal, openPage, pageFill, pageLoad, replaceKids } from './app.js';
import { etaxPage, etaxTabBar, loadEtaxTab } from './etax.js';

const taxPage = { kind: '', year: 0, n: 0, seq: 0, report: null, year_data: null };

// Basis points as percent text with a comma and at most two decimals: 150 → "1,5%".
function taxRate(bp) {
  const v = Number(bp) || 0;
  const whole = Math.trunc(v / 100), rest = Math.abs(v % 100);
  let s = String(whole);
  if (rest) s += ',' + String(rest).padStart(2, '0').replace(/0$/, '');
  return s + '%';
}

// A typed rate in percent ("1,5", "1.5%", "3") as basis points; NaN when it is not a number.
function taxParseRate(text) {
  const t = String(text || '').trim().replace(/%$/, '').trim().replace(',', '.');
  if (!/^\d+(\.\d+)?$/.test(t)) return NaN;
  return Math.round(Number(t) * 100);
}

// Today in shop time (UTC+7): year, month.
function taxToday() {
  const d = new Date(Date.now() + 7 * 3600 * 1000);
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1 };
}

function taxQuery() {
  return 'kind=' + taxPage.kind + '&year=' + taxPage.year + '&n=' + taxPage.n;
}

export async function openTaxPage() {
  openPage('tax', 'Thuế (bản nháp)');
  if (!taxPage.kind) {
    let cycle = 'quarter';
    try {
      const cfg = await api('GET', '/api/tax/config');
      if (cfg && cfg.profile && cfg.profile.cycle === 'month') cycle = 'month';
    } catch (e) {
      cycle = 'quarter';
    }
    const t = taxToday();
    taxPage.kind = cycle;
    taxPage.year = t.year;
    taxPage.n = cycle === 'month' ? t.month : Math.floor((t.month + 2) / 3);
  }
  if (state.page !== 'tax') return;
  taxTools();
  loadTaxPage();
}

export function taxTools() {
  const t = taxToday();
  const kind = menuSelect([['quarter', 'Theo quý'], ['month', 'Theo tháng']], taxPage.kind, { id: 'taxKind' });
  const year = menuSelect([t.year, t.year - 1, t.year - 2].map(function (y) { return [y, String(y)]; }), taxPage.year, { id: 'taxYear' });
  const count = taxPage.kind === 'month' ? 12 : 4;
  const word = taxPage.kind === 'month' ? 'Tháng ' : 'Quý ';
  const nums = [];
  for (let i = 1; i <= count; i++) nums.push([i, word + i]);
  const n = menuSelect(nums, taxPage.n, { id: 'taxN' });
  kind.addEventListener('change', function () { taxPage.kind = kind.value; taxPage.n = 1; taxTools(); loadTaxPage(); });
  year.addEventListener('change', function () { taxPage.year = Number(year.value); loadTaxPage(); });
  n.addEventListener('change', function () { taxPage.n = Number(n.value); taxTools(); loadTaxPage(); });
  replaceKids($('pageTools'), h('div', { class: 'tool-selects' }, kind, year, n),
    h('a', { id: 'taxXlsx', class: 'btn', href: '/api/tax/export.xlsx?' + taxQuery(), download: '', text: 'Tờ khai nháp (Excel)' }),
    h('a', { id: 'taxPrint', class: 'btn', href: '/api/tax/print?' + taxQuery(), target: '_blank', rel: 'noopener', text: 'Bản in / PDF' }),
    h('button', { id: 'taxSettings', class: 'btn primary', type: 'button', text: 'Cài đặt thuế', onclick: function () { taxSettingsDialog(); } }));
}

// The page shows one of two tabs: the estimate below or the eTax filing (etax.js).
export function loadTaxPage() {
  if (state.page === 'tax' && etaxPage.tab === 'etax') return loadEtaxTab();
  return loadTaxEstimate().then(function () {
    if (state.page === 'tax' && etaxPage.tab === 'estimate') etaxTabBar();
  });
}

async function loadTaxEstimate() {
  const q = taxQuery();
  const res = await pageLoad('tax', taxPage, ['/api/tax?' + q, '/api/tax/year?' + q]);
  if (!res) return;
  taxPage.report = res[0];
  taxPage.year_data = res[1];
  pageFill(taxBody(res[0], res[1]));
}

export function taxFigure(id, label, value, sub) {
  return h('div', { class: 'card tax-fig', id: id },
    h('div', { class: 'muted small', text: label }),
    h('div', { class: 'tax-fig-value num', text: value }),
    sub ? h('div', { class: 'muted small tax-fig-sub', text: sub }) : null);
}

function taxBody(r, y) {
  const cut = r.pit_cut > 0 ? 'đã giảm ' + r.reduction_pct + '%: −' + money(r.pit_cut) : '';
  const figures = h('div', { class: 'tax-figs' },
    taxFigure('taxTotal', 'Thuế ước tính kỳ này', money(r.total), r.above ? 'GTGT + TNCN' : 'chưa vượt ngưỡng 1 tỷ'),
    taxFigure('taxRevenue', 'Doanh thu kỳ', money(r.revenue), r.bills + ' hoá đơn'),
    taxFigure('taxVat', 'Thuế GTGT', money(r.vat), ''),
    taxFigure('taxPit', 'Thuế TNCN phải nộp', money(r.pit_due), cut));
  const warnings = r.warnings.length
    ? h('ul', { class: 'tax-warnings', id: 'taxWarnings' }, r.warnings.map(function (w) { return h('li', { text: w }); }))
    : null;
  return [
    h('div', { class: 'alert warn tax-draft', id: 'taxDraft', role: 'note', text: r.draft + ' · BrimVEX không nộp tờ khai, chỉ ước tính để đối chiếu.' }),
    figures,
    warnings,
    taxGroupTable(r),
    taxMeter(r, y),
    h('p', { class: 'muted small tax-note', text: 'Doanh thu là tổng các hoá đơn đã thanh toán trong kỳ (sau giảm giá), tính theo ngày thanh toán. Mỗi danh mục món thuộc một nhóm ngành nghề (Cài đặt thuế); tỷ lệ mặc định theo phương pháp tỷ lệ trên doanh thu của hộ kinh doanh: ăn uống 3% GTGT và 1,5% TNCN, hàng hoá 1% và 0,5%, dịch vụ 5% và 2%, khác 2% và 1%.' }),
  ];
}

function taxGroupTable(r) {
  const rows = r.groups.map(function (g) {
    return h('tr', { class: g.revenue ? '' : 'tax-dim', 'data-group': g.code },
      h('td', null, h('div', { text: g.name }), g.categories.length ? h('div', { class: 'muted small', text: g.categories.join(', ') }) : null),
      h('td', { class: 'num', text: money(g.revenue) }),
      h('td', { class: 'num', text: taxRate(g.vat_bp) }),
      h('td', { class: 'num', text: money(g.vat) }),
      h('td', { class: 'num', text: taxRate(g.pit_bp) }),
      h('td', { class: 'num', text: money(g.pit_base) }),
      h('td', { class: 'num', text: money(g.pit_due) }));
  });
  rows.push(h('tr', { class: 'tax-total' },
    h('td', { text: 'Tổng' }), h('td', { class: 'num', text: money(r.revenue) }), h('td'),
    h('td', { class: 'num', text: money(r.vat) }), h('td'), h('td'), h('td', { class: 'num', text: money(r.pit_due) })));
  return h('div', { class: 'card' },
    h('h2', { class: 'card-title', text: 'Doanh thu theo nhóm ngành nghề' }),
    h('table', { class: 'tbl', id: 'taxGroups' },
      h('thead', null, h('tr', null, ['Nhóm', 'Doanh thu', 'GTGT', 'Thuế GTGT', 'TNCN', 'DT tính TNCN', 'TNCN phải nộp'].map(function (t) { return h('th', { text: t }); }))),
      h('tbody', null, rows)));
}

function taxMeter(r, y) {
  const p = Math.min(100, Math.round(r.ytd / r.threshold * 100));
  const level = r.above ? 'over' : p >= 80 ? 'warn' : '';
  const line = 'Luỹ kế đến hết ' + r.period.label + ': ' + money(r.ytd) + ' (' + p + '% ngưỡng)' +
    (r.above ? ' — ĐÃ VƯỢT ngưỡng: phải kê khai, nộp thuế.' : '');
  const letter = y.periods.length === 12 ? 'T' : 'Q';
  const max = Math.max.apply(null, y.by_period.concat([1]));
  const bars = y.periods.map(function (per, i) {
    const v = y.by_period[i];
    const on = per.n === r.period.n && per.kind === r.period.kind;
    return h('div', { class: 'tax-bar' + (on ? ' on' : ''), 'data-n': String(per.n), title: per.label },
      h('div', { class: 'tax-bar-fill', style: { height: Math.round(v / max * 100) + '%' } }),
      h('div', { class: 'tax-bar-label', text: letter + per.n }),
      h('div', { class: 'tax-bar-value muted small', text: v ? money(v) : '—' }));
  });
  return h('div', { class: 'card tax-year', id: 'taxYearCard' },
    h('h2', { class: 'card-title', text: 'Doanh thu năm ' + y.year + ' so với ngưỡng 1 tỷ đồng' }),
    h('div', { class: 'tax-meter ' + level, id: 'taxMeter' }, h('div', { class: 'tax-meter-fill', style: { width: p + '%' } })),
    h('p', { class: 'tax-meter-line', id: 'taxMeterLine', text: line }),
    h('div', { class: 'tax-bars', id: 'taxBars' }, bars));
}

const TAX_PROFILE_FIELDS = [
  ['taxpayer_name', 'Người nộp thuế (chủ hộ)', ''],
  ['tax_code', 'Mã số thuế', '10 hoặc 12 số'],
  ['shop_name', 'Tên cửa hàng', ''],
  ['industry', 'Ngành nghề', ''],
  ['address', 'Địa chỉ kinh doanh', ''],
  ['phone', 'Điện thoại', ''],
  ['email', 'Email', ''],
  ['bank_account', 'Tài khoản ngân hàng', ''],
  ['area', 'Diện tích kinh doanh (m²)', ''],
  ['tax_office', 'Cơ quan thuế quản lý', 'VD: Chi cục Thuế khu vực Quận 1'],
];

export async function taxSettingsDialog() {
  let cfg;
  try {
    cfg = await api('GET', '/api/tax/config');
  } catch (e) {
    fail(e);
    return;
  }
  const groupOptions = cfg.groups.map(function (g) { return [g.code, g.name]; });
  const rateInputs = cfg.groups.map(function (g) {
    const vat = h('input', { class: 'input', type: 'text', inputmode: 'decimal', 'data-code': g.code, 'data-rate': 'vat', value: taxRate(g.vat_bp).replace('%', '') });
    const pit = h('input', { class: 'input', type: 'text', inputmode: 'decimal', 'data-code': g.code, 'data-rate': 'pit', value: taxRate(g.pit_bp).replace('%', '') });
    return { group: g, vat: vat, pit: pit };
  });
  const catSelects = cfg.categories.map(function (c) {
    return { cat: c, select: menuSelect(groupOptions, c.tax_group, { 'data-cat': String(c.id) }) };
  });
  const profileInputs = TAX_PROFILE_FIELDS.map(function (f) {
    return { key: f[0], label: f[1], input: h('input', { class: 'input', type: 'text', maxlength: '200', id: 'taxP_' + f[0], placeholder: f[2], value: cfg.profile[f[0]] || '' }) };
  });
  const cycle = menuSelect([['quarter', 'Theo quý'], ['month', 'Theo tháng']], cfg.profile.cycle, { id: 'taxCycle' });
  const err = h('div', { class: 'form-err', id: 'taxErr', role: 'alert' });
  const save = h('button', { class: 'btn primary', id: 'taxSave', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    err.textContent = '';
    const groups = [];
    for (let i = 0; i < rateInputs.length; i++) {
      const ri = rateInputs[i];
      const vat = taxParseRate(ri.vat.value), pit = taxParseRate(ri.pit.value);
      if (isNaN(vat) || isNaN(pit)) { err.textContent = 'Tỷ lệ phải là số, VD 1,5'; return; }
      groups.push({ code: ri.group.code, name: ri.group.name, vat_bp: vat, pit_bp: pit });
    }
    const profile = { cycle: cycle.value };
    profileInputs.forEach(function (p) { profile[p.key] = p.input.value; });
    const body = {
      groups: groups,
      categories: catSelects.map(function (c) { return { id: c.cat.id, name: c.cat.name, tax_group: c.select.value }; }),
      profile: profile,
    };
    await dialogSave(save, err, async function () {
      await api('PUT', '/api/tax/config', body);
    }, 'Đã lưu cài đặt thuế', loadTaxPage);
  });
  const box = modalShell('Cài đặt thuế', [
    h('h3', { class: 'tax-sub', text: 'Nhóm ngành nghề và tỷ lệ (%)' }),
    h('div', { class: 'tax-rates', id: 'taxRates' }, rateInputs.map(function (ri) {
      return h('div', { class: 'tax-rate-row' },
        h('div', { class: 'tax-rate-name', text: ri.group.name }),
        menuField('GTGT', ri.vat), menuField('TNCN', ri.pit));
    })),
    h('p', { class: 'muted small', text: 'Mặc định: ăn uống 3% / 1,5%; hàng hoá 1% / 0,5%; dịch vụ 5% / 2%; khác 2% / 1%. Đổi tỷ lệ cần PIN chủ quán và được ghi vào nhật ký.' }),
    h('h3', { class: 'tax-sub', text: 'Danh mục món → nhóm thuế' }),
    h('div', { class: 'tax-cats', id: 'taxCats' }, catSelects.map(function (c) { return menuField(c.cat.name, c.select); })),
    h('h3', { class: 'tax-sub', text: 'Thông tin tờ khai' }),
    h('div', { class: 'tax-profile' }, profileInputs.map(function (p) { return menuField(p.label, p.input); }), menuField('Kỳ kê khai', cycle)),
    h('p', { class: 'muted small', text: 'Hộ mới hoặc doanh thu năm trước đến 50 tỷ thường kê khai theo quý; hỏi cơ quan thuế nếu được yêu cầu khai theo tháng.' }),
    err,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save]);
  box.classList.add('wide');
  openModal(box);
}

register({
  id: 'tax', open: openTaxPage, events: ['tax', 'order_paid'],
  // A live reload never replaces the page under an open dialog.
  load: function () { if ($('modal').classList.contains('hidden')) loadTaxPage(); },
  nav: { id: 'navTax', label: 'Thuế (bản nháp)', icon: 'inbox', group: 'fin', rank: 50 },
});
