// Moving, splitting and merging bills through the till's dialogs against the real server, and a
// bill moved by someone else while a waiter's phone was cut off with dishes queued for it.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, WAITER, PHONE, DESKTOP, typePin, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');
const { ownerPage, tillPage, tile, billOf, toast } = require('./till_kit');

const shop = sharedShop([OWNER, CASHIER, WAITER]);

let seeded = null;
async function seed() {
  if (seeded) return seeded;
  const owner = await ownerPage(shop);
  seeded = await owner.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Trong nhà' });
    const tables = {};
    for (let i = 1; i <= 5; i++) tables['Bàn ' + i] = (await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn ' + i, seats: 4 })).id;
    const cat = await api('POST', '/api/admin/categories', { name: 'Đồ uống', station: 'bar' });
    const item = (name, price) => api('POST', '/api/admin/items', { category_id: cat.id, name, price }).then((r) => r.id);
    return { tables, tea: await item('Trà đào', 30000), juice: await item('Nước cam', 35000), bread: await item('Bánh mì', 20000) };
  });
  seeded.owner = owner;
  return seeded;
}

// Opens a bill on the table with the dishes ({item id: qty}) as the owner.
function openBill(m, table, dishes) {
  return m.owner.evaluate(async ([t, d]) => {
    const b = await api('POST', '/api/orders', { table_id: t });
    for (const [id, qty] of d) await api('POST', '/api/orders/' + b.id + '/items', { item_id: id, qty });
    return b.id;
  }, [m.tables[table], dishes]);
}

const till = (role, size) => tillPage(shop, role, size);
const pick = (page, name) => page.locator('#modalBox .ttile', { has: page.locator('.tt-name', { hasText: new RegExp('^' + name + '$') }) });
// The live dishes of a bill by name; moved lines keep their own order, so compare them sorted.
const dishes = (b) => b.items.filter((l) => l.status !== 'cancelled').map((l) => [l.name, l.qty]).sort((x, y) => x[0].localeCompare(y[0], 'vi'));

test('the cashier moves a bill to a free table, splits dishes off to another and merges a pre-billed, discounted bill with the owner PIN', async () => {
  const m = await seed();
  const first = await openBill(m, 'Bàn 1', [[m.tea, 2], [m.juice, 1]]);
  const other = await openBill(m, 'Bàn 3', [[m.bread, 1]]);
  const cashier = await till(CASHIER, DESKTOP);

  // Move: only free tables are offered; the bill's own table is marked and the busy one has its total.
  await tile(cashier, 'Bàn 1').click();
  await cashier.click('#tillMove');
  await pick(cashier, 'Bàn 1').locator('.tt-badge', { hasText: 'đang chọn' }).waitFor();
  assert.equal(await pick(cashier, 'Bàn 1').isDisabled(), true);
  assert.equal(await pick(cashier, 'Bàn 3').isDisabled(), true);
  assert.equal(await pick(cashier, 'Bàn 3').locator('.tt-total').innerText(), '20.000đ');
  await cashier.locator('#modalBox button', { hasText: 'Mang về (đơn mới)' }).waitFor();
  await pick(cashier, 'Bàn 2').click();
  await toast(cashier, 'Đã chuyển Bàn 1 → Bàn 2');
  await cashier.locator('#billTitle', { hasText: 'Bàn 2' }).waitFor();
  await tile(cashier, 'Bàn 1').and(cashier.locator('.st-free')).waitFor();
  assert.equal((await billOf(cashier, first)).table_id, m.tables['Bàn 2']);

  // Split: taking every dish is refused on the device; one tea and the juice go to a free table.
  await cashier.click('#tillSplit');
  const row = (name) => cashier.locator('#modalBox .split-lines .bl', { hasText: name });
  await row('Trà đào').locator('button', { hasText: 'Tất cả' }).click();
  await row('Nước cam').locator('button', { hasText: 'Tất cả' }).click();
  await cashier.locator('#modalBox .form-err', { hasText: 'Phải để lại ít nhất 1 món' }).waitFor();
  assert.equal(await pick(cashier, 'Bàn 4').count(), 0, 'no table to pick while nothing would stay');
  await row('Trà đào').locator('button[aria-label="Bớt"]').click();
  assert.equal(await cashier.innerText('#splitSum'), 'Tách 2 món · 65.000đ');
  await pick(cashier, 'Bàn 4').click();
  await toast(cashier, 'Đã tách sang Bàn 4');
  assert.deepEqual(dishes(await billOf(cashier, first)), [['Trà đào', 1]]);
  const split = await cashier.evaluate((t) => api('GET', '/api/tables').then((ts) => ts.find((x) => x.id === t).order_id), m.tables['Bàn 4']);
  assert.deepEqual(dishes(await billOf(cashier, split)), [['Nước cam', 1], ['Trà đào', 1]]);

  // Merge a bill with a discount and a pre-bill: the warning first, then the owner's PIN.
  await m.owner.evaluate(([id, pin]) => api('POST', '/api/orders/' + id + '/discount', { type: 'amount', value: 5000, owner_pin: pin }), [split, OWNER.pin]);
  await cashier.evaluate((id) => api('POST', '/api/orders/' + id + '/prebill', { via: 'browser' }), split);
  await tile(cashier, 'Bàn 4').locator('.tt-badge', { hasText: 'Đã in tạm tính' }).waitFor();
  await tile(cashier, 'Bàn 4').click();
  await cashier.locator('#billTitle', { hasText: 'Bàn 4' }).waitFor();
  await cashier.click('#billMenuBtn');
  await cashier.locator('#colBill .pop-item', { hasText: 'Gộp bàn' }).click();
  await cashier.locator('#modalBox', { hasText: 'Giảm giá 5.000đ của hoá đơn này sẽ bị bỏ — áp dụng lại trên hoá đơn gộp nếu cần.' }).waitFor();
  await cashier.locator('#modalBox .btn.primary', { hasText: 'Tiếp tục' }).click();
  assert.equal(await pick(cashier, 'Bàn 1').isDisabled(), true, 'merge offers busy tables only');
  await pick(cashier, 'Bàn 3').click();
  await cashier.locator('#modalBox .modal-title', { hasText: 'Sửa sau tạm tính' }).waitFor();
  await cashier.locator('#modalBox', { hasText: 'Gộp hoá đơn này sang bàn khác làm giảm tiền hoá đơn' }).waitFor();
  await typePin(cashier, OWNER.pin, '#modalBox');
  await toast(cashier, 'Đã gộp Bàn 4 vào Bàn 3');
  await cashier.locator('#modalBox', { hasText: 'Lưu ý' }).locator('p', { hasText: 'Đã bỏ giảm giá 5.000đ của Bàn 4.' }).waitFor();
  await cashier.locator('#billTitle', { hasText: 'Bàn 3' }).waitFor();
  assert.deepEqual(dishes(await billOf(cashier, other)), [['Bánh mì', 1], ['Nước cam', 1], ['Trà đào', 1]]);
  const gone = await billOf(cashier, split);
  assert.equal(gone.merged_into, other);
  await cashier.screenshot({ path: artifact('till-merged.png') });
  assert.deepEqual(cashier.errors, []);
  await cashier.context().close();
});

