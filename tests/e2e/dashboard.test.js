// The owner's home page and the sales report page: the dashboard on sign-in, the day switch, the
// attention list and its page links, the open-shift card; the report's chart, bill cap and yearly card.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, openPage, signIn, artifact, sharedShop } = require('./harness');

const shop = sharedShop([OWNER, CASHIER]);

function item(kind, level, page, ref) {
  return { kind, level, title: 'Mục ' + kind, sub: 'dòng phụ', count: 1, action: page ? 'Xem' : '', page: page || '', ref: ref || 0 };
}

test('an owner lands on the dashboard; the day switch, attention links and the shift card work', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/', { dashboard: true });
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#dashRevenue').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Tổng quan');
  assert.match(await page.locator('#dashCompare').innerText(), /^so với (CN|T\d) tuần trước \(cùng giờ\)$/);
  assert.match(await page.locator('#dashAttn').innerText(), /Mọi thứ ổn/);
  assert.match(await page.locator('#dashSetup').innerText(), /Thiết lập quán · \d\/7 bước/);
  await page.screenshot({ path: artifact('dashboard-live.png'), fullPage: true });

  // Two quick clicks on "Hôm qua" ask once.
  const yesterday = await page.evaluate(() => ymd(new Date(shopNow().getTime() - 86400000)));
  let asked = 0;
  page.on('request', (r) => { if (r.url().endsWith('/api/dashboard?date=' + yesterday)) asked++; });
  await page.evaluate(() => { $('dashYesterday').click(); $('dashYesterday').click(); });
  await page.locator('#dashItems').waitFor();
  await page.locator('#dashYesterday').click();
  await page.waitForTimeout(300);
  assert.equal(asked, 1);
  assert.doesNotMatch(await page.locator('#dashCompare').innerText(), /cùng giờ/);

  // Nine items from the server: seven listed, a red badge of 9; "etax" opens the e-tax tab and a
  // "pos" item closes the page on its bill.
  const bill = await page.evaluate(async () => (await api('POST', '/api/orders', { table_id: 0 })).id);
  await page.route('**/api/dashboard?*', async (route) => {
    const real = await (await route.fetch()).json();
    real.dashboard.attention = [item('etax', 'danger', 'etax'), item('prebill', 'warning', 'pos', bill)]
      .concat([1, 2, 3, 4, 5, 6, 7].map(() => item('lowstock', 'info', 'stock')));
    real.dashboard.shift = { id: 7, opened_by: 'Lan', opened_at: '2026-01-01T01:00:00Z', opening_cash: 500000, expected_cash: 800000, drawer_out: 20000, open_bills: 2 };
    await route.fulfill({ json: real });
  });
  await page.locator('#dashToday').click();
  await page.locator('#dashAttnCount').waitFor();
  assert.equal(await page.locator('#dashAttnCount').innerText(), '9');
  assert.match(await page.locator('#dashAttnCount').getAttribute('class'), /\bbad\b/);
  assert.equal(await page.locator('#dashAttn .dash-attn-item').count(), 7);
  assert.match(await page.locator('#dashShift').innerText(), /Ca #7[\s\S]*Chi từ két\s+-20\.000đ[\s\S]*Hoá đơn đang mở\s+2/);
  await page.screenshot({ path: artifact('dashboard-attention.png'), fullPage: true });

  await page.route('**/api/shifts/current', (route) => route.fulfill({ json: { id: 7, blind: true, opening_cash: 500000, open_bills: 0 } }));
  await page.locator('#dashCloseShift').click();
  await page.locator('#shiftCounted').waitFor();
  await page.keyboard.press('Escape');
  await page.locator('#modal').waitFor({ state: 'hidden' });

  await page.locator('#dashAttn .dash-attn-item[data-kind="etax"] button').click();
  await page.locator('#taxTabs .tab.on[data-tab="etax"]').waitFor();

  await page.locator('#navDashboard').click();
  await page.locator('#dashAttn .dash-attn-item[data-kind="prebill"] button').click();
  await page.locator('#page').waitFor({ state: 'hidden' });
  await page.waitForFunction((id) => state.cur && state.cur.id === id, bill);
  assert.deepEqual(page.errors, []);
});

test('a cashier gets no dashboard; an owner on a counter device stays on the till', async () => {
  const cashier = await openPage(shop.browser, shop.srv.base + '/', { dashboard: true });
  await signIn(cashier, CASHIER.name, CASHIER.pin);
  await cashier.locator('#navPos').waitFor({ state: 'attached' });
  assert.equal(await cashier.locator('#navDashboard').count(), 0);
  assert.equal(await cashier.locator('#navReports').count(), 0);

  const owner = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(owner, OWNER.name, OWNER.pin);
  await owner.locator('#navDashboard').waitFor();
  const settings = await owner.evaluate(() => api('GET', '/api/settings'));
  await owner.evaluate((s) => api('PUT', '/api/settings', Object.assign({}, s, { service_mode: 'counter' })), settings.settings || settings);
  const counter = await openPage(shop.browser, shop.srv.base + '/', { dashboard: true });
  await signIn(counter, OWNER.name, OWNER.pin);
  await counter.locator('#navDashboard').waitFor();
  await counter.waitForTimeout(500);
  assert.equal(await counter.locator('#page').isVisible(), false);
  await owner.evaluate((s) => api('PUT', '/api/settings', Object.assign({}, s, { service_mode: 'table' })), settings.settings || settings);
});

