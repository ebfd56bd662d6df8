// The till's menu beyond plain dishes, against the real server: combos from the Combo tab with the
// strip of running promotions, a pre-billed bill whose promotions are recomputed with the owner's
// PIN, the cashier's sold-out marks followed by a waiter's phone, and cup labels printed by hand.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { OWNER, CASHIER, WAITER, PHONE, DESKTOP, typePin, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');
const { ownerPage, tillPage, tile, item, billOf, toast } = require('./till_kit');

const shop = sharedShop([OWNER, CASHIER, WAITER]);

// A raw TCP label printer on loopback: each connection is one job.
let printer;
const jobs = [];
before(async () => {
  printer = net.createServer((sock) => {
    const parts = [];
    sock.on('data', (d) => parts.push(d));
    sock.on('end', () => jobs.push(Buffer.concat(parts)));
  });
  await new Promise((res) => printer.listen(0, '127.0.0.1', res));
});
after(() => { if (printer) printer.close(); });

let seeded = null;
async function seed() {
  if (seeded) return seeded;
  const owner = await ownerPage(shop);
  seeded = await owner.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Sân vườn' });
    for (let i = 1; i <= 3; i++) await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn ' + i, seats: 4 });
    const drinks = await api('POST', '/api/admin/categories', { name: 'Đồ uống', station: 'bar' });
    const food = await api('POST', '/api/admin/categories', { name: 'Món ăn', station: 'kitchen' });
    const item = (body) => api('POST', '/api/admin/items', body).then((r) => r.id);
    const m = {
      tea: await item({ category_id: drinks.id, name: 'Trà đào', price: 30000 }),
      juice: await item({ category_id: drinks.id, name: 'Nước cam', price: 35000 }),
      yogurt: await item({ category_id: drinks.id, name: 'Sữa chua', price: 25000, sold_out: true }),
      bread: await item({ category_id: food.id, name: 'Bánh mì', price: 20000 }),
    };
    const promo = (body) => api('POST', '/api/promotions', Object.assign({ active: true, weekdays: 127 }, body));
    await promo({ name: 'Combo sáng', kind: 'combo', config: { combo_items: [{ item_id: m.tea, qty: 1 }, { item_id: m.bread, qty: 2 }], combo_price: 59000 } });
    await promo({ name: 'Combo chua', kind: 'combo', config: { combo_items: [{ item_id: m.yogurt, qty: 1 }, { item_id: m.bread, qty: 1 }], combo_price: 39000 } });
    await promo({ name: 'Giờ vàng', kind: 'discount', config: { value_type: 'percent', value: 10, item_ids: [m.juice] } });
    return m;
  });
  seeded.owner = owner;
  return seeded;
}

const till = (role, size) => tillPage(shop, role, size);
const line = (page, name) => page.locator('#billLines .bl', { has: page.locator('.bl-name', { hasText: new RegExp('^' + name + '$') }) });

