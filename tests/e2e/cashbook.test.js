// The cash book in the browser against the real server: the cashier's drawer dialog from the shift
// chip, the owner's book with a photo, a void through the PIN prompt, categories, a supplier payment,
// and the profit and loss of one month and of three. The tests run in order on one shop.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { OWNER, CASHIER, DESKTOP, openPage, signIn, typePin, artifact, sharedShop, stalePins } = require('./harness');

const shop = sharedShop([OWNER, CASHIER]);

// A 1×1 PNG: the server turns it into its own JPEG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const photoFile = (name) => ({ name, mimeType: 'image/png', buffer: PNG });
const dialog = (page, name) => page.locator(`[data-dialog="${name}"]`);

async function signedIn(who) {
  const page = await openPage(shop.browser, shop.srv.base + '/', DESKTOP);
  await signIn(page, who.name, who.pin);
  await page.locator('#shiftChip', { hasText: 'Ca #' }).waitFor();
  const opening = dialog(page, 'opening-cash');
  if (await opening.count()) await opening.locator('button', { hasText: 'Để sau' }).click();
  return page;
}

// Rows the stock side would have written: stock-ins are not made through the API yet.
function sql(statement) {
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', path.join(shop.srv.dataDir, 'brimvex.db'), statement]);
}

test('a cashier takes drawer cash out from the shift chip, with a photo, and sees it in the shift', async () => {
  const page = await signedIn(CASHIER);
  await page.click('#shiftChip');
  await page.click('#shiftCash');
  const box = dialog(page, 'till-cash');
  await box.waitFor();
  assert.equal(await box.locator('.cash-switch .chip.on').innerText(), 'Chi tiền từ két');
  const cats = await box.locator('#tillCashCat option').allInnerTexts();
  assert.ok(cats.includes('Khác') && !cats.includes('Trả nợ nhà cung cấp'), cats.join(', '));
  await page.click('#tillCashSave');
  await box.locator('.form-err', { hasText: 'Nhập số tiền' }).waitFor();
  await page.fill('#tillCashAmount', '45k đồng');
  assert.equal(await page.inputValue('#tillCashAmount'), '45', 'only the digits count');
  await page.fill('#tillCashAmount', '45000');
  await page.click('#tillCashSave');
  await box.locator('.form-err', { hasText: 'Nhập ghi chú' }).waitFor();
  await page.selectOption('#tillCashCat', { label: 'Khác' });
  await page.fill('#tillCashNote', 'Mua đá viên');
  await page.locator('#tillCashPhoto').setInputFiles(photoFile('hoa-don.png'));
  await page.screenshot({ path: artifact('cashbook-drawer.png') });
  await page.click('#tillCashSave');
  await page.locator('#toast', { hasText: 'Đã ghi chi 45.000đ' }).waitFor();

  // Putting money in: the income categories, and the shift's drawer list.
  await page.click('#shiftChip');
  await page.click('#shiftCash');
  await box.locator('#tillCashList li').first().waitFor();
  assert.match(await box.locator('#tillCashList').innerText(), /Trong ca này[\s\S]*Khác[\s\S]*-45\.000đ[\s\S]*Mua đá viên/);
  await box.locator('.cash-switch .chip', { hasText: 'Bỏ tiền vào két' }).click();
  assert.deepEqual(await box.locator('#tillCashCat option').allInnerTexts(), ['Thu khác']);
  await page.fill('#tillCashAmount', '200000');
  await page.fill('#tillCashNote', 'Tiền lẻ chủ đưa');
  await page.click('#tillCashSave');
  await page.locator('#toast', { hasText: 'Đã ghi thu 200.000đ' }).waitFor();

  const seen = await page.evaluate(() => api('GET', '/api/cashbook'));
  assert.equal(seen.entries.length, 2);
  assert.equal(seen.drawer_out, 45000);
  assert.equal(seen.drawer_in, 200000);
  assert.match(seen.entries[1].photo, /^cash-\d+-[0-9a-f]{8}\.jpg$/);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the owner books an expense with a photo, voids one through the PIN prompt and edits the categories', async () => {
  const page = await signedIn(OWNER);
  await page.click('#navCashbook');
  await page.locator('#cashBook').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Sổ thu chi & công nợ');
  assert.equal(await page.locator('#cashOut .cash-fig-value').innerText(), '45.000đ');

  await page.click('#cashAddExpense');
  const entry = dialog(page, 'cash-entry');
  await entry.waitFor();
  assert.equal(await entry.locator('.modal-title').innerText(), 'Phiếu chi');
  assert.ok(await entry.locator('#cashDrawer').isHidden(), 'the drawer box waits for cash');
  await page.selectOption('#cashCat', { label: 'Mặt bằng' });
  await page.fill('#cashAmount', '6.500.000');
  await page.fill('#cashNote', 'Tiền nhà tháng này');
  await page.locator('#cashPhoto').setInputFiles(photoFile('hop-dong.png'));
  await page.click('#cashSave');
  await page.locator('#toast', { hasText: 'Đã ghi 6.500.000đ' }).waitFor();
  const rent = page.locator('#cashTable tbody tr', { hasText: 'Mặt bằng' });
  await rent.locator('a.cash-photo').waitFor();
  const photo = await page.evaluate(async (href) => (await fetch(href)).headers.get('content-type'),
    await rent.locator('a.cash-photo').getAttribute('href'));
  assert.equal(photo, 'image/jpeg');
  assert.equal(await page.locator('#cashTransfer .cash-fig-value').innerText(), '6.500.000đ');

  // The void asks for the owner's PIN again once it is stale.
  stalePins(shop.srv);
  await rent.locator('button', { hasText: 'Huỷ' }).click();
  const voiding = dialog(page, 'cash-void');
  await voiding.waitFor();
  assert.equal(await voiding.locator('.modal-title').innerText(), 'Huỷ phiếu 6.500.000đ');
  await page.click('#cashVoidGo');
  await voiding.locator('.form-err', { hasText: 'Nhập lý do huỷ' }).waitFor();
  await page.fill('#cashVoidReason', 'Ghi nhầm kỳ');
  await page.click('#cashVoidGo');
  await page.locator('.modal-box.reauth .pad').waitFor();
  await typePin(page, OWNER.pin, '.modal-box.reauth');
  await page.locator('#toast', { hasText: 'Đã huỷ phiếu' }).waitFor();
  await page.locator('#cashTable tr.cash-voided', { hasText: 'Huỷ: Ghi nhầm kỳ' }).waitFor();
  assert.equal(await page.locator('#cashTransfer .cash-fig-value').innerText(), '0đ', 'a voided entry counts nowhere');
  await page.screenshot({ path: artifact('cashbook-book.png'), fullPage: true });

  // Categories: a new expense row, a system category that cannot be switched off.
  await page.click('#cashCats');
  const cats = dialog(page, 'cash-cats');
  await cats.waitFor();
  assert.ok(await cats.locator('.cash-cat-row', { has: page.locator('input[value="Lương nhân viên"]') }).locator('input[type=checkbox]').isDisabled());
  await page.click('#cashCatAddExpense');
  await cats.locator('.cash-cat-row').last().locator('input[type=text]').fill('Quảng cáo');
  await page.click('#cashCatSave');
  await page.locator('#toast', { hasText: 'Đã lưu danh mục' }).waitFor();
  const saved = await page.evaluate(() => api('GET', '/api/cashbook/categories'));
  assert.ok(saved.some((c) => c.name === 'Quảng cáo' && c.kind === 'expense'));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the owner pays a supplier part of the debt', async () => {
  sql("INSERT INTO suppliers(id, name, phone) VALUES(1, 'Sữa Long Thành', '0903 111 222');" +
    "INSERT INTO stock_ins(at, supplier, supplier_id, total, staff_id) VALUES(strftime('%Y-%m-%dT%H:%M:%SZ','now'), 'Sữa Long Thành', 1, 1200000, 1);");
  const page = await signedIn(OWNER);
  await page.click('#navCashbook');
  await page.locator('#cashBook').waitFor();
  await page.click('#cashTab_suppliers');
  await page.locator('#supTable').waitFor();
  assert.equal(await page.locator('#supDue .cash-fig-value').innerText(), '1.200.000đ');
  await page.locator('#supTable button[data-pay="1"]').click();
  const pay = dialog(page, 'supplier-pay');
  await pay.waitFor();
  assert.equal(await page.inputValue('#supPayAmount'), '1.200.000', 'the whole debt by default');
  await page.fill('#supPayAmount', '1.300.000');
  await page.click('#supPayGo');
  await pay.locator('.form-err', { hasText: 'Số tiền lớn hơn số nợ (1.200.000đ)' }).waitFor();
  await page.fill('#supPayAmount', '500000');
  await page.fill('#supPayNote', 'Trả đợt 1');
  await page.click('#supPayGo');
  await page.locator('#toast', { hasText: 'Đã ghi trả nợ' }).waitFor();
  await page.locator('#supTable tr[data-supplier="1"] .cash-owed', { hasText: '700.000đ' }).waitFor();
  await page.locator('#supTable tr[data-supplier="1"] button', { hasText: 'Lịch sử' }).click();
  const history = dialog(page, 'supplier-history');
  await history.waitFor();
  assert.equal(await history.locator('.modal-title').innerText(), 'Sữa Long Thành · còn nợ 700.000đ');
  assert.match(await history.locator('#supHistory').innerText(), /Trả tiền \(Chuyển khoản\)[\s\S]*500\.000đ[\s\S]*Nhập kho #1[\s\S]*1\.200\.000đ/);
  await page.screenshot({ path: artifact('cashbook-suppliers.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the profit and loss shows the month alone, and three months with a total', async () => {
  const page = await signedIn(OWNER);
  await page.click('#navPnl');
  await page.locator('#pnlTable').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Báo cáo lãi lỗ');
  assert.deepEqual(await page.locator('#pnlTable thead th').allInnerTexts(), ['Khoản mục', 'Tổng']);
  const labels = await page.locator('#pnlTable tbody td:first-child').allInnerTexts();
  assert.deepEqual(labels, ['Doanh thu (sau giảm giá)', 'Hoa hồng app giao hàng', 'Doanh thu thuần', 'Giá vốn = tiền nhập hàng',
    'Hao hụt kho (huỷ, lệch kiểm kho)', 'Lãi gộp', 'Khác', 'Tổng chi phí', 'Thu nhập khác', 'Lợi nhuận']);
  // The drawer expense of 45.000đ (the rent was voided, the supplier payment is no expense).
  const totalOf = (label) => page.locator('#pnlTable tbody tr', { hasText: label }).locator('td').last().innerText();
  assert.equal(await totalOf('Tổng chi phí'), '-45.000đ');
  assert.equal(await totalOf('Thu nhập khác'), '200.000đ');
  assert.equal(await totalOf('Giá vốn'), '-1.200.000đ');
  assert.equal(await page.locator('#pnlPurchases .cash-fig-value').innerText(), '1.200.000đ');
  assert.match(await page.locator('#pnlNote').innerText(), /^Chưa có công thức món/);

  // Three months: two before this one and this one, each a column, then the total.
  const dates = await page.evaluate(() => {
    const d = shopNow();
    const first = new Date(Date.UTC(d.getUTCFullYear(), d.getUTCMonth() - 2, 1));
    return { from: ymd(first), to: ymd(d) };
  });
  await page.locator('#pageTools .chip', { hasText: 'Tuỳ chọn' }).click();
  await page.fill('#pageTools input[aria-label="Từ ngày"]', dates.from);
  await page.fill('#pageTools input[aria-label="Đến ngày"]', dates.to);
  await page.locator('#pageTools button', { hasText: 'Xem' }).click();
  await page.locator('#pnlTable thead th:nth-child(5)').waitFor();
  const heads = await page.locator('#pnlTable thead th').allInnerTexts();
  assert.equal(heads.length, 5);
  assert.equal(heads[4], 'Tổng');
  assert.match(heads[1], /^\d\d\/\d{4}$/);
  assert.equal(await page.locator('#pnlXlsx').getAttribute('href'), '/api/pnl/export.xlsx?from=' + dates.from + '&to=' + dates.to);
  await page.screenshot({ path: artifact('cashbook-pnl.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
