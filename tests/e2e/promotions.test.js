// The owner's promotions page: a happy hour from the preset, its days and hours edited, a switch
// and a delete; and the page on a phone.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, PHONE, openPage, signIn, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');

const shop = sharedShop([OWNER]);

const card = (page, name) => page.locator('#promoList .card', { has: page.locator('.card-title', { hasText: name }) });

test('the owner creates a happy hour from the preset, edits its days and hours and deletes it', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });

  await page.click('#navPromos');
  await page.locator('#promoEmpty').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Khuyến mãi');

  await page.click('#promoHappy');
  assert.equal(await page.locator('#modalBox .modal-title').innerText(), 'Thêm khuyến mãi');
  assert.equal(await page.locator('#promoName').inputValue(), 'Happy hour');
  assert.equal(await page.locator('#promoFrom').inputValue(), '14:00');
  assert.equal(await page.locator('#promoTo').inputValue(), '17:00');
  assert.equal(await page.locator('#promoValue').inputValue(), '20');
  assert.equal(await page.locator('#promoDays .chip.on').count(), 7);
  await page.click('#promoSave');
  const hh = card(page, 'Happy hour');
  await hh.waitFor();
  assert.equal(await hh.locator('.promo-kind').innerText(), 'Giảm giá món');
  assert.equal(await hh.locator('.promo-rule').innerText(), 'Giảm 20% · mọi món');
  assert.equal(await hh.locator('.promo-when').innerText(), '14:00–17:00 · hôm nay dùng 0 HĐ');

  // A refusal of the server stays in the dialog.
  await hh.locator('.promo-edit').click();
  assert.equal(await page.locator('#modalBox .modal-title').innerText(), 'Sửa khuyến mãi · Happy hour');
  assert.equal(await page.locator('#promoKind').isDisabled(), true);
  await page.locator('#promoTo').fill('14:00');
  await page.click('#promoSave');
  await page.locator('#promoErr', { hasText: 'Khung giờ phải dạng HH:MM, giờ bắt đầu khác giờ kết thúc' }).waitFor();

  // Weekdays only, from 15:00 to 18:00.
  await page.locator('#promoFrom').fill('15:00');
  await page.locator('#promoTo').fill('18:00');
  await page.click('#promoDays .chip[data-day="6"]');
  await page.click('#promoDays .chip[data-day="0"]');
  await page.click('#promoSave');
  await hh.locator('.promo-when', { hasText: 'T2,T3,T4,T5,T6 · 15:00–18:00' }).waitFor();
  const saved = (await page.evaluate(() => api('GET', '/api/promotions')))[0];
  assert.equal(saved.weekdays, 62);
  assert.equal(saved.time_from, '15:00');
  assert.deepEqual(saved.config, { value_type: 'percent', value: 20 });

  // Switched off and on again.
  await hh.locator('.promo-toggle').click();
  await page.locator('#promoList .promo-off').waitFor();
  assert.equal(await hh.locator('.promo-toggle').innerText(), 'Bật');
  await page.screenshot({ path: artifact('promotions.png'), fullPage: true });

  await hh.locator('.promo-edit').click();
  await page.click('#promoDelete');
  await page.locator('[data-confirm="ok"]').click();
  await page.locator('#promoEmpty').waitFor();
  assert.deepEqual(await page.evaluate(() => api('GET', '/api/promotions')), []);
  assert.deepEqual(page.errors, []);
});

test('the promotions page and its dialog fit a phone', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/', PHONE);
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.evaluate(async () => {
    const c = await api('POST', '/api/admin/categories', { name: 'Trà', station: 'bar' });
    const a = await api('POST', '/api/admin/items', { category_id: c.id, name: 'Trà đào cam sả hạt chia thêm thạch đào size lớn', price: 45000 });
    const b = await api('POST', '/api/admin/items', { category_id: c.id, name: 'Bánh', price: 20000 });
    await api('POST', '/api/promotions', { name: 'Combo chiều', kind: 'combo', config: { combo_items: [{ item_id: a.id, qty: 1 }, { item_id: b.id, qty: 1 }], combo_price: 59000 } });
  });
  await page.evaluate(() => openPromosPage());
  await page.locator('#promoList .card').first().waitFor();
  assert.equal(await card(page, 'Combo chiều').locator('.promo-rule').innerText(), 'Trà đào cam sả hạt chia thêm thạch đào size lớn + Bánh = 59.000đ');
  const faults = await layoutFaults(page, 'promotions page');
  await card(page, 'Combo chiều').locator('.promo-edit').tap();
  await page.locator('#promoSave').waitFor();
  faults.push(...(await layoutFaults(page, 'promotion dialog')));
  await page.screenshot({ path: artifact('phone-promotions.png') });
  assert.deepEqual(faults, []);
  assert.deepEqual(page.errors, []);
});