function days(from, n) {
  const out = [];
  for (let i = 0; i < n; i++) out.push(new Date(Date.parse(from) + i * 86400000).toISOString().slice(0, 10));
  return out;
}

test('the report page: month chart past 62 days, 200 bills with the note and the next page, the yearly card', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#navReports').waitFor();
  const bills = [];
  for (let i = 0; i < 250; i++) bills.push({ id: i + 1, code: '20260101-' + String(1000 + i), table: 'Bàn 1', staff: 'Lan', status: i % 50 ? 'paid' : 'cancelled', discount: 0, total: 25000, methods: 'Tiền mặt 25.000', closed_at: '2026-01-01T03:00:00Z' });
  const pages = [];
  await page.route('**/api/reports/bills?*', (route) => {
    const u = new URL(route.request().url());
    pages.push(u.searchParams.get('limit') + '/' + (u.searchParams.get('after') || ''));
    const after = Number(u.searchParams.get('after') || 0);
    const rest = bills.slice(after ? bills.findIndex((b) => b.id === after) + 1 : 0);
    const limit = Number(u.searchParams.get('limit'));
    route.fulfill({ json: { bills: rest.slice(0, limit), total: bills.length, more: rest.length > limit } });
  });
  await page.route('**/api/reports/summary?*', async (route) => {
    const real = await (await route.fetch()).json();
    const u = new URL(route.request().url());
    real.by_day = days(u.searchParams.get('from'), (Date.parse(u.searchParams.get('to')) - Date.parse(u.searchParams.get('from'))) / 86400000 + 1).map((d) => ({ date: d, bills: 1, revenue: 25000 }));
    real.by_month = [{ month: '2025-11', bills: 3, revenue: 75000 }, { month: '2025-12', bills: 2, revenue: 50000 }];
    await route.fulfill({ json: real });
  });
  await page.locator('#navReports').click();
  await page.locator('#repBillTable').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Báo cáo doanh thu');
  assert.equal(await page.locator('#repBillTable tbody tr').count(), 200);
  assert.equal(await page.locator('#repBillsCard .card-title').innerText(), 'Hoá đơn (250)');
  assert.equal(await page.locator('#repBillsMore span').innerText(), 'Hiện 200 hoá đơn mới nhất — tải Excel để xem đủ.');
  assert.equal(await page.locator('#repBillTable tbody tr.struck').count(), 4);
  // The next page follows the last bill shown; after the last page the note goes.
  await page.locator('#repBillsNext').click();
  await page.locator('#repBillTable tbody tr:nth-child(250)').waitFor();
  assert.equal(await page.locator('#repBillTable tbody tr.struck').count(), 5);
  assert.equal(await page.locator('#repBillsMore').isVisible(), false);
  assert.deepEqual(pages.slice(0, 2), ['200/', '200/200']);
  assert.equal(await page.locator('#repChart').getAttribute('data-kind'), 'day');

  // 62 days keep the day chart, 63 switch to months.
  for (const [n, kind] of [[62, 'day'], [63, 'month']]) {
    await page.locator('.range .chip', { hasText: 'Tuỳ chọn' }).click();
    const to = await page.evaluate(() => ymd(shopNow()));
    await page.locator('.range-custom input').first().fill(new Date(Date.parse(to) - (n - 1) * 86400000).toISOString().slice(0, 10));
    await page.locator('.range-custom input').nth(1).fill(to);
    await page.locator('.range-custom button', { hasText: 'Xem' }).click();
    await page.locator(`#repChart[data-kind="${kind}"]`).waitFor();
    assert.equal(await page.locator('#repChartCard .card-title').innerText(), kind === 'day' ? 'Doanh thu theo ngày' : 'Doanh thu theo tháng');
  }

  // The yearly card: another year reloads it, the figure copies as plain digits.
  await page.locator('#repYearPick').waitFor();
  const year = await page.evaluate(() => new Date(Date.now() + 7 * 3600 * 1000).getUTCFullYear());
  const pick = String(year - 1);
  const asked = page.waitForRequest((r) => r.url().includes('/api/reports/revenue-notice?year=' + pick));
  await page.locator('#repYearPick').selectOption(pick);
  await asked;
  await page.locator('#repNotice', { hasText: 'Năm ' + pick }).waitFor();
  await page.evaluate(() => { window.copied = []; etaxCopy = async (t) => { window.copied.push(t); return true; }; });
  await page.locator('#repYearCopy').click();
  assert.deepEqual(await page.evaluate(() => window.copied), ['0']);
  await page.screenshot({ path: artifact('report-page.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
});
