// The customer display beside the till: two pages, the display showing its code and the till
// pairing it, then the display following the till's bill live until the thank-you clears.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, DESKTOP, TABLET, openPage, signIn, artifact, sharedShop } = require('./harness');

const shop = sharedShop([OWNER]);

async function codeOf(display) {
  const digits = display.locator('#cdCodeDigits');
  await display.waitForFunction(() => /^\d{3} \d{3}$/.test(document.getElementById('cdCodeDigits').textContent) &&
    !document.getElementById('cdCode').hidden);
  return digits.innerText();
}

test('a paired display follows the till: lines, total, VietQR, thank-you, and its code again after unpairing', async () => {
  const till = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(till, OWNER.name, OWNER.pin);
  await till.waitForFunction(() => typeof tillDisplay === 'object' && state.me);
  const [bill, itemId] = await till.evaluate(async (pin) => {
    const cat = await api('POST', '/api/admin/categories', { name: 'Đồ uống', station: 'bar' });
    const item = await api('POST', '/api/admin/items', { category_id: cat.id, name: 'Cà phê sữa', price: 25000 });
    await api('PUT', '/api/settings', {
      shop_name: 'Cà phê Mộc', bank_bin: '970436', bank_account: '0123456789', account_name: 'NGUYEN VAN AN', owner_pin: pin,
    });
    return [(await api('POST', '/api/orders', {})).id, item.id];
  }, OWNER.pin);

  const display = await openPage(shop.browser, shop.srv.base + '/customer-display', DESKTOP);
  assert.equal(await display.title(), 'Màn hình khách · BrimVEX');
  const code = await codeOf(display);
  assert.equal(await display.locator('#cdCode').innerText().then((t) => t.includes('Nhập mã này ở máy thu ngân')), true);

  // The cashier types the code as the display shows it, blank included.
  const paired = await till.evaluate((c) => tillDisplay.pair(c), code);
  assert.equal(paired.displays, 1);
  await display.locator('#cdWelcome', { hasText: 'Xin chào quý khách!' }).waitFor();
  await display.locator('#cdWelcome .cd-shop-name', { hasText: 'Cà phê Mộc' }).waitFor();

  // The cashier picks the bill on the till; lines added anywhere appear through the bill's own events.
  await till.locator(`.ttile[data-order="${bill}"]`).click();
  await display.locator('#cdBill', { hasText: 'Đang gọi món…' }).waitFor();
  await till.evaluate(([id, item]) => api('POST', '/api/orders/' + id + '/items', { item_id: item, qty: 2 }), [bill, itemId]);
  await display.locator('#cdLines .cd-line', { hasText: 'Cà phê sữa' }).waitFor();
  assert.equal(await display.locator('#cdLines .cd-line-qty').innerText(), '2×');
  await display.locator('#cdDue', { hasText: '50.000đ' }).waitFor();
  await till.evaluate(([id, item]) => api('POST', '/api/orders/' + id + '/items', { item_id: item, qty: 1 }), [bill, itemId]);
  await display.locator('#cdDue', { hasText: '75.000đ' }).waitFor();
  await display.screenshot({ path: artifact('customer-display-bill.png') });

  // The cashier chooses VietQR in the pay dialog: the display shows the code for the due.
  await till.click('#tillPay');
  await till.click('[data-dialog="pay"] .pay-tile[data-method="vietqr"]');
  await display.locator('#cdPanel', { hasText: 'Quét mã để thanh toán' }).waitFor();
  await display.waitForFunction(() => {
    const img = document.querySelector('#cdPanel img');
    return img && img.complete && img.naturalWidth === 512;
  });
  await display.locator('#cdPanel', { hasText: 'STK 0123456789' }).waitFor();

  // Paid: the thank-you shows the daily number, then clears by itself after 8 s.
  await till.click('[data-dialog="pay"] .pay-tile[data-method="cash"]');
  await till.fill('#payReceived', '100.000');
  await till.click('#payGo');
  await display.locator('#cdThanks', { hasText: 'Cảm ơn quý khách!' }).waitFor();
  assert.match(await display.locator('#cdThanksNo').innerText(), /^Số \d{3}$/);
  assert.equal(await display.locator('#cdThanksWait').isVisible(), true, 'takeaway bills are called by number');
  await display.locator('#cdWelcome').waitFor({ state: 'visible', timeout: 15000 });
  assert.equal(await display.locator('#cdThanks').isVisible(), false);

  // Unpaired at the till: the display shows a new code.
  await till.evaluate(() => tillDisplay.unpair());
  const again = await codeOf(display);
  assert.notEqual(again, code);
  assert.deepEqual(display.errors, []);
  assert.deepEqual(till.errors, []);
});

test('the till pairs a display from the account menu by taps and unpairs it the same way', async () => {
  const till = await openPage(shop.browser, shop.srv.base + '/', TABLET);
  await signIn(till, OWNER.name, OWNER.pin);
  // The first test's payment opened a shift: its opening cash is asked on a new device.
  await till.waitForFunction(() => !!($('shiftChip') && $('shiftChip').textContent));
  const ask = till.locator('[data-dialog="opening-cash"]');
  if (await ask.count()) await ask.locator('button', { hasText: 'Để sau' }).click();
  const display = await openPage(shop.browser, shop.srv.base + '/customer-display', DESKTOP);
  const code = await codeOf(display);

  await till.click('#acctBtn');
  await till.click('#acctDisplay');
  await till.locator('#displayAddress', { hasText: '/customer-display' }).waitFor();
  await till.fill('#displayCode', '12');
  await till.click('#displayPair');
  await till.locator('#modalBox .form-err', { hasText: 'Mã gồm 6 số' }).waitFor();
  await till.fill('#displayCode', code);
  await till.click('#displayPair');
  await till.locator('#toast', { hasText: 'Đã kết nối màn hình khách' }).waitFor();
  await display.locator('#cdWelcome', { hasText: 'Xin chào quý khách!' }).waitFor();

  await till.click('#acctBtn');
  await till.locator('#acctDisplay', { hasText: 'Màn hình khách đang kết nối' }).click();
  await till.locator('#displayCount', { hasText: 'Đang kết nối 1 màn hình' }).waitFor();
  await till.click('#displayUnpair');
  await till.locator('#toast', { hasText: 'Đã ngắt màn hình khách' }).waitFor();
  assert.notEqual(await codeOf(display), code);
  await till.click('#acctBtn');
  await till.locator('#acctDisplay', { hasText: 'Kết nối màn hình cho khách xem' }).waitFor();
  assert.deepEqual(display.errors, []);
  assert.deepEqual(till.errors, []);
  await till.context().close();
  await display.context().close();
});
