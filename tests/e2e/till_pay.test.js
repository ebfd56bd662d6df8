// The pay dialog against the real server: cash typed on the touch keypad with the quick amounts
// and the change, and the e-wallet tile once the owner has a wallet switched on.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, PHONE, DESKTOP, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');
const { ownerPage, tillPage, tile, billOf } = require('./till_kit');

const shop = sharedShop([OWNER, CASHIER]);

// Bills of 73.000đ on the tables named, opened by the owner.
let seeded = null;
async function seed() {
  if (seeded) return seeded;
  const owner = await ownerPage(shop);
  seeded = await owner.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Tầng 1' });
    const tables = [];
    for (let i = 1; i <= 2; i++) tables.push((await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn ' + i, seats: 2 })).id);
    const cat = await api('POST', '/api/admin/categories', { name: 'Đồ uống', station: 'bar' });
    const tea = (await api('POST', '/api/admin/items', { category_id: cat.id, name: 'Trà đào', price: 30000 })).id;
    const cake = (await api('POST', '/api/admin/items', { category_id: cat.id, name: 'Bánh flan', price: 43000 })).id;
    const bills = [];
    for (const t of tables) {
      const b = await api('POST', '/api/orders', { table_id: t });
      await api('POST', '/api/orders/' + b.id + '/items', { item_id: tea, qty: 1 });
      await api('POST', '/api/orders/' + b.id + '/items', { item_id: cake, qty: 1 });
      bills.push(b.id);
    }
    return { bills };
  });
  await owner.context().close();
  return seeded;
}

async function payOpen(size, table) {
  const page = await tillPage(shop, CASHIER, size);
  await tile(page, table).click();
  await page.locator('#billTitle', { hasText: table }).waitFor();
  if (size === PHONE) await page.click('.mob-tab[data-view="bill"]');
  await page.click('#tillPay');
  await page.locator('[data-dialog="pay"]').waitFor();
  return page;
}

// Taps the keys of the cash keypad in order.
async function tapCash(page, keys) {
  for (const k of keys) await page.locator(`[data-dialog="pay"] .cash-key[data-cash-key="${k}"]`).tap();
}

test('on a phone the cashier types the cash on the keypad; quick amounts, short cash and the change show', async () => {
  const { bills } = await seed();
  const page = await payOpen(PHONE, 'Bàn 1');
  assert.deepEqual(await page.locator('[data-dialog="pay"] .pay-quick .chip').allInnerTexts(), ['73.000đ', '80.000đ', '100.000đ', '500.000đ', '1.000.000đ']);
  assert.equal(await page.locator('[data-dialog="pay"] .pay-tile').count(), 5, 'no wallet tile without a wallet');

  await tapCash(page, ['5', '000']);
  assert.equal(await page.inputValue('#payReceived'), '5.000');
  await page.locator('#payChange.bad', { hasText: 'Khách đưa chưa đủ' }).waitFor();
  await tapCash(page, ['0', 'del', '0', '0']);
  assert.equal(await page.inputValue('#payReceived'), '500.000');
  await page.locator('#payChange', { hasText: 'Tiền thối: 427.000đ' }).waitFor();
  await tapCash(page, ['del', 'del', 'del', 'del', 'del', 'del', 'del', '0', '1', '0', '0', '000']);
  assert.equal(await page.inputValue('#payReceived'), '100.000', 'leading zeros and emptied input start over');
  assert.deepEqual(await layoutFaults(page, 'pay dialog with keypad'), []);
  await page.screenshot({ path: artifact('till-pay-keypad.png') });

  await page.click('#payGo');
  await page.locator('#paidChange', { hasText: 'Tiền thối: 27.000đ' }).waitFor();
  const b = await billOf(page, bills[0]);
  assert.equal(b.status, 'paid');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('with a wallet switched on the pay dialog offers it as key 5 and pays by it once the money was seen', async () => {
  const { bills } = await seed();
  const page = await tillPage(shop, CASHIER, DESKTOP);
  // The wallet list and its merchant image come from the wallet settings; stand in for both here.
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
  await page.route('**/api/wallets/*/qr?*', (r) => r.fulfill({ status: 200, contentType: 'image/png', body: png }));
  await page.evaluate(() => {
    state.wallets = [{ method: 'momo', label: 'MoMo', enabled: true, image: 'wallet-momo-0a1b2c3d.png', account: 'QUAN GIO 0901234567' },
      { method: 'zalopay', label: 'ZaloPay', enabled: true, image: 'wallet-zalopay-11223344.png' }];
  });
  const sent = [];
  page.on('request', (r) => { if (r.method() === 'POST' && r.url().endsWith('/pay')) sent.push(JSON.parse(r.postData())); });
  await tile(page, 'Bàn 2').click();
  await page.locator('#billTitle', { hasText: 'Bàn 2' }).waitFor();
  await page.keyboard.press('F9');
  await page.locator('[data-dialog="pay"]').waitFor();
  assert.deepEqual(await page.locator('[data-dialog="pay"] .pay-tile').evaluateAll((ts) => ts.map((t) => t.dataset.method + ' ' + t.querySelector('.pay-key').textContent)),
    ['cash 1', 'vietqr 2', 'transfer 3', 'card 4', 'wallet 5', 'mixed 6']);
  assert.equal(await page.innerText('[data-dialog="pay"] .pay-tile[data-method="wallet"]').then((t) => t.includes('Ví điện tử')), true);

  // Digits pick methods once the focus has left the cash field.
  await page.click('[data-dialog="pay"] .pay-tile[data-method="card"]');
  await page.keyboard.press('5');
  await page.locator('[data-dialog="pay"] .pay-wallet', { hasText: 'QUAN GIO 0901234567' }).waitFor();
  assert.match(await page.locator('[data-dialog="pay"] .pay-wallet img').getAttribute('src'), /\/api\/wallets\/momo\/qr\?v=wallet-momo-0a1b2c3d\.png$/);
  await page.click('[data-dialog="pay"] .chip[data-wallet="zalopay"]');
  await page.locator('[data-dialog="pay"] .pay-wallet', { hasText: 'ZaloPay' }).waitFor();
  assert.equal(await page.innerText('#payGo'), 'Khách đã chuyển');
  await page.click('#payGo');
  await page.locator('#payErr', { hasText: 'Chọn cách đã kiểm tra tiền về' }).waitFor();
  assert.equal(await page.innerText('[data-dialog="pay"] .chip[data-via="app"]'), 'App ví');
  await page.click('[data-dialog="pay"] .chip[data-via="app"]');
  await page.screenshot({ path: artifact('till-pay-wallet.png') });
  await page.click('#payGo');
  await page.locator('.modal-title', { hasText: 'Đã thanh toán' }).waitFor();

  assert.deepEqual(sent.map((s) => s.payments), [[{ method: 'zalopay', amount: 73000, received: 0, verified_via: 'app' }]]);
  const b = await billOf(page, bills[1]);
  assert.equal(b.status, 'paid');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
