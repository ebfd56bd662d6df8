// A bill line tapped on the till opens its sheet: a dish without options takes a note and a new
// quantity there, and the note reaches the kitchen's ticket once the bill is sent.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, WAITER, PHONE, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');
const { ownerPage, tillPage, tile, item, billOf, toast } = require('./till_kit');

const shop = sharedShop([OWNER, WAITER]);

test('a note and a quantity set on a plain dish from its line reach the kitchen ticket', async () => {
  const owner = await ownerPage(shop);
  await owner.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Trong nhà' });
    await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn 1', seats: 4 });
    const food = await api('POST', '/api/admin/categories', { name: 'Món chính', station: 'kitchen' });
    await api('POST', '/api/admin/items', { category_id: food.id, name: 'Mì xào bò', price: 45000 });
  });

  const waiter = await tillPage(shop, WAITER, PHONE);
  await tile(waiter, 'Bàn 1').click();
  await item(waiter, 'Mì xào bò').click();
  await toast(waiter, 'Đã thêm Mì xào bò');
  await waiter.click('.mob-tab[data-view="bill"]');
  const line = waiter.locator('#billLines .bl', { hasText: 'Mì xào bò' });
  await line.locator('.bl-main').click();
  await waiter.locator('#lineNote').waitFor();
  assert.deepEqual(await layoutFaults(waiter, 'line sheet'), []);
  await waiter.fill('#lineNote', '  không hành ');
  await waiter.click('#modalBox button[aria-label="Thêm"]');
  assert.equal(await waiter.locator('#lineQty').innerText(), '2');
  await waiter.click('#lineSave');
  await toast(waiter, 'Đã lưu Mì xào bò');
  await line.locator('.bl-note', { hasText: 'không hành' }).waitFor();
  await line.locator('.qty-num', { hasText: /^2$/ }).waitFor();
  const id = await waiter.evaluate(() => state.cur.id);
  const saved = await billOf(waiter, id);
  assert.deepEqual(saved.items.map((l) => [l.name, l.qty, l.note, l.line_total]), [['Mì xào bò', 2, 'không hành', 90000]]);

  await waiter.click('#tillSend');
  await toast(waiter, 'Đã gửi bếp/bar');
  const queue = await owner.evaluate(() => api('GET', '/api/stations/kitchen/queue'));
  const ticket = queue.tickets.find((t) => t.order_id === id);
  assert.deepEqual(ticket.items.map((i) => [i.name, i.qty, i.note]), [['Mì xào bò', 2, 'không hành']]);

  // A sent line is the kitchen's now: its sheet offers no note field, only the owner's cancel.
  await line.locator('.bl-main').click();
  await waiter.locator('#modalBox', { hasText: 'bếp/bar đã có phiếu' }).waitFor();
  assert.equal(await waiter.locator('#lineNote').count(), 0);
  await waiter.locator('#modalBox .modal-foot button', { hasText: 'Đóng' }).click();
  assert.deepEqual(waiter.errors, []);
  await waiter.context().close();
  await owner.context().close();
});
