// The till against the real server: a waiter on a phone takes an order with options, a weighed and
// an open-price dish and sends it; the cashier at the desktop takes a mixed payment; both floors
// follow by the live events. Then the server goes away mid-order and the queued dishes replay.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, WAITER, PHONE, DESKTOP, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');
const { ownerPage, tillPage, tile, item, billOf } = require('./till_kit');

const shop = sharedShop([OWNER, CASHIER, WAITER]);

// Outage refusals are the outage, not faults of the page.
const faults = (page) => page.errors.filter((e) => !/ERR_CONNECTION_REFUSED|ERR_INTERNET_DISCONNECTED|ERR_FAILED|ERR_NETWORK_CHANGED|status of 409/.test(e));

let menu = null;
async function seed() {
  if (menu) return menu;
  const owner = await ownerPage(shop);
  menu = await owner.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Trong nhà' });
    for (let i = 1; i <= 4; i++) await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn ' + i, seats: 4 });
    const drinks = await api('POST', '/api/admin/categories', { name: 'Đồ uống', station: 'bar' });
    const food = await api('POST', '/api/admin/categories', { name: 'Món chính', station: 'kitchen' });
    const sugar = await api('POST', '/api/admin/option-groups', { name: 'Đường', min_select: 0, max_select: 1, options: [{ name: 'Ít đường', price_delta: 0 }, { name: 'Nhiều đường', price_delta: 0 }] });
    const size = await api('POST', '/api/admin/option-groups', { name: 'Cỡ', min_select: 0, max_select: 1, options: [{ name: 'Cỡ L', price_delta: 5000 }] });
    const item = (body) => api('POST', '/api/admin/items', body).then((r) => r.id);
    return {
      drinks: drinks.id,
      coffee: await item({ category_id: drinks.id, name: 'Cà phê sữa', price: 25000, group_ids: [sugar.id, size.id] }),
      tea: await item({ category_id: drinks.id, name: 'Trà đào', price: 30000 }),
      juice: await item({ category_id: drinks.id, name: 'Nước cam', price: 35000 }),
      bacxiu: await item({ category_id: drinks.id, name: 'Bạc xỉu', price: 29000 }),
      fish: await item({ category_id: food.id, name: 'Cá tầm', price: 450000, price_mode: 'weight', weight_unit: 'kg' }),
      seafood: await item({ category_id: food.id, name: 'Hải sản thời giá', price: 0, price_mode: 'open' }),
    };
  });
  menu.owner = owner;
  return menu;
}

const till = (role, size) => tillPage(shop, role, size);

test('a waiter orders on a phone, the cashier takes a mixed payment, and both floors turn the table free', async () => {
  await seed();
  const waiter = await till(WAITER, PHONE);
  const cashier = await till(CASHIER, DESKTOP);
  assert.deepEqual(await layoutFaults(waiter, 'floor'), []);

  await tile(waiter, 'Bàn 3').click();
  await item(waiter, 'Cà phê sữa').waitFor();
  assert.deepEqual(await layoutFaults(waiter, 'menu'), []);
  await item(waiter, 'Cà phê sữa').click();
  await waiter.locator('#modalBox .chip', { hasText: 'Ít đường' }).click();
  await waiter.locator('#modalBox .chip', { hasText: 'Cỡ L' }).click();
  await waiter.locator('#modalBox .qty-row button[aria-label="Thêm"]').click();
  assert.deepEqual(await layoutFaults(waiter, 'options'), []);
  await waiter.click('#optAdd');
  await waiter.locator('#toast', { hasText: 'Đã thêm Cà phê sữa' }).waitFor();

  await waiter.locator('.chip', { hasText: 'Món chính' }).click();
  await item(waiter, 'Cá tầm').click();
  await waiter.click('#optAdd');
  await waiter.locator('#modalBox .form-err', { hasText: 'Nhập khối lượng' }).waitFor();
  await waiter.fill('#optWeight', '1,25');
  await waiter.click('#optAdd');
  await waiter.locator('#toast', { hasText: 'Đã thêm Cá tầm' }).waitFor();
  await item(waiter, 'Hải sản thời giá').click();
  await waiter.fill('#optPrice', '350k');
  await waiter.click('#optAdd');
  await waiter.locator('#toast', { hasText: 'Đã thêm Hải sản thời giá' }).waitFor();

  await waiter.click('.mob-tab[data-view="bill"]');
  await waiter.locator('#billLines .bl', { hasText: 'Ít đường · Cỡ L' }).waitFor();
  assert.deepEqual(await layoutFaults(waiter, 'bill'), []);
  const id = await waiter.evaluate(() => state.cur.id);
  await waiter.click('#tillSend');
  await waiter.locator('#toast', { hasText: 'Đã gửi bếp/bar' }).waitFor();
  const sent = await billOf(waiter, id);
  assert.deepEqual(sent.items.map((l) => [l.name, l.qty, l.weight_g || 0, l.line_total, l.status]), [
    ['Cà phê sữa', 2, 0, 60000, 'sent'], ['Cá tầm', 1, 1250, 563000, 'sent'], ['Hải sản thời giá', 1, 0, 350000, 'sent']]);
  assert.equal(sent.total, 973000);

  // The cashier's floor shows the table busy with its total, through the live events alone.
  await tile(cashier, 'Bàn 3').locator('.tt-total', { hasText: '973.000đ' }).waitFor();
  assert.match(await tile(cashier, 'Bàn 3').getAttribute('class'), /st-busy/);
  await tile(cashier, 'Bàn 3').click();
  await cashier.locator('#billTitle', { hasText: 'Bàn 3' }).waitFor();
  await cashier.keyboard.press('F9');
  await cashier.locator('[data-dialog="pay"]').waitFor();
  await cashier.click('[data-dialog="pay"] .pay-tile[data-method="transfer"]');
  await cashier.click('#payGo');
  await cashier.locator('#payErr', { hasText: 'Chọn cách đã kiểm tra tiền về' }).waitFor();
  await cashier.click('[data-dialog="pay"] .pay-tile[data-method="mixed"]');
  await cashier.fill('#payCashPart', '500.000');
  await cashier.fill('#payReceived', '400000');
  await cashier.locator('#payChange', { hasText: 'Tiền khách đưa ít hơn phần tiền mặt' }).waitFor();
  await cashier.fill('#payReceived', '600.000');
  await cashier.locator('#payChange', { hasText: 'Tiền thối: 100.000đ' }).waitFor();
  await cashier.click('[data-dialog="pay"] .chip[data-via="speaker"]');
  await cashier.screenshot({ path: artifact('till-pay.png') });
  await cashier.click('#payGo');
  await cashier.locator('#paidChange', { hasText: 'Tiền thối: 100.000đ' }).waitFor();

  const paid = await billOf(cashier, id);
  assert.equal(paid.status, 'paid');
  await tile(cashier, 'Bàn 3').and(cashier.locator('.st-free')).waitFor();
  await waiter.click('.mob-tab[data-view="floor"]');
  await tile(waiter, 'Bàn 3').and(waiter.locator('.st-free')).waitFor();
  assert.deepEqual(faults(waiter), []);
  assert.deepEqual(faults(cashier), []);
  await waiter.context().close();
  await cashier.context().close();
});

