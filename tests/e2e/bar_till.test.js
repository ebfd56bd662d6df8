// The bar on the till and the owner's bottle sheet: a cashier opens a tab at a table from the floor,
// keeps the guest's bottle from the sold line with a photo and pours from it through the tab strip;
// a waiter does the same on a phone; the owner corrects, re-photographs and removes a bottle.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, WAITER, PHONE, DESKTOP, openPage, signIn, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');

const shop = sharedShop([OWNER, CASHIER, WAITER]);

// A 1×1 PNG: the server turns it into its own JPEG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const photoFile = (name) => ({ name, mimeType: 'image/png', buffer: PNG });

let shopData = null;
async function owner() {
  if (shopData) return shopData;
  const page = await openPage(shop.browser, shop.srv.base + '/', DESKTOP);
  await signIn(page, OWNER.name, OWNER.pin);
  await page.waitForFunction(() => state.me);
  const ids = await page.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Trong nhà' });
    for (let i = 1; i <= 3; i++) await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn ' + i, seats: 4 });
    const c = await api('POST', '/api/admin/categories', { name: 'Rượu', station: 'bar' });
    const item = await api('POST', '/api/admin/items', { category_id: c.id, name: 'Chivas 18', price: 1850000 });
    return { item: item.id };
  });
  shopData = Object.assign({ page }, ids);
  return shopData;
}

async function till(role, size) {
  const page = await openPage(shop.browser, shop.srv.base + '/', size);
  await signIn(page, role.name, role.pin);
  await page.locator('#colFloor .ttile[data-table]').first().waitFor();
  return page;
}

const tile = (page, name) => page.locator('#colFloor .ttile[data-table]', { has: page.locator('.tt-name', { hasText: new RegExp('^' + name + '$') }) });
// A redraw after a live event closes the bill menu; open it again until the item takes the tap.
async function billMenuItem(page, text) {
  for (let i = 0; ; i++) {
    await page.click('#billMenuBtn');
    try {
      await page.locator('#colBill .pop-item', { hasText: text }).click({ timeout: 2000 });
      return;
    } catch (e) {
      if (i === 4) throw e;
    }
  }
}

async function openTab(page, fields) {
  await page.click('#tillNewTab');
  await page.locator('#tabSave').waitFor();
  await page.fill('#tabName', fields.name);
  await page.fill('#tabPhone', fields.phone);
  if (fields.idNote) await page.fill('#tabIdNote', fields.idNote);
  if (fields.table) await page.locator('#tabSeat').selectOption({ label: fields.table });
  await page.click('#tabSave');
  await page.locator('#billTitle', { hasText: 'Tab ' + fields.name }).waitFor();
}

async function addBottleLine(page) {
  await page.locator('#colMenu .chip', { hasText: 'Rượu' }).click();
  await page.locator('#tillItems .mi', { hasText: 'Chivas 18' }).click();
  await page.locator('#toast', { hasText: 'Đã thêm Chivas 18' }).waitFor();
}

