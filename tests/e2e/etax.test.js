// The "Khai trên eTax Mobile" tab: a due and an open period, copying a figure with the clipboard
// and with the fallback copy command, the filing dialog with its history and the supplementary
// button, and the empty state when the guide cannot be loaded.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { OWNER, openPage, signIn, artifact, sharedShop } = require('./harness');

const shop = sharedShop([OWNER]);
const SEED = path.resolve(__dirname, '..', '..', process.env.BRIMVEX_SEED || 'build-asan/e2e_seed_staff');

function shopToday() {
  const d = new Date(Date.now() + 7 * 3600 * 1000);
  return { year: d.getUTCFullYear(), date: d.toISOString().slice(0, 10) };
}

async function etaxTab(page) {
  await page.click('#navTax');
  await page.locator('#taxTabs').waitFor();
  assert.equal(await page.locator('#taxTabs .tab.on').innerText(), 'Ước tính thuế');
  await page.click('#taxTabs .tab[data-tab="etax"]');
}

test('the empty state when the guide cannot be loaded keeps the settings button', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.route('**/api/tax/etax', (route) => route.fulfill({
    status: 400, contentType: 'application/json', body: JSON.stringify({ error: 'invalid', message: 'Chưa có kỳ khai nào' }),
  }));
  await etaxTab(page);
  await page.locator('#etaxEmpty').waitFor();
  assert.match(await page.locator('#etaxEmpty').innerText(), /Chưa có kỳ khai\s+Chưa có kỳ khai nào/);
  assert.equal(await page.locator('#pageTools button').count(), 1);
  assert.equal(await page.locator('#taxTabs .tab.on').innerText(), 'Khai trên eTax Mobile');
  // Back to the estimate: its tools and table return.
  await page.click('#taxTabs .tab[data-tab="estimate"]');
  await page.locator('#taxGroups').waitFor();
  assert.equal(await page.locator('#taxKind').count(), 1);
  await page.close();
});

test('a due notice: its boxes copy, the filing is recorded with its history; the open year has no button', async (t) => {
  const today = shopToday();
  if (today.year - 1 < 2026) return t.skip('no earlier year is listed before 2027');
  execFileSync(SEED, ['--paid-bill', shop.srv.dataDir, (today.year - 1) + '-06-10T05:00:00Z', '500000']);
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shop.srv.base });
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await etaxTab(page);
  await page.locator('#etaxDeadline').waitFor();

  const view = await page.evaluate(() => api('GET', '/api/tax/etax'));
  const lastYear = today.year - 1;
  assert.equal(view.item.key, lastYear + '-Y');
  assert.equal(await page.locator('#etaxKey').inputValue(), lastYear + '-Y');
  assert.equal(await page.locator('#etaxDeadline .card-title').innerText(), 'Năm ' + lastYear + ' · Mẫu 01/TKN-CNKD');
  assert.equal(await page.locator('#etaxDeadline .etax-status').innerText(), view.item.status === 'due' ? 'Chờ khai' : 'Quá hạn');
  assert.equal(await page.locator('#etaxDeadline .etax-due').innerText(), '31/01/' + today.year);
  if (view.item.days_left > 0) assert.match(await page.locator('#etaxDueLine').innerText(), new RegExp('^Còn ' + view.item.days_left + ' ngày'));
  assert.match(await page.locator('#etaxRevenue').innerText(), /500\.000đ/);
  assert.equal(await page.locator('#etaxTax .tax-fig-sub').innerText(), 'Doanh thu năm ≤ 1 tỷ: vẫn cần khai doanh thu');
  assert.equal(await page.locator('#etaxSteps li').count(), 8);
  const input = page.locator('.etax-box.etax-input[data-code="[08] (2)"]');
  assert.equal(await input.locator('.etax-role').innerText(), 'Bạn nhập');
  assert.equal(await input.locator('.etax-figure').innerText(), '500.000');
  assert.equal(await page.locator('#etaxPrint').getAttribute('href'), '/api/tax/etax/print?key=' + lastYear + '-Y');

  // The clipboard interface on this secure page.
  await input.locator('.etax-copy').click();
  await page.locator('#toast', { hasText: 'Đã chép 500000' }).waitFor();
  assert.equal(await input.locator('.etax-copy').innerText(), 'Đã chép');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '500000');
  // A plain-HTTP page of the shop network has no clipboard interface: the copy command serves.
  await page.evaluate(() => {
    Object.defineProperty(window, 'isSecureContext', { value: false, configurable: true });
    return navigator.clipboard.writeText('');
  });
  await page.locator('.etax-box[data-code="[13.1]"] .etax-copy').click();
  await page.locator('#toast', { hasText: 'Đã chép 500000' }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '500000');
  await page.screenshot({ path: artifact('etax-due.png'), fullPage: true });

  // Recording the filing.
  await page.click('#etaxFile');
  assert.equal(await page.locator('#modalBox .modal-title').innerText(), 'Tôi đã nộp 01/TKN-CNKD — Năm ' + lastYear);
  assert.equal(await page.locator('#etaxDate').inputValue(), today.date);
  await page.locator('#etaxRef').fill('TB-0042');
  await page.click('#etaxSave');
  await page.locator('#toast', { hasText: 'Đã ghi nhận nộp Năm ' + lastYear }).waitFor();
  await page.locator('#etaxHistory').waitFor();
  assert.equal(await page.locator('#etaxFiled').innerText(),
    'Đã ghi nhận nộp ngày ' + today.date.split('-').reverse().join('/') + ' · mã TB-0042. BrimVEX đã dừng nhắc hạn kỳ này.');
  assert.equal(await page.locator('#etaxFile').innerText(), 'Ghi nhận nộp bổ sung');
  assert.equal(await page.locator('#etaxDeadline .etax-status').innerText(), 'Đã nộp');
  const cells = await page.locator('#etaxHistory tbody tr').first().locator('td').allInnerTexts();
  assert.deepEqual(cells.slice(1), ['TB-0042', '500.000đ', '0đ', OWNER.name]);
  await page.screenshot({ path: artifact('etax-filed.png'), fullPage: true });

  // The year under way: no recording yet.
  await page.selectOption('#etaxKey', today.year + '-Y');
  await page.locator('#etaxOpenNote').waitFor();
  assert.equal(await page.locator('#etaxOpenNote').innerText(), 'Kỳ chưa kết thúc — chỉ khai sau ngày 31/12/' + today.year + '.');
  assert.equal(await page.locator('#etaxFile').count(), 0);
  assert.equal(await page.locator('#etaxDeadline .etax-status').innerText(), 'Đang trong kỳ');
  assert.equal(await page.locator('#etaxBoxes .etax-input').count(), 0);
  assert.equal(await page.locator('#etaxBoxes', { hasText: 'Không có doanh thu trong kỳ.' }).count(), 1);
  assert.deepEqual(page.errors, []);
});
