// The till's cash shift against the real server: the opening cash asked once per shift and device,
// a cashier's blind close from the shift chip, and the owner's correction of a locked count on the
// PIN pad. The tests run in order on one shop and hand the shift on.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, DESKTOP, openPage, signIn, typePin, artifact, sharedShop } = require('./harness');

const shop = sharedShop([OWNER, CASHIER]);

async function signedIn(who) {
  const page = await openPage(shop.browser, shop.srv.base + '/', DESKTOP);
  await signIn(page, who.name, who.pin);
  await page.locator('#shiftChip', { hasText: 'Ca #' }).waitFor();
  return page;
}

const dialog = (page, name) => page.locator(`[data-dialog="${name}"]`);

test('the opening cash is asked once per shift and device', async () => {
  // The seeded shift had its float; closing it lets the next sign-in open one with none.
  const owner = await signedIn(OWNER);
  await owner.evaluate(async () => {
    const s = await api('GET', '/api/shifts/current');
    await api('POST', '/api/shifts/' + s.id + '/close', { counted_cash: 500000 });
  });
  await owner.context().close();

  const till = await signedIn(CASHIER);
  await dialog(till, 'opening-cash').waitFor();
  assert.match(await dialog(till, 'opening-cash').innerText(), /Nhắc: kiểm tra mã QR dán ở quầy/);
  await dialog(till, 'opening-cash').locator('button', { hasText: 'Để sau' }).click();
  await till.reload();
  await till.locator('#shiftChip', { hasText: 'Ca #' }).waitFor();
  await till.evaluate(() => loadShift());
  assert.equal(await dialog(till, 'opening-cash').count(), 0, 'asked again on the same device');

  // Not over the owner's first page: the till asks, where the money is taken.
  const home = await openPage(shop.browser, shop.srv.base + '/', Object.assign({ dashboard: true }, DESKTOP));
  await signIn(home, OWNER.name, OWNER.pin);
  await home.waitForFunction(() => state.page === 'dashboard' && state.shift && state.shift.id);
  assert.equal(await dialog(home, 'opening-cash').count(), 0, 'asked over the owner\'s first page');
  await home.click('#navPos');
  await dialog(home, 'opening-cash').locator('button', { hasText: 'Để sau' }).click();
  await home.context().close();

  // Another device asks once too; its answer is the float.
  const other = await signedIn(CASHIER);
  await dialog(other, 'opening-cash').waitFor();
  await dialog(other, 'opening-cash').locator('.chip', { hasText: '200k' }).click();
  await dialog(other, 'opening-cash').locator('button', { hasText: 'Lưu' }).click();
  await other.locator('.toast', { hasText: 'Tiền đầu ca: 200.000đ' }).waitFor();
  assert.equal(await other.evaluate(() => api('GET', '/api/shifts/current').then((s) => s.opening_cash)), 200000);
  assert.deepEqual(till.errors.concat(other.errors), []);
  await till.context().close();
  await other.context().close();
});

