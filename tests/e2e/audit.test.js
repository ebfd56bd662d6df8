// The owner's audit page: entries of the period with their summaries, the filters, and the log's
// integrity check.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, openPage, signIn, artifact, sharedShop } = require('./harness');

const shop = sharedShop([OWNER, CASHIER]);

test('the audit page lists the owner\'s changes and the integrity box reports the intact log', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  // Two menu changes, each with its audit row.
  await page.evaluate(async () => {
    const c = await api('POST', '/api/admin/categories', { name: 'Sinh tố', station: 'bar' });
    await api('POST', '/api/admin/items', { category_id: c.id, name: 'Sinh tố bơ', price: 45000 });
  });

  await page.click('#navAudit');
  await page.locator('#auditTable tbody tr').first().waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Nhật ký chống gian lận');
  assert.match(await page.locator('#pageBody .audit-lead').innerText(), /^Từ \d{4}-\d{2}-\d{2} đến \d{4}-\d{2}-\d{2} · huỷ món đã gửi/);
  // Newest first, with the writer's summary and the owner's name.
  const rows = page.locator('#auditTable tbody tr');
  assert.equal(await rows.count(), 2);
  assert.match(await rows.nth(0).innerText(), /Chị Lan Chủ[\s\S]*Thêm món Sinh tố bơ 45\.000đ/);
  assert.match(await rows.nth(1).innerText(), /Danh mục Sinh tố \(bar\)/);
  assert.match(await page.locator('.card', { hasText: 'Nhật ký (' }).locator('.card-title').innerText(), /^Nhật ký \(2\)$/);
  assert.match(await page.locator('.card', { hasText: 'Theo nhân viên' }).innerText(), /Không có huỷ món, giảm giá, mở két hay chốt ca trong khoảng này/);

  await page.click('#auditVerify');
  const check = page.locator('#auditCheckText.ok');
  await check.waitFor();
  assert.match(await check.innerText(), /^Nhật ký nguyên vẹn: 2 dòng, mã cuối [0-9a-f]{12} \(đối chiếu với “Mã nhật ký” trong báo cáo Telegram\)$/);
  await page.screenshot({ path: artifact('audit.png'), fullPage: true });

  // The filters come from the first answer and reload the list.
  assert.equal(await page.locator('#auditAction option').count(), 61);
  assert.deepEqual(await page.locator('#auditStaff option').allInnerTexts(), ['Tất cả nhân viên', 'Chị Lan Chủ', 'Minh Thu Ngân']);
  await page.locator('#auditStaff').selectOption({ label: 'Minh Thu Ngân' });
  await page.locator('#pageBody .muted', { hasText: 'Không có mục nào' }).waitFor();
  await page.locator('#auditStaff').selectOption('');
  await page.locator('#auditAction').selectOption('menu');
  await page.locator('#auditTable tbody tr').nth(1).waitFor();
  await page.locator('#auditAction').selectOption('staff');
  await page.locator('#pageBody .muted', { hasText: 'Không có mục nào' }).waitFor();
  assert.deepEqual(page.errors, []);
});
