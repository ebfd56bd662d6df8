// The bar page: a waiter opens and edits a tab, finds a guest's stored bottle by the last four
// digits of the phone, pours onto a bill, sees what is left, and gives the pour back with the
// owner's PIN; the page and its dialogs on a phone.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, WAITER, PHONE, openPage, signIn, typePin, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');

const shop = sharedShop([OWNER, WAITER]);

// As the owner: a sold bottle of whisky on an open takeaway bill, kept for each guest phone given
// (70% left). Returns the bill id and the bottle ids.
async function seedBottles(page, category, phones) {
  return page.evaluate(async ([category, phones]) => {
    const c = await api('POST', '/api/admin/categories', { name: category, station: 'bar' });
    const item = await api('POST', '/api/admin/items', { category_id: c.id, name: 'Chivas 18 ' + category, price: 1850000 });
    const bill = (await api('POST', '/api/orders', { table_id: 0 })).id;
    const bottles = [];
    for (const phone of phones) {
      const b = await api('POST', '/api/orders/' + bill + '/items', { item_id: item.id, qty: 1 });
      const line = b.items.filter((l) => l.item_id === item.id).pop().id;
      bottles.push((await api('POST', '/api/bottles', { order_item_id: line, phone, name: 'Anh Tuấn', unit: 'pct', remaining: 70, shelf: 'a-03' })).id);
    }
    return { bill, bottles };
  }, [category, phones]);
}

async function ownerPage(options) {
  const page = await openPage(shop.browser, shop.srv.base + '/', options);
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  return page;
}

