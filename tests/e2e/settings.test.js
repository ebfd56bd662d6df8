// The owner's settings page: the shop name saved through the unsaved-changes bar, a network printer
// added and test-printed on a printer listening on loopback, and a new receiving account that
// asks for the owner's PIN.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { OWNER, startServer, launch, openPage, signIn, typePin, artifact } = require('./harness');

let browser, srv, printer;
const jobs = [];
before(async () => {
  browser = await launch();
  srv = await startServer([OWNER]);
  // A raw TCP printer: each connection is one job.
  printer = net.createServer((sock) => {
    const parts = [];
    sock.on('data', (d) => parts.push(d));
    sock.on('end', () => jobs.push(Buffer.concat(parts)));
  });
  await new Promise((res) => printer.listen(0, '127.0.0.1', res));
});
after(async () => {
  if (browser) await browser.close();
  if (srv) await srv.stop();
  if (printer) printer.close();
});

async function save(page, toastText) {
  await page.locator('#unsavedBar', { hasText: 'Bạn có thay đổi chưa lưu' }).waitFor();
  await page.locator('#unsavedBar .btn.primary').click();
  // The toast of an earlier save may still show: the bar going away is this save's answer.
  await page.locator('#unsavedBar').waitFor({ state: 'hidden' });
  await page.locator('#toast', { hasText: toastText || 'Đã lưu cài đặt' }).waitFor();
}

test('the owner renames the shop, adds and tests a printer and changes the bank account with the PIN', async () => {
  const page = await openPage(browser, srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.click('#navSettings');
  await page.locator('#set_shop_name').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Cài đặt');
  assert.deepEqual(await page.locator('.settings-link').allInnerTexts(),
    ['Quán & hoá đơn', 'Thanh toán & VietQR', 'Máy in & thiết bị', 'Kiểu phục vụ', 'Két tiền & chốt ca', 'Bảo mật & PIN']);

  await page.locator('#set_shop_name').fill('Cà phê Gió Mới');
  await save(page);
  let s = (await page.evaluate(() => api('GET', '/api/settings'))).settings;
  assert.equal(s.shop_name, 'Cà phê Gió Mới');
  await page.locator('#shopName', { hasText: 'Cà phê Gió Mới' }).waitFor({ timeout: 3000 });

  // A new printer starts as the receipt printer; its test print reaches the printer on loopback.
  await page.click('#settingsAddPrinter');
  const row = page.locator('.settings-printer').first();
  await row.locator('input[aria-label="Địa chỉ IP"]').fill('127.0.0.1:' + printer.address().port);
  await row.locator('.settings-test').click();
  await page.locator('#toast', { hasText: 'Đã gửi trang in thử tới 127.0.0.1:' + printer.address().port }).waitFor();
  for (let i = 0; i < 50 && !jobs.length; i++) await new Promise((res) => setTimeout(res, 100));
  assert.equal(jobs.length, 1);
  assert.deepEqual([...jobs[0].subarray(0, 2)], [0x1b, 0x40]);
  await save(page);
  s = (await page.evaluate(() => api('GET', '/api/settings'))).settings;
  assert.deepEqual(s.printers, [{ name: 'Máy in 1', type: 'network', address: '127.0.0.1:' + printer.address().port, width: 80, role: 'receipt' }]);

  // The first account needs no PIN; changing it afterwards asks for the owner's.
  await page.locator('#set_bank_bin').selectOption('970436');
  await page.locator('#set_bank_account').fill('0123 456 789');
  await page.locator('#set_account_name').pressSequentially('nguyen van a');
  assert.equal(await page.locator('#set_account_name').inputValue(), 'NGUYEN VAN A');
  await save(page);
  await page.locator('#set_bank_bin').selectOption('970415');
  await page.locator('#set_bank_account').fill('99887766');
  await page.locator('#unsavedBar .btn.primary').click();
  await page.locator('.settings-bank-pin', { hasText: 'Mọi mã QR sẽ chuyển tiền vào tài khoản mới' }).waitFor();
  await page.screenshot({ path: artifact('settings-bank-pin.png'), fullPage: true });
  await typePin(page, OWNER.pin, '.settings-bank-pin');
  await page.locator('.settings-bank-pin').waitFor({ state: 'detached' });
  await page.locator('#unsavedBar').waitFor({ state: 'hidden' });
  s = (await page.evaluate(() => api('GET', '/api/settings'))).settings;
  assert.equal(s.bank_bin, '970415');
  assert.equal(s.bank_account, '99887766');
  assert.equal(s.account_name, 'NGUYEN VAN A');
  await page.screenshot({ path: artifact('settings.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
});