test('a cashier closes the shift blind from the chip', async () => {
  const page = await signedIn(CASHIER);
  // A sale of 73.000đ paid with 100.000đ cash, rung up by the owner.
  const owner = await signedIn(OWNER);
  await owner.evaluate(async () => {
    const cat = await api('POST', '/api/admin/categories', { name: 'Bánh', station: 'none' });
    const item = await api('POST', '/api/admin/items', { category_id: cat.id, name: 'Bánh flan', price: 73000 });
    const b = await api('POST', '/api/orders', { table_id: 0 });
    await api('POST', '/api/orders/' + b.id + '/items', { item_id: item.id, qty: 1 });
    await api('POST', '/api/orders/' + b.id + '/pay', { payments: [{ method: 'cash', amount: 73000, received: 100000 }] });
  });
  await owner.context().close();

  await page.click('#shiftChip');
  assert.match(await page.locator('#shiftPop').innerText(), /Ca #\d+ · đang mở\s+Mở lúc \d\d:\d\d bởi Minh Thu Ngân/);
  await page.screenshot({ path: artifact('shift-menu.png') });
  await page.click('#shiftMain');
  const count = dialog(page, 'shift-count');
  await count.waitFor();
  const before = await count.innerText();
  assert.doesNotMatch(before, /Phải có trong két|273\.000/, 'expected cash shown before the count');
  for (const note of [50000, 20000, 2000, 1000]) await count.locator(`.note-n[data-note="${note}"] + .note-plus`).click();
  await count.locator('.note-n[data-note="200000"] + .note-plus').click();
  assert.equal(await page.inputValue('#shiftCounted'), '273.000');
  await page.screenshot({ path: artifact('shift-blind-count.png') });
  await page.click('#shiftConfirmCount');
  assert.equal(await page.locator('#shiftConfirmCount').innerText(), 'Chắc chắn: 273.000đ — bấm lần nữa');
  assert.doesNotMatch(await count.innerText(), /Phải có trong két/);
  await page.click('#shiftConfirmCount');

  const result = dialog(page, 'shift-result');
  await result.waitFor();
  assert.match(await result.innerText(), /Phải có trong két\s*273\.000đ/);
  assert.match(await result.innerText(), /Khớp tiền ✓/);
  assert.match(await result.innerText(), /Mệnh giá: 1 × 200k, 1 × 50k, 1 × 20k, 1 × 2k, 1 × 1k/);
  await page.screenshot({ path: artifact('shift-count-result.png') });

  // Once confirmed, the flow never goes back to counting.
  await page.keyboard.press('Escape');
  await page.click('#shiftChip');
  await page.click('#shiftMain');
  await result.waitFor();
  await result.locator('#shiftNote').fill('Bàn giao cho ca tối');
  await page.click('#shiftClose');
  const closed = dialog(page, 'shift-closed');
  await closed.waitFor();
  assert.match(await closed.innerText(), /Đã chốt ca #\d+/);
  assert.equal(await page.inputValue('#shiftNextCash'), '273.000');
  await page.screenshot({ path: artifact('shift-closed.png') });
  await page.click('#shiftOpenNext');
  await page.locator('.toast', { hasText: 'Đã mở ca mới' }).waitFor();
  assert.equal(await page.evaluate(() => api('GET', '/api/shifts/current').then((s) => s.opening_cash)), 273000);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the owner corrects a locked count on the PIN pad', async () => {
  const page = await signedIn(OWNER);
  const id = await page.evaluate(async () => {
    const s = await api('GET', '/api/shifts/current');
    await api('POST', '/api/shifts/' + s.id + '/count', { counted_cash: 250000 });
    return s.id;
  });
  await page.evaluate(() => loadShift());
  await page.click('#shiftChip');
  await page.click('#shiftMain');
  const full = dialog(page, 'shift-close');
  await full.waitFor();
  assert.match(await full.innerText(), /Đã chốt số đếm lúc/);
  assert.equal(await page.locator('#shiftCounted').isDisabled(), true);
  await full.locator('button', { hasText: 'Sửa số đếm' }).click();

  const fix = dialog(page, 'shift-correct');
  await fix.waitFor();
  await page.click('#shiftFixNext');
  assert.equal(await fix.locator('.form-err').innerText(), 'Nhập số tiền đếm đúng');
  await page.fill('#shiftFixAmount', '273000');
  await page.fill('#shiftFixReason', 'sót 1 tờ 20k trong ngăn kéo');
  await page.click('#shiftFixNext');
  await page.locator('#modalBox .pad').waitFor();
  assert.match(await page.locator('#modalBox').innerText(), new RegExp('Sửa số đếm ca #' + id));
  assert.match(await page.locator('#modalBox').innerText(), /250\.000đ → 273\.000đ · sót 1 tờ 20k/);
  await typePin(page, OWNER.pin, '#modalBox');
  await page.locator('.toast', { hasText: 'Đã sửa số đếm' }).waitFor();
  await dialog(page, 'shift-result').waitFor();
  assert.match(await dialog(page, 'shift-result').innerText(), /Đếm được\s*273\.000đ/);
  assert.equal(await page.evaluate((shift) => api('GET', '/api/shifts/' + shift).then((s) => s.counted_cash), id), 273000);

  // Without a receipt printer the till falls back to the print page and an ordinary printer.
  const [paper] = await Promise.all([page.waitForEvent('popup'), page.evaluate((shift) => printShiftReport(shift), id)]);
  await paper.waitForFunction(() => document.getElementById('paper').naturalWidth > 0);
  assert.equal(await paper.evaluate(() => document.getElementById('paper').naturalWidth), 576);
  await page.locator('.toast', { hasText: 'Chưa cài máy in nhiệt — mở bản in qua máy in thường' }).waitFor();
  // The print route's 409 "no_printer" is the answer the fallback follows.
  assert.deepEqual(page.errors.filter((e) => !/status of 409 .*\/print\)$/.test(e)), []);
  await page.context().close();
});

test('editing the opening cash in the owner close keeps what was counted and typed', async () => {
  const page = await signedIn(OWNER);
  await page.evaluate(async () => {
    const s = await api('GET', '/api/shifts/current');
    if (s.id) await api('POST', '/api/shifts/' + s.id + '/close', {});
    await api('POST', '/api/shifts/open', { opening_cash: 100000 });
  });
  await page.evaluate(() => loadShift());
  await page.click('#shiftChip');
  await page.click('#shiftMain');
  const full = dialog(page, 'shift-close');
  await full.waitFor();
  await full.locator('button', { hasText: 'Đếm theo mệnh giá' }).click();
  await full.locator('.note-plus[aria-label="Thêm 1 tờ 100.000đ"]').click();
  await full.locator('.note-plus[aria-label="Thêm 1 tờ 100.000đ"]').click();
  await page.fill('#shiftNote', 'bàn giao cho ca tối');
  await full.locator('button', { hasText: 'Sửa tiền đầu ca' }).click();
  await page.fill('#shiftOpeningEdit', '150000');
  await full.locator('.shift-inline button', { hasText: 'Lưu' }).click();

  await page.locator('#shiftOpeningEdit').waitFor({ state: 'detached' });
  await full.waitFor();
  assert.match(await full.innerText(), /150\.000đ/);
  assert.equal(await page.inputValue('#shiftCounted'), '200.000');
  assert.equal(await page.inputValue('.note-n[data-note="100000"]'), '2');
  assert.equal(await page.inputValue('#shiftNote'), 'bàn giao cho ca tối');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