test('with the server away the waiter keeps ordering; on return the dishes replay once each and a new price asks', async () => {
  const m = await seed();
  const waiter = await till(WAITER, PHONE);
  await tile(waiter, 'Bàn 1').click();
  await item(waiter, 'Trà đào').click();
  await waiter.locator('#toast', { hasText: 'Đã thêm Trà đào' }).waitFor();
  const id = await waiter.evaluate(() => state.cur.id);

  await shop.srv.halt();
  await waiter.locator('#offlineBar', { hasText: 'Mất kết nối — món gọi được lưu trên máy này' }).waitFor();
  await item(waiter, 'Nước cam').click();
  await waiter.locator('#toast', { hasText: '1 Nước cam: đã lưu trên máy, chưa gửi' }).waitFor();
  await item(waiter, 'Bạc xỉu').click();
  await item(waiter, 'Trà đào').click();
  await waiter.click('.mob-tab[data-view="bill"]');
  await waiter.click('#tillSend');
  await waiter.locator('#tillSend[disabled]', { hasText: 'Đã lưu lệnh gửi (chờ mạng)' }).waitFor();
  await waiter.locator('#offlineBar', { hasText: 'Mất kết nối — 3 món chưa gửi (tự gửi khi có mạng)' }).waitFor();
  await waiter.locator('#billQueued', { hasText: 'Chưa gửi — lưu trên máy này (3 món)' }).waitFor();
  assert.equal(await waiter.locator('#tillPay').count(), 0, 'a waiter has no pay button');
  assert.deepEqual(await layoutFaults(waiter, 'offline bill'), []);
  await waiter.screenshot({ path: artifact('till-offline.png') });

  // The phone stays cut off while the server is back and the owner raises a price.
  await waiter.context().setOffline(true);
  await shop.srv.resume();
  await m.owner.evaluate(([item, cat]) => api('PUT', '/api/admin/items/' + item, { category_id: cat, name: 'Bạc xỉu', price: 32000 }), [m.bacxiu, m.drinks]);
  await waiter.context().setOffline(false);

  await waiter.locator('[data-dialog="conflicts"]', { hasText: 'Món chưa gửi cần xử lý' }).waitFor({ timeout: 20000 });
  await waiter.locator('[data-dialog="conflicts"] .conflict', { hasText: '1 × Bạc xỉu' }).waitFor();
  const choices = await waiter.locator('[data-dialog="conflicts"] .conflict [data-choice]').allInnerTexts();
  assert.deepEqual(choices, ['Thêm với giá mới 32.000đ', 'Bỏ']);
  const before = await m.owner.evaluate((i) => api('GET', '/api/orders/' + i), id);
  assert.deepEqual(before.items.map((l) => l.name), ['Trà đào', 'Nước cam'], 'the dishes before the refused one went through once, in order');

  await waiter.click('[data-dialog="conflicts"] [data-choice="price"]');
  // The bar counts dishes; a queued send may still be on its way when it hides.
  await waiter.locator('#offlineBar').waitFor({ state: 'hidden' });
  await waiter.waitForFunction(() => offq.q.length === 0 && !offq.replaying);
  const after = await m.owner.evaluate((i) => api('GET', '/api/orders/' + i), id);
  assert.deepEqual(after.items.map((l) => [l.name, l.unit_price, l.status]), [
    ['Trà đào', 30000, 'sent'], ['Nước cam', 35000, 'sent'], ['Bạc xỉu', 32000, 'sent'], ['Trà đào', 30000, 'sent']]);
  assert.deepEqual(await waiter.evaluate(() => offq.q), []);
  assert.deepEqual(faults(waiter), []);
  await waiter.context().close();
});