test('combos come from the Combo tab beside the running promotions; a pre-billed bill recomputes with the owner PIN', async () => {
  const m = await seed();
  const cashier = await till(CASHIER, DESKTOP);
  await tile(cashier, 'Bàn 1').click();
  assert.equal(await cashier.locator('#tillPromos').innerText(), 'Khuyến mãi đang chạy: Giờ vàng -10%');
  await cashier.click('.menu-cats .chip[data-cat="combo"]');
  const combo = cashier.locator('#tillItems .mi.combo', { hasText: 'Combo sáng' });
  assert.equal(await combo.locator('.mi-parts').innerText(), 'Trà đào + 2× Bánh mì');
  assert.match(await combo.locator('.mi-price').innerText(), /^59\.000đ\s*70\.000đ$/);

  // A combo with a sold-out dish says so and adds nothing, not even a bill.
  await cashier.locator('#tillItems .mi.combo', { hasText: 'Combo chua' }).click();
  await toast(cashier, 'Combo chua: có món đã hết');
  assert.equal(await cashier.evaluate(() => state.cur.id || 0), 0);

  await combo.click();
  await toast(cashier, 'Đã thêm Combo sáng');
  await line(cashier, 'Bánh mì').locator('.bl-combo', { hasText: 'Combo sáng' }).waitFor();
  assert.equal(await line(cashier, 'Bánh mì').locator('button[aria-label="Thêm"]').count(), 0, 'a combo line keeps its quantity');
  await cashier.locator('.menu-cats .chip', { hasText: 'Đồ uống' }).click();
  await item(cashier, 'Nước cam').click();
  await toast(cashier, 'Đã thêm Nước cam');
  const id = await cashier.evaluate(() => state.cur.id);
  let b = await billOf(cashier, id);
  assert.deepEqual(b.items.map((l) => [l.name, l.qty, l.combo_seq || 0]), [['Trà đào', 1, 1], ['Bánh mì', 2, 1], ['Nước cam', 1, 0]]);
  assert.deepEqual(b.promos.map((p) => [p.label, p.amount]), [['Combo sáng', 11000], ['Giờ vàng -10%', 3500]]);
  await cashier.locator('.bill-sums .sum-row.promo', { hasText: 'Combo sáng' }).locator('.num', { hasText: '-11.000đ' }).waitFor();
  await cashier.locator('.bill-sums .sum-row.total', { hasText: '90.500đ' }).waitFor();

  // The guest takes a pre-bill; a promotion the owner starts afterwards waits for a recompute,
  // which lowers the total and so needs the owner's PIN.
  await cashier.evaluate((i) => api('POST', '/api/orders/' + i + '/prebill', { via: 'browser' }), id);
  await m.owner.evaluate(() => api('POST', '/api/promotions', { name: 'Hoá đơn lớn', kind: 'threshold', active: true, weekdays: 127,
    config: { min_total: 50000, value_type: 'amount', value: 5000 } }));
  await cashier.locator('.promo-frozen', { hasText: 'Khuyến mãi giữ theo phiếu tạm tính' }).waitFor();
  assert.equal((await billOf(cashier, id)).total, 90500);
  await cashier.click('#tillRecompute');
  await cashier.locator('#modalBox', { hasText: 'Hoá đơn đã in tạm tính: khuyến mãi mới làm giảm tiền, cần PIN chủ quán.' }).waitFor();
  assert.equal(await cashier.locator('#modalBox .modal-title').innerText(), 'Tính lại khuyến mãi');
  await typePin(cashier, OWNER.pin, '#modalBox');
  await toast(cashier, 'Đã tính lại khuyến mãi');
  b = await billOf(cashier, id);
  assert.equal(b.total, 85500);
  assert.ok(b.promos_frozen, 'the bill stays frozen on its new set');
  await cashier.locator('.bill-sums .sum-row.total', { hasText: '85.500đ' }).waitFor();
  await cashier.screenshot({ path: artifact('till-combo.png') });

  // A delivery-app bill takes none of the shop's combos.
  await cashier.locator('#colFloor .ttile[data-channel]').first().click();
  await cashier.click('.menu-cats .chip[data-cat="combo"]');
  await cashier.locator('#tillItems .combo-none', { hasText: 'Đơn app giao hàng không áp dụng combo của quán.' }).waitFor();
  assert.equal(await cashier.locator('#tillItems .mi.combo').count(), 0);
  assert.deepEqual(cashier.errors, []);
  await cashier.context().close();
});

