// A shop PC that hangs (the server process stopped, its connections left open): a tapped dish shows
// on the bill at once, goes to the device's queue within a few seconds with the connection marks
// turned, and after the server goes on the bill holds it exactly once.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, TABLET, sharedShop } = require('./harness');
const { ownerPage, tillPage, tile, item, billOf, toast } = require('./till_kit');

const shop = sharedShop([OWNER, CASHIER]);

const marks = (page) => page.evaluate(() => ({
  dot: $('connDot').classList.contains('bad') ? 'bad' : 'ok',
  live: $('liveText').textContent,
  banner: !$('connBar').classList.contains('hidden'),
}));

test('a dish tapped while the server hangs is pending at once, queued within seconds and added once', async (t) => {
  const owner = await ownerPage(shop);
  await owner.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Trong nhà' });
    await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn 1', seats: 4 });
    const drinks = await api('POST', '/api/admin/categories', { name: 'Đồ uống', station: 'bar' });
    await api('POST', '/api/admin/items', { category_id: drinks.id, name: 'Trà đào', price: 30000 });
    await api('POST', '/api/admin/items', { category_id: drinks.id, name: 'Nước cam', price: 35000 });
  });
  await owner.context().close();

  const cashier = await tillPage(shop, CASHIER, TABLET);
  await tile(cashier, 'Bàn 1').click();
  await item(cashier, 'Trà đào').click();
  await toast(cashier, 'Đã thêm Trà đào');
  const id = await cashier.evaluate(() => state.cur.id);
  await cashier.locator('#liveInd.on').waitFor();

  shop.srv.freeze();
  try {
    const tapped = Date.now();
    await item(cashier, 'Nước cam').click();
    await cashier.locator('#billLines .bl.st-sending', { hasText: 'Nước cam' }).waitFor({ timeout: 1000 });
    const pending = Date.now() - tapped;
    await cashier.locator('#billQueued .bl.st-queued', { hasText: 'Nước cam' }).waitFor({ timeout: 5000 });
    const queued = Date.now() - tapped;
    t.diagnostic(`tap → pending line ${pending} ms, tap → queued ${queued} ms`);
    await toast(cashier, '1 Nước cam: đã lưu trên máy, chưa gửi');
    assert.equal(await cashier.locator('#billLines .bl.st-sending').count(), 0, 'the queue took the pending line');
    assert.deepEqual(await marks(cashier), { dot: 'bad', live: 'Đang kết nối…', banner: true });
    await cashier.locator('#offlineBar', { hasText: '1 món chưa gửi' }).waitFor();
  } finally {
    shop.srv.thaw();
  }

  await cashier.locator('#offlineBar').waitFor({ state: 'hidden', timeout: 15000 });
  await cashier.waitForFunction(() => offq.q.length === 0 && !offq.replaying);
  assert.deepEqual(await marks(cashier), { dot: 'ok', live: 'Trực tiếp', banner: false });
  const bill = await billOf(cashier, id);
  assert.deepEqual(bill.items.map((l) => l.name), ['Trà đào', 'Nước cam']);
  await cashier.context().close();
});
