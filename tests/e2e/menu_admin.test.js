// The owner's menu page: a dish added here reaches the till's menu, and the workbook import runs
// through its four steps.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, openPage, signIn, artifact, sharedShop } = require('./harness');

const shop = sharedShop([OWNER]);

async function ownerOnMenuPage() {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.click('#navMenu');
  await page.locator('#catAdd').waitFor();
  return page;
}

async function tillItem(page, name) {
  const menu = await page.evaluate(() => api('GET', '/api/menu'));
  for (const c of menu) for (const it of c.items || []) if (it.name === name) return Object.assign({ category: c.name }, it);
  return null;
}

test('the owner adds a category and a dish; the till menu shows the dish at the parsed price', async () => {
  const page = await ownerOnMenuPage();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Thực đơn');
  assert.match(await page.locator('#itemBox').innerText(), /Tạo danh mục trước/);

  // Enter in the name saves the category.
  await page.click('#catAdd');
  await page.locator('#modalBox #catName').fill('Cà phê');
  await page.locator('#modalBox #catName').press('Enter');
  await page.locator('#catList .cat-row', { hasText: 'Cà phê' }).waitFor();
  await page.locator('#itemBox', { hasText: 'Chưa có món trong Cà phê' }).waitFor();

  await page.click('#itemAdd');
  assert.match(await page.locator('#modalBox').innerText(), /Lưu món trước, rồi thêm ảnh\./);
  // Saving without a name or with a price that does not parse stays in the editor.
  await page.click('#modalBox #itemSave');
  await page.locator('#itemErr', { hasText: 'Nhập tên món' }).waitFor();
  await page.locator('#modalBox #itemName').fill('Bạc xỉu');
  await page.locator('#modalBox #itemPrice').fill('abc');
  assert.equal(await page.locator('#itemPriceHint').innerText(), 'Giá không hợp lệ');
  await page.click('#modalBox #itemSave');
  await page.locator('#itemErr', { hasText: 'Nhập giá (VD: 25.000 hoặc 25k)' }).waitFor();
  await page.locator('#modalBox #itemPrice').fill('25k');
  assert.equal(await page.locator('#itemPriceHint').innerText(), '= 25.000đ');
  await page.locator('#modalBox #itemPrice').press('Enter');

  const row = page.locator('#itemTable tbody tr', { hasText: 'Bạc xỉu' });
  await row.waitFor();
  assert.match(await row.innerText(), /25\.000đ/);
  assert.match(await page.locator('#pageDesc').innerText(), /^1 món · 1 danh mục · 0 nhóm tuỳ chọn\./);
  await page.screenshot({ path: artifact('menu-items.png'), fullPage: true });

  const item = await tillItem(page, 'Bạc xỉu');
  assert.ok(item, 'the dish is on the till menu');
  assert.equal(item.price, 25000);
  assert.equal(item.category, 'Cà phê');
  assert.equal(item.sold_out, false);

  // The on-sale switch marks it sold out through the till's route.
  await row.locator('input.sale').click();
  await page.locator('#itemTable tbody tr', { hasText: 'Hết hôm nay' }).waitFor();
  assert.equal((await tillItem(page, 'Bạc xỉu')).sold_out, true);

  // Searching without accents finds it; the drag handles go away while searching.
  await page.locator('#itemSearch').fill('bac xiu');
  await page.waitForFunction(() => document.querySelectorAll('#itemTable tbody tr').length === 1 && !document.querySelector('#itemTable .drag'));
  assert.match(await page.locator('#itemTable tbody tr').innerText(), /Bạc xỉu/);
  await page.locator('#itemSearch').fill('khong co');
  await page.locator('#itemBox', { hasText: 'Không tìm thấy món' }).waitFor();

  // A category just made is the one the next dish goes into.
  await page.click('#catAdd');
  await page.locator('#modalBox #catName').fill('Trà');
  await page.click('#modalBox #catSave');
  await page.locator('#catList .cat-row.on', { hasText: 'Trà' }).waitFor();
  await page.locator('#itemBox', { hasText: 'Chưa có món trong Trà' }).waitFor();
  await page.click('#itemAdd');
  assert.equal(await page.locator('#modalBox #itemCat option:checked').innerText(), 'Trà');
  assert.deepEqual(page.errors, []);
});

