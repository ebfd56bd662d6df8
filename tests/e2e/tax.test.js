// The owner's tax page: the estimate of the current quarter, switching to months, the settings
// dialog saving a rate through the PIN re-check, and the two draft links.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, openPage, signIn, artifact, sharedShop, stalePins, typePin } = require('./harness');

const shop = sharedShop([OWNER]);

// Today in shop time (UTC+7).
function shopToday() {
  const d = new Date(Date.now() + 7 * 3600 * 1000);
  return { year: d.getUTCFullYear(), month: d.getUTCMonth() + 1 };
}

test('the owner reads the quarter, switches to months, saves a rate with the PIN and finds the links', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.evaluate(() => api('POST', '/api/admin/categories', { name: 'Đồ uống <b>', station: 'bar' }));

  await page.click('#navTax');
  await page.locator('#taxGroups').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Thuế (bản nháp)');
  const t = shopToday();
  const q = Math.floor((t.month + 2) / 3);
  assert.equal(await page.locator('#taxKind').inputValue(), 'quarter');
  assert.equal(await page.locator('#taxN').inputValue(), String(q));
  assert.match(await page.locator('#taxDraft').innerText(), /^BẢN NHÁP — kiểm tra với kế toán trước khi nộp · BrimVEX không nộp tờ khai/);
  assert.equal(await page.locator('#taxTotal .tax-fig-sub').innerText(), 'chưa vượt ngưỡng 1 tỷ');
  assert.equal(await page.locator('#taxRevenue .tax-fig-sub').innerText(), '0 hoá đơn');
  assert.equal(await page.locator('#taxGroups tbody tr').count(), 5);
  assert.equal(await page.locator('#taxGroups tbody tr.tax-dim').count(), 4, 'groups without revenue are dimmed');
  assert.equal(await page.locator('#taxGroups tr[data-group="fnb"] td').nth(2).innerText(), '3%');
  assert.equal(await page.locator('#taxGroups tr[data-group="fnb"] td').nth(4).innerText(), '1,5%');
  assert.equal(await page.locator('#taxBars .tax-bar').count(), 4);
  assert.equal(await page.locator('#taxBars .tax-bar.on').getAttribute('data-n'), String(q));
  assert.match(await page.locator('#taxMeterLine').innerText(), new RegExp('^Luỹ kế đến hết Quý ' + q + '/' + t.year + ': 0đ \\(0% ngưỡng\\)$'));
  const query = 'kind=quarter&year=' + t.year + '&n=' + q;
  assert.equal(await page.locator('#taxXlsx').getAttribute('href'), '/api/tax/export.xlsx?' + query);
  assert.equal(await page.locator('#taxPrint').getAttribute('href'), '/api/tax/print?' + query);
  assert.equal(await page.locator('#taxPrint').getAttribute('target'), '_blank');
  await page.screenshot({ path: artifact('tax-quarter.png'), fullPage: true });

  // Months: the number starts again at 1 and the year has twelve bars.
  await page.selectOption('#taxKind', 'month');
  await page.locator('#taxBars .tax-bar:nth-child(12)').waitFor();
  assert.equal(await page.locator('#taxN').inputValue(), '1');
  assert.equal(await page.locator('#taxN option').count(), 12);
  assert.equal(await page.locator('#taxBars .tax-bar.on').getAttribute('data-n'), '1');
  assert.equal(await page.locator('#taxXlsx').getAttribute('href'), '/api/tax/export.xlsx?kind=month&year=' + t.year + '&n=1');
  assert.match(await page.locator('#taxMeterLine').innerText(), new RegExp('Tháng 01/' + t.year));

  // The two links answer: a workbook download and the print page with its own script only.
  const xlsx = await page.evaluate(async (href) => {
    const r = await fetch(href);
    return { status: r.status, type: r.headers.get('content-type'), name: r.headers.get('content-disposition') };
  }, await page.locator('#taxXlsx').getAttribute('href'));
  assert.equal(xlsx.status, 200);
  assert.equal(xlsx.name, 'attachment; filename="to-khai-01CNKD-NHAP-' + t.year + '-thang01.xlsx"');
  const [printTab] = await Promise.all([page.context().waitForEvent('page'), page.click('#taxPrint')]);
  printTab.errors = [];
  printTab.on('pageerror', (e) => printTab.errors.push(String(e)));
  await printTab.locator('#printBtn').waitFor();
  assert.equal(await printTab.title(), 'Tờ khai 01/CNKD (nháp) — Tháng 01/' + t.year);
  await printTab.screenshot({ path: artifact('tax-print.png'), fullPage: true });
  await printTab.close();

  // The settings dialog: a bad rate stays in the dialog; a good one asks for the PIN once.
  stalePins(shop.srv);
  await page.click('#taxSettings');
  await page.locator('#taxRates').waitFor();
  assert.equal(await page.locator('#taxRates input[data-code="fnb"][data-rate="pit"]').inputValue(), '1,5');
  assert.equal(await page.locator('#taxCycle').inputValue(), 'quarter');
  await page.locator('#taxRates input[data-code="fnb"][data-rate="pit"]').fill('abc');
  await page.click('#taxSave');
  await page.locator('#taxErr', { hasText: 'Tỷ lệ phải là số, VD 1,5' }).waitFor();
  await page.locator('#taxRates input[data-code="fnb"][data-rate="pit"]').fill('2%');
  await page.locator('#taxP_tax_code').fill('0101234567');
  await page.click('#taxSave');
  await page.locator('.modal-box.reauth .pad').waitFor();
  await typePin(page, OWNER.pin, '.modal-box.reauth');
  await page.locator('#toast', { hasText: 'Đã lưu cài đặt thuế' }).waitFor();
  await page.locator('#taxGroups tr[data-group="fnb"] td:nth-child(5)', { hasText: '2%' }).waitFor();
  const cfg = await page.evaluate(() => api('GET', '/api/tax/config'));
  assert.equal(cfg.groups[0].pit_bp, 200);
  assert.equal(cfg.profile.tax_code, '0101234567');
  assert.deepEqual(cfg.categories.map((c) => c.name), ['Đồ uống <b>']);
  await page.screenshot({ path: artifact('tax-saved.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
});
