// The owner's delivery-app channels page: the list, a new channel, a changed markup and a dish's
// own price on the channel.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, PHONE, openPage, signIn, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');

const shop = sharedShop([OWNER]);

const card = (page, name) => page.locator('#chanList .card', { has: page.locator('.card-title', { hasText: name }) });

test('the owner lists, creates and edits channels and sets a dish price on one', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  const coffee = await page.evaluate(async () => {
    const c = await api('POST', '/api/admin/categories', { name: 'Cà phê', station: 'bar' });
    await api('POST', '/api/admin/items', { category_id: c.id, name: 'Cân thử', price: 300000, price_mode: 'weight', weight_unit: 'kg' });
    return (await api('POST', '/api/admin/items', { category_id: c.id, name: 'Cà phê sữa', price: 25000 })).id;
  });

  await page.click('#navChannels');
  await page.locator('#chanList .card').nth(2).waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Kênh app giao hàng');
  assert.equal(await page.locator('#chanList .card').count(), 3);
  assert.match(await card(page, 'GrabFood').locator('.chan-rule').innerText(), /^Hoa hồng 25% · Giá mặc định: thực đơn \(không cộng\) · 0 món giá riêng$/);

  // A new channel; a percentage that is not a number is refused without a request.
  await page.click('#chanAdd');
  assert.equal(await page.locator('#modalBox .modal-title').innerText(), 'Thêm kênh');
  assert.equal(await page.locator('#chanCommission').inputValue(), '25');
  assert.equal(await page.locator('#chanRound').inputValue(), '1000');
  await page.locator('#chanName').fill('Be Food');
  await page.locator('#chanCommission').fill('abc');
  await page.click('#chanSave');
  await page.locator('#chanErr', { hasText: 'Nhập phần trăm (VD: 25 hoặc 22,5)' }).waitFor();
  await page.locator('#chanCommission').fill('22,5');
  await page.click('#chanSave');
  await card(page, 'Be Food').waitFor();
  assert.equal(await page.locator('#chanList .card').count(), 4);
  assert.match(await card(page, 'Be Food').locator('.chan-rule').innerText(), /^Hoa hồng 22,5% · /);

  // The server's refusal shows inside the dialog.
  await page.click('#chanAdd');
  await page.locator('#chanName').fill('grabfood');
  await page.click('#chanSave');
  await page.locator('#chanErr', { hasText: 'Đã có kênh “GrabFood”' }).waitFor();
  await page.click('#modalBox .modal-x');

  // The markup changes the default rule on the card.
  await card(page, 'Be Food').locator('.chan-edit').click();
  assert.equal(await page.locator('#modalBox .modal-title').innerText(), 'Sửa kênh · Be Food');
  assert.equal(await page.locator('#chanCommission').inputValue(), '22,5');
  await page.locator('#chanMarkup').fill('10');
  await page.click('#chanSave');
  await card(page, 'Be Food').locator('.chan-rule', { hasText: 'thực đơn +10% (làm tròn 1.000đ)' }).waitFor();

  // The price list: fixed-price dishes only, the channel default greyed, an own price saved.
  await card(page, 'Be Food').locator('.chan-prices').click();
  assert.equal(await page.locator('#modalBox .modal-title').innerText(), 'Bảng giá Be Food');
  const field = page.locator(`#chanPriceTable input[data-item-id="${coffee}"]`);
  assert.equal(await field.getAttribute('placeholder'), '28.000');
  assert.equal(await field.inputValue(), '');
  assert.equal(await page.locator('#chanPriceTable', { hasText: 'Cân thử' }).count(), 0);
  await field.fill('abc');
  await page.click('#chanPriceSave');
  await page.locator('#chanPriceErr', { hasText: 'Giá không hợp lệ: abc' }).waitFor();
  await field.fill('30k');
  await page.click('#chanPriceSave');
  await card(page, 'Be Food').locator('.chan-rule', { hasText: '1 món giá riêng' }).waitFor();
  const be = (await page.evaluate(() => api('GET', '/api/channels?all=1'))).find((c) => c.name === 'Be Food');
  assert.deepEqual(be.prices, { [coffee]: 30000 });
  assert.equal(be.markup_bp, 1000);
  assert.equal(be.commission_bp, 2250);

  // Reopened, the own price shows with thousands dots; clearing it removes it.
  await card(page, 'Be Food').locator('.chan-prices').click();
  assert.equal(await field.inputValue(), '30.000');
  await page.screenshot({ path: artifact('channels-prices.png'), fullPage: true });
  await field.fill('');
  await page.click('#chanPriceSave');
  await card(page, 'Be Food').locator('.chan-rule', { hasText: '0 món giá riêng' }).waitFor();
  await page.screenshot({ path: artifact('channels.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
});

test('the channels page and its dialogs fit a phone', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/', PHONE);
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.evaluate(async () => {
    const c = await api('POST', '/api/admin/categories', { name: 'Trà', station: 'bar' });
    await api('POST', '/api/admin/items', { category_id: c.id, name: 'Trà đào cam sả hạt chia thêm thạch đào size lớn', price: 45000 });
  });
  await page.evaluate(() => openChannelsPage());
  await page.locator('#chanList .card').nth(2).waitFor();
  const faults = await layoutFaults(page, 'channels page');
  await card(page, 'GrabFood').locator('.chan-edit').tap();
  await page.locator('#chanSave').waitFor();
  faults.push(...(await layoutFaults(page, 'channel dialog')));
  await page.locator('#modalBox .modal-x').tap();
  await card(page, 'GrabFood').locator('.chan-prices').tap();
  await page.locator('#chanPriceSave').waitFor();
  faults.push(...(await layoutFaults(page, 'price list')));
  await page.screenshot({ path: artifact('phone-channel-prices.png') });
  assert.deepEqual(faults, []);
  assert.deepEqual(page.errors, []);
});