test('a cashier opens a tab at a table, keeps the guest bottle with a photo and pours from it on the tab', async () => {
  const { page: boss } = await owner();
  const page = await till(CASHIER, DESKTOP);

  await openTab(page, { name: 'Anh Tuấn', phone: '0912 345 678', idNote: 'Giữ CCCD', table: 'Bàn 2' });
  assert.equal(await page.locator('#billTitle').innerText(), 'Tab Anh Tuấn · Bàn 2');
  // Staff see the phone masked on the strip, the zone card and the table's tile.
  assert.match(await page.locator('#tabStrip').innerText(), /\*\*\*5678/);
  const card = page.locator('#colFloor .ttile[data-tab]', { hasText: 'Anh Tuấn' });
  await card.waitFor();
  assert.match(await card.innerText(), /Bàn 2 · \*\*\*5678/);
  assert.equal(await tile(page, 'Bàn 2').locator('.tt-badge.tab').innerText(), 'Tab Anh Tuấn');

  // Keeping the sold bottle: the masked tab phone stands for the guest's number.
  await addBottleLine(page);
  await billMenuItem(page, 'Gửi rượu (khách giữ chai)');
  assert.equal(await page.locator('#keepPhone').inputValue(), '***5678');
  assert.equal(await page.locator('#keepName').inputValue(), 'Anh Tuấn');
  await page.click('#modalBox [data-unit="shot"]');
  assert.equal(await page.locator('#keepRemaining').inputValue(), '20');
  await page.fill('#keepRemaining', '25');
  await page.fill('#keepShelf', 'b-2');
  await page.locator('#keepPhoto').setInputFiles(photoFile('chai.png'));
  await page.click('#keepSave');
  await page.locator('#keepErr', { hasText: 'Số shot còn lại 1–20' }).waitFor();
  await page.fill('#keepRemaining', '15');
  await page.click('#keepSave');
  await page.locator('#toast', { hasText: 'Đã gửi Chivas 18 (còn 15 shot) · kệ B-2' }).waitFor();
  const kept = await boss.evaluate(async () => {
    const b = (await api('GET', '/api/bottles?status=all')).bottles[0];
    const img = await fetch('/api/images/' + b.photo);
    return { b, type: img.headers.get('Content-Type'), ok: img.ok };
  });
  assert.deepEqual([kept.b.phone, kept.b.unit, kept.b.initial, kept.b.remaining, kept.b.shelf], ['0912345678', 'shot', 20, 15, 'B-2']);
  assert.match(kept.b.photo, /^bottle-\d+-[0-9a-f]{8}\.jpg$/);
  assert.deepEqual([kept.ok, kept.type], [true, 'image/jpeg']);

  // Serving from the strip: the tab's phone finds the bottle, the pour lands on this bill at no charge.
  await page.click('#tabServe');
  const found = page.locator(`#serveBottles [data-bottle-id="${kept.b.id}"]`);
  await found.waitFor();
  assert.equal(await found.locator('img.bottle-photo').count(), 1);
  await found.locator('.bottle-pour').click();
  assert.equal(await page.locator('#pourBill').count(), 0);
  assert.equal(await page.locator('#pourAmount').innerText(), '1 shot');
  await page.click('#pourMore');
  await page.click('#pourMore');
  await page.click('#pourSave');
  await page.locator('#toast', { hasText: 'Đã rót 3 shot · còn 12 shot' }).waitFor();
  await page.locator('#billLines .bl-name', { hasText: 'Rượu gửi: Chivas 18 (3 shot, còn 12 shot)' }).waitFor();
  const bill = await boss.evaluate(() => api('GET', '/api/tabs').then((t) => api('GET', '/api/orders/' + t[0].order_id)));
  assert.equal(bill.total, 1850000);
  assert.equal(bill.items.filter((l) => l.bottle_id === kept.b.id).length, 1);
  await page.screenshot({ path: artifact('till-tab.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
});

test('a waiter on a phone opens a tab, keeps a bottle and pours from it; each screen fits', async () => {
  await owner();
  const page = await till(WAITER, PHONE);
  await page.click('#tillNewTab');
  await page.locator('#tabSave').waitFor();
  const faults = await layoutFaults(page, 'tab form');
  await page.fill('#tabName', 'Chị Hoa');
  await page.fill('#tabPhone', '0933111222');
  await page.click('#tabSave');
  await page.locator('#billTitle', { hasText: 'Tab Chị Hoa' }).waitFor();
  assert.equal(await page.locator('#billTitle').innerText(), 'Tab Chị Hoa');
  faults.push(...(await layoutFaults(page, 'tab bill')));
  // A tab at the bar is a card of its own zone, not a takeaway bill.
  const tabBill = await page.evaluate(() => state.cur.id);
  assert.equal(await page.locator(`#colFloor .takeaway [data-order="${tabBill}"]`).count(), 0);

  await page.locator('#mobnav [data-view="menu"]').click();
  await addBottleLine(page);
  await page.locator('#mobnav [data-view="bill"]').click();
  await billMenuItem(page, 'Gửi rượu (khách giữ chai)');
  await page.locator('#keepSave').waitFor();
  faults.push(...(await layoutFaults(page, 'keep dialog')));
  await page.click('#keepSave');
  await page.locator('#toast', { hasText: 'Đã gửi Chivas 18 (còn 70%)' }).waitFor();

  await billMenuItem(page, 'Rót rượu gửi của khách');
  await page.locator('#serveBottles .bottle').first().waitFor();
  faults.push(...(await layoutFaults(page, 'serve dialog')));
  // The waiter sees the guest's number masked on the bottle too.
  assert.match(await page.locator('#serveBottles .bottle').first().innerText(), /\*\*\*1222/);
  await page.locator('#serveBottles .bottle-pour').first().click();
  await page.click('#pourSave');
  await page.locator('#toast', { hasText: 'Đã rót 10% · còn 60%' }).waitFor();
  await page.locator('#mobnav [data-view="floor"]').click();
  await page.locator('#colFloor .ttile[data-tab]', { hasText: 'Chị Hoa' }).waitFor();
  faults.push(...(await layoutFaults(page, 'floor with tabs')));
  await page.screenshot({ path: artifact('phone-till-tab.png'), fullPage: true });
  assert.deepEqual(faults, []);
  assert.deepEqual(page.errors, []);
});

test('the owner corrects a bottle, changes its photo and removes it only with a reason', async () => {
  const { page: boss, item } = await owner();
  // Two bottles of one guest; the one changed lists second (later expiry), so its card is not the first.
  const { id, later } = await boss.evaluate(async (itemId) => {
    const bill = (await api('POST', '/api/orders', { table_id: 0 })).id;
    const b = await api('POST', '/api/orders/' + bill + '/items', { item_id: itemId, qty: 2 });
    const line = b.items.filter((l) => l.item_id === itemId).pop().id;
    const keep = (extra) => api('POST', '/api/bottles', Object.assign({ order_item_id: line, phone: '0977000111', name: 'Anh Nam', unit: 'pct', remaining: 80, shelf: 'a-1' }, extra));
    await keep({});
    return { id: (await keep({ expires_on: shopDayFromNow(270) })).id, later: shopDayFromNow(180) };
  }, item);
  // The phone only shows the sheet (its faults are judged last); the desktop then changes the bottle.
  let phoneFaults = [];
  for (const size of [PHONE, DESKTOP]) {
    const page = await openPage(shop.browser, shop.srv.base + '/', size);
    await signIn(page, OWNER.name, OWNER.pin);
    await page.locator('#app').waitFor({ state: 'visible' });
    if (size === PHONE) await page.evaluate(() => openBarPage());
    else await page.click('#navBar');
    const card = page.locator(`#barBottles [data-bottle-id="${id}"]`);
    await card.locator('.bottle-open').click();
    await page.locator('#editSave').waitFor();
    if (size === PHONE) {
      phoneFaults = await layoutFaults(page, 'owner bottle sheet');
      await page.screenshot({ path: artifact('phone-bottle-edit.png') });
      continue;
    }
    await page.fill('#editRemaining', '0');
    await page.click('#editSave');
    await page.locator('#editErr', { hasText: 'Phần còn lại 1–100%' }).waitFor();
    await page.fill('#editRemaining', '50');
    await page.fill('#editShelf', 'c-1');
    await page.fill('#editExpiry', later);
    await page.click('#editSave');
    await page.locator('#toast', { hasText: 'Đã lưu chai' }).waitFor();
    await card.locator('.bottle-left', { hasText: 'Còn 50%' }).waitFor();
    assert.match(await card.innerText(), /Kệ C-1/);

    await card.locator('.bottle-open').click();
    await page.locator('#editPhoto').setInputFiles(photoFile('moi.png'));
    await page.locator('#toast', { hasText: 'Đã đổi ảnh chai' }).waitFor();
    await card.locator('img.bottle-photo').waitFor();

    await card.locator('.bottle-open').click();
    await page.click('#editRemove');
    await page.locator('#editErr', { hasText: 'Ghi lý do huỷ chai vào ô ghi chú' }).waitFor();
    await page.fill('#editNote', 'Khách lấy chai về');
    await page.click('#editRemove');
    await page.locator('#modalBox .btn.primary', { hasText: 'Huỷ chai' }).click();
    await page.locator('#toast', { hasText: 'Đã huỷ chai' }).waitFor();
    await card.waitFor({ state: 'detached' });
    const b = await page.evaluate((i) => api('GET', '/api/bottles/' + i), id);
    assert.deepEqual([b.status, b.remaining, b.shelf, b.expires_on, b.note], ['removed', 50, 'C-1', later, undefined]);
    assert.match(b.photo, /^bottle-\d+-[0-9a-f]{8}\.jpg$/);
    assert.deepEqual(page.errors, []);
  }
  assert.deepEqual(phoneFaults, []);
});