test('a bill moved to another table while the phone was cut off offers to follow it, and the queued dish lands on it once', async () => {
  const m = await seed();
  const id = await openBill(m, 'Bàn 5', [[m.tea, 1]]);
  const waiter = await till(WAITER, PHONE);
  await tile(waiter, 'Bàn 5').click();
  await waiter.locator('#billTitle', { hasText: 'Bàn 5' }).waitFor();

  await waiter.context().setOffline(true);
  await waiter.locator('#offlineBar', { hasText: 'Mất kết nối' }).waitFor();
  await waiter.click('.mob-tab[data-view="menu"]');
  await waiter.locator('#tillItems .mi', { hasText: 'Bánh mì' }).click();
  await toast(waiter, '1 Bánh mì: đã lưu trên máy, chưa gửi');
  await m.owner.evaluate(([o, t]) => api('POST', '/api/orders/' + o + '/move', { table_id: t }), [id, m.tables['Bàn 1']]);
  await waiter.context().setOffline(false);

  const dialog = waiter.locator('[data-dialog="conflicts"]');
  await dialog.locator('.conflict', { hasText: 'Bàn 5 · 1 × Bánh mì' }).waitFor({ timeout: 20000 });
  assert.match(await dialog.locator('.conflict .muted').innerText(), /^Hoá đơn đã được chuyển sang bàn khác\. /);
  assert.deepEqual(await dialog.locator('.conflict [data-choice]').allInnerTexts(), ['Thêm vào Bàn 1', 'Chuyển sang bàn khác', 'Bỏ']);
  assert.deepEqual(dishes(await billOf(m.owner, id)), [['Trà đào', 1]], 'nothing reached the moved bill yet');
  assert.deepEqual(await layoutFaults(waiter, 'conflict dialog'), []);
  await waiter.screenshot({ path: artifact('till-offline-moved.png') });

  await dialog.locator('[data-choice="follow"]').click();
  // The bar counts dishes; a queued send may still be on its way when it hides.
  await waiter.locator('#offlineBar').waitFor({ state: 'hidden' });
  await waiter.waitForFunction(() => offq.q.length === 0 && !offq.replaying);
  const b = await billOf(m.owner, id);
  assert.equal(b.table_id, m.tables['Bàn 1']);
  assert.deepEqual(dishes(b), [['Bánh mì', 1], ['Trà đào', 1]]);
  assert.deepEqual(await waiter.evaluate(() => offq.q), []);
  // Outage refusals and the server's refusal of the stale add are answers, not faults of the page.
  assert.deepEqual(waiter.errors.filter((e) => !/ERR_INTERNET_DISCONNECTED|ERR_NETWORK_CHANGED|ERR_FAILED|status of 409/.test(e)), []);
  await waiter.context().close();
});