test('the cashier marks a dish sold out from the till and a waiter phone follows; a waiter has no such button', async () => {
  await seed();
  const cashier = await till(CASHIER, DESKTOP);
  const waiter = await till(WAITER, PHONE);
  // The combos can answer before the dishes; the first category still shows once the dishes come.
  await waiter.route('**/api/menu', async (r) => { await new Promise((res) => setTimeout(res, 400)); await r.continue(); });
  await waiter.evaluate(() => { state.menu = null; loadMenu(); });
  await tile(waiter, 'Bàn 2').click();
  await waiter.locator('#colMenu .col-title', { hasText: 'Gọi món · Bàn 2' }).waitFor();
  await item(waiter, 'Nước cam').waitFor();
  await waiter.unroute('**/api/menu');
  assert.equal(await waiter.locator('#tillSoldOut').count(), 0);

  await cashier.click('#tillSoldOut');
  await cashier.locator('#tillSoldOut', { hasText: 'Xong báo hết' }).waitFor();
  assert.equal(await cashier.locator('.menu-cats .chip[data-cat="combo"]').count(), 0, 'no combos while marking');
  await item(cashier, 'Nước cam').click();
  await toast(cashier, 'Đã báo hết Nước cam');
  await item(waiter, 'Nước cam').and(waiter.locator('[disabled]')).waitFor();
  assert.equal(await item(waiter, 'Nước cam').locator('.mi-price').innerText(), 'Hết món');
  assert.deepEqual(await layoutFaults(waiter, 'menu with a sold-out dish'), []);

  // While marking, a sold-out dish is put back on sale by the same tap; nothing lands on a bill.
  await item(cashier, 'Sữa chua').click();
  await toast(cashier, 'Đã bán lại Sữa chua');
  await item(cashier, 'Nước cam').click();
  await toast(cashier, 'Đã bán lại Nước cam');
  await cashier.click('#tillSoldOut');
  await cashier.locator('#tillSoldOut', { hasText: 'Báo hết món' }).waitFor();
  await item(waiter, 'Nước cam').and(waiter.locator(':not([disabled])')).waitFor();
  await item(waiter, 'Sữa chua').and(waiter.locator(':not([disabled])')).waitFor();
  assert.equal(await cashier.evaluate(() => state.cur ? state.cur.id || 0 : 0), 0);
  // Back on sale, the combo with yogurt is on sale again.
  await cashier.click('.menu-cats .chip[data-cat="combo"]');
  await cashier.locator('#tillItems .mi.combo:not(.out)', { hasText: 'Combo chua' }).waitFor();
  assert.deepEqual(cashier.errors, []);
  assert.deepEqual(waiter.errors, []);
  await cashier.context().close();
  await waiter.context().close();
});

test('cup labels print by hand from the bill menu, and the till says when no label printer is set up', async () => {
  await seed();
  const cashier = await till(CASHIER, DESKTOP);
  await tile(cashier, 'Bàn 3').click();
  await cashier.locator('.menu-cats .chip', { hasText: 'Đồ uống' }).click();
  await item(cashier, 'Trà đào').click();
  await toast(cashier, 'Đã thêm Trà đào');
  await line(cashier, 'Trà đào').locator('button[aria-label="Thêm"]').click();
  await line(cashier, 'Trà đào').locator('.qty-num', { hasText: '2' }).waitFor();
  const labelItem = cashier.locator('#colBill .pop-item', { hasText: /tem ly/ });

  await cashier.click('#billMenuBtn');
  assert.equal(await labelItem.innerText(), 'In tem ly');
  await labelItem.click();
  await toast(cashier, 'Chưa cài máy in tem');

  await seeded.owner.evaluate(([port, pin]) => api('PUT', '/api/settings', { owner_pin: pin, shop_name: 'Quán Gió',
    printers: [{ name: 'Tem ly', type: 'network', address: '127.0.0.1:' + port, width: 58, role: 'label', label: '40x30', lang: 'tspl' }] }),
  [printer.address().port, OWNER.pin]);
  await cashier.click('#billMenuBtn');
  await labelItem.click();
  await toast(cashier, 'Đã in 2 tem ly');
  for (let i = 0; i < 50 && !jobs.length; i++) await new Promise((res) => setTimeout(res, 100));
  assert.equal(jobs.length, 1);
  assert.match(jobs[0].subarray(0, 64).toString('latin1'), /SIZE 40 mm, ?30 mm/);

  // Every cup labelled: the menu offers the reprint of all of them.
  await cashier.click('#billMenuBtn');
  await cashier.locator('#colBill .pop-item', { hasText: 'In lại tem ly' }).waitFor();
  // The refusal without a printer is the server's answer, not a fault of the page.
  assert.deepEqual(cashier.errors.filter((e) => !/status of 409 .*\/labels/.test(e)), []);
  await cashier.context().close();
});