test('the import wizard takes a CSV through upload, preview and confirmation', async () => {
  const page = await ownerOnMenuPage();
  await page.click('#menuImport');
  const box = page.locator('#modalBox');
  await box.locator('.wiz-step.on[data-step="1"]').waitFor();
  assert.match(await box.innerText(), /Nhập thực đơn từ Excel/);
  assert.equal(await box.locator('a[href="/api/menu/template.xlsx"]').count(), 1);

  // A file with a bad row previews without a token: nothing can be confirmed.
  await box.locator('#importFile').setInputFiles({
    name: 'loi.csv', mimeType: 'text/csv',
    buffer: Buffer.from('Danh mục,Tên món,Giá\nTrà,Trà đào,35.000\nTrà,,20000\n'),
  });
  await box.locator('.wiz-step.on[data-step="3"]').waitFor();
  await box.locator('#importItems tbody tr.bad-row').waitFor();
  assert.match(await box.innerText(), /Có 1 dòng lỗi \(tô đỏ\)/);
  const blocked = box.locator('#importConfirm');
  assert.equal(await blocked.innerText(), 'Còn lỗi — chưa nhập được');
  assert.equal(await blocked.isDisabled(), true);

  // Another file from the preview step.
  await box.locator('#importFile').setInputFiles({
    name: 'thuc-don.csv', mimeType: 'text/csv',
    buffer: Buffer.from('\ufeffDanh mục;Tên món;Giá\nTrà;Trà đào;35.000\nTrà;Trà vải;30k\n'),
  });
  await box.locator('#importItems tbody tr:not(.bad-row)').nth(1).waitFor();
  assert.equal(await box.locator('#importItems tbody tr').count(), 2);
  assert.match(await box.innerText(), /thuc-don\.csv/);
  assert.match(await box.innerText(), /2 món mới/);
  assert.match(await box.locator('#importItems').innerText(), /Thêm\s+Trà\s+Trà vải\s+30\.000đ/);
  await page.screenshot({ path: artifact('menu-import-preview.png') });
  await box.locator('#importConfirm', { hasText: 'Xác nhận nhập' }).click();

  await box.locator('#importDone').waitFor();
  assert.equal(await box.locator('.wiz-step.done[data-step="4"]').count(), 1);
  assert.match(await page.locator('#toast').innerText(), /Đã nhập: 2 món mới, 0 món cập nhật/);
  await page.screenshot({ path: artifact('menu-import.png') });
  await box.locator('#importDone').click();

  // The page re-read the menu: the new category is there with its dishes.
  await page.locator('#catList .cat-row', { hasText: 'Trà' }).click();
  await page.locator('#itemTable tbody tr', { hasText: 'Trà vải' }).waitFor();
  assert.equal((await tillItem(page, 'Trà đào')).price, 35000);
  assert.equal((await tillItem(page, 'Trà vải')).price, 30000);
  await page.screenshot({ path: artifact('menu-after-import.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
});

test('dragging a category row posts the new order; option groups and tables are edited on their tabs', async () => {
  const page = await ownerOnMenuPage();
  await page.evaluate(async () => {
    await api('POST', '/api/admin/categories', { name: 'Bánh', station: 'kitchen' });
    loadMenuPage();
  });
  const rows = page.locator('#catList .cat-row');
  await rows.filter({ hasText: 'Bánh' }).waitFor();
  const names = async () => (await rows.locator('.cat-name').allInnerTexts());
  const before = await names();
  assert.equal(before[before.length - 1], 'Bánh');
  await rows.last().locator('.drag').dragTo(rows.first(), { targetPosition: { x: 20, y: 5 } });
  await page.locator('#toast', { hasText: 'Đã đổi thứ tự' }).waitFor();
  const order = await page.evaluate(async () => (await api('GET', '/api/admin/menu')).categories.map((c) => c.name));
  assert.equal(order[0], 'Bánh');
  assert.deepEqual(order.slice(1), before.slice(0, -1));

  // An option group: many-choice with a maximum above its options sends the option count.
  await page.click('.tab[data-tab="groups"]');
  await page.click('#groupAdd');
  const sheet = page.locator('#modal.sheet #modalBox');
  await sheet.locator('#groupName').fill('Topping');
  const opts = sheet.locator('#groupOptions .opt-row');
  await opts.nth(0).locator('input').nth(0).fill('Trân châu');
  await opts.nth(0).locator('input').nth(1).fill('5k');
  await opts.nth(1).locator('input').nth(0).fill('Thạch');
  await sheet.locator('.chip', { hasText: 'Chọn nhiều' }).click();
  await sheet.locator('#groupMax').fill('5');
  await sheet.locator('#groupSave').click();
  const grow = page.locator('#groupTable tbody tr', { hasText: 'Topping' });
  await grow.waitFor();
  assert.match(await grow.innerText(), /Chọn nhiều \(tối đa 2\)\s+Trân châu \+5\.000, Thạch\s+0 món/);

  // The floor: an area and a table with the default seats.
  await page.click('.tab[data-tab="floor"]');
  await page.click('#areaAdd');
  await page.locator('#modalBox #areaName').fill('Tầng 2');
  await page.locator('#modalBox #areaName').press('Enter');
  const area = page.locator('#floorTab .card.area', { hasText: 'Tầng 2' });
  await area.waitFor();
  await area.locator('button', { hasText: '+ Bàn' }).click();
  await page.locator('#modalBox #tableName').fill('B1');
  await page.locator('#modalBox #tableSeats').fill('');
  await page.click('#modalBox #tableSave');
  await area.locator('.table-row', { hasText: 'B1' }).waitFor();
  assert.match(await area.innerText(), /Tầng 2 \(1 bàn\)[\s\S]*B1\s+4 ghế/);
  assert.deepEqual(page.errors, []);
});