async function waiterOnBar(options) {
  const page = await openPage(shop.browser, shop.srv.base + '/', options);
  await signIn(page, WAITER.name, WAITER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.click('#acctBtn');
  await page.click('#acctBar');
  await page.locator('#barPhone').waitFor();
  return page;
}

test('a waiter finds a bottle by four digits, pours, sees the remainder and gives the pour back', async () => {
  const owner = await ownerPage();
  const { bill, bottles: [mine, other] } = await seedBottles(owner, 'Rượu', ['0912345678', '0987650000']);
  await owner.click('#navBar');
  await owner.locator(`#barBottles [data-bottle-id="${other}"]`).waitFor();
  assert.equal(await owner.locator('#barStats .bar-stat').first().innerText(), '2\nĐang gửi');

  const page = await waiterOnBar();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Quầy bar');

  // A tab: a masked phone sent back from the form keeps the number.
  await page.click('#barTabAdd');
  await page.locator('#tabPhone').fill('0912 345 678');
  await page.locator('#tabIdNote').fill('CCCD');
  await page.click('#tabSave');
  const tab = page.locator('#barTabs .bar-card', { hasText: '***5678' });
  await tab.waitFor();
  assert.match(await tab.innerText(), /Quầy bar · \*\*\*5678 · 0 món/);
  await tab.locator('.bar-tab-edit').click();
  assert.equal(await page.locator('#tabPhone').inputValue(), '***5678');
  await page.locator('#tabName').fill('Anh Tuấn');
  await page.click('#tabSave');
  await page.locator('#barTabs .bar-name', { hasText: 'Anh Tuấn' }).waitFor();
  const tabs = await owner.evaluate(() => api('GET', '/api/tabs'));
  assert.deepEqual(tabs.map((t) => [t.name, t.phone]), [['Anh Tuấn', '0912345678']]);

  // Fewer than four digits never reach the server; four find only that guest's bottle.
  await page.locator('#barPhone').fill('678');
  await page.click('#barFind');
  await page.locator('#barFindErr', { hasText: 'Nhập số điện thoại hoặc ít nhất 4 số cuối' }).waitFor();
  await page.locator('#barPhone').fill('5678');
  await page.click('#barFind');
  const card = page.locator(`#barBottles [data-bottle-id="${mine}"]`);
  await card.waitFor();
  assert.equal(await page.locator('#barBottles .bottle').count(), 1);
  assert.equal(await card.locator('.bottle-left').innerText(), 'Còn 70%');
  assert.match(await card.innerText(), /Anh Tuấn · \*\*\*5678 · Kệ A-03/);

  // Pour 20% onto the seeded bill: the stepper stays within what is left.
  await card.locator('.bottle-pour').click();
  assert.equal(await page.locator('#pourAmount').innerText(), '10%');
  await page.click('#pourLess');
  assert.equal(await page.locator('#pourAmount').innerText(), '1%');
  for (let i = 0; i < 9; i++) await page.click('#pourMore');
  assert.equal(await page.locator('#pourAmount').innerText(), '70%');
  for (let i = 0; i < 5; i++) await page.click('#pourLess');
  await page.locator('#pourBill').selectOption(String(bill));
  await page.click('#pourSave');
  await card.locator('.bottle-left', { hasText: 'Còn 50%' }).waitFor();
  const poured = await owner.evaluate((id) => api('GET', '/api/orders/' + id), bill);
  const line = poured.items.find((l) => l.bottle_id === mine);
  assert.equal(line.unit_price, 0);
  assert.equal(poured.total, 2 * 1850000);

  // The history shows the pour; giving it back takes the owner's PIN and restores the bottle.
  await card.locator('.bottle-open').click();
  const row = page.locator('#pourTable tbody tr');
  await row.first().waitFor();
  assert.equal(await row.count(), 1);
  assert.match(await row.innerText(), /20%\s+50%\s+Bảo Phục Vụ/);
  await page.screenshot({ path: artifact('bar-history.png'), fullPage: true });
  await row.locator('.pour-back').click();
  await typePin(page, OWNER.pin, '#modalBox');
  await card.locator('.bottle-left', { hasText: 'Còn 70%' }).waitFor();
  const back = await owner.evaluate((id) => api('GET', '/api/bottles/' + id), mine);
  assert.equal(back.remaining, 70);
  assert.equal(back.pours, undefined);

  // Keeping a bottle from the tab's bill: not offered while nothing is sold on it, then a sold bottle kept under the
  // tab's phone, sent back masked as shown.
  assert.equal(await tab.locator('.bar-tab-keep').count(), 0, 'a tab with nothing sold offers no keeping');
  const sold = poured.items.find((l) => l.unit_price > 0).item_id;
  await owner.evaluate(([id, item]) => api('POST', '/api/orders/' + id + '/items', { item_id: item, qty: 1 }), [tabs[0].order_id, sold]);
  await page.evaluate(() => loadBarPage());
  await tab.locator('.bar-tab-keep').click();
  assert.equal(await page.locator('#keepPhone').inputValue(), '***5678');
  await page.click('#keepSave');
  await page.locator('#toast', { hasText: 'Đã gửi Chivas 18 Rượu (còn 70%)' }).waitFor();
  await page.locator('#barBottles .bottle').nth(1).waitFor();
  const kept = await owner.evaluate(() => api('GET', '/api/bottles?phone=0912345678'));
  assert.equal(kept.bottles.length, 2);
  await page.screenshot({ path: artifact('bar.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
  assert.deepEqual(owner.errors, []);
});

test('the bar page and its dialogs fit a phone', async () => {
  const owner = await ownerPage();
  const { bottles: [id] } = await seedBottles(owner, 'Rượu mạnh', ['0933111222']);
  await owner.evaluate(() => api('POST', '/api/tabs', { name: 'Chị Hoa nhóm bạn đi sinh nhật tầng hai', phone: '0933111222', preauth_note: 'Visa ***4242 giữ 2 triệu' }));
  const page = await waiterOnBar(PHONE);
  await page.locator('#barTabs .bar-card').first().waitFor();
  await page.locator('#barPhone').fill('1222');
  await page.locator('#barFind').tap();
  await page.locator(`#barBottles [data-bottle-id="${id}"]`).waitFor();
  const faults = await layoutFaults(page, 'bar page');
  await page.locator('#barTabAdd').tap();
  await page.locator('#tabSave').waitFor();
  faults.push(...(await layoutFaults(page, 'tab form')));
  await page.locator('#modalBox .modal-x').tap();
  await page.locator(`#barBottles [data-bottle-id="${id}"] .bottle-pour`).tap();
  await page.locator('#pourSave').waitFor();
  faults.push(...(await layoutFaults(page, 'pour sheet')));
  await page.locator('#pourSave').tap();
  await page.locator(`#barBottles [data-bottle-id="${id}"] .bottle-left`, { hasText: 'Còn 60%' }).waitFor();
  await page.locator(`#barBottles [data-bottle-id="${id}"] .bottle-open`).tap();
  await page.locator('#pourTable').waitFor();
  faults.push(...(await layoutFaults(page, 'bottle history')));
  await page.screenshot({ path: artifact('phone-bar-history.png') });
  assert.deepEqual(faults, []);
  assert.deepEqual(page.errors, []);
});
