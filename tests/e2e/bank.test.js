// Automatic bank confirmation in the browser against the real server: the owner's bank card on the
// reconciliation page (statement upload, manual match, ignore), its settings dialog, and the till's
// toast when a transfer settles a bill by itself.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { OWNER, CASHIER, DESKTOP, openPage, signIn, artifact, sharedShop } = require('./harness');

const shop = sharedShop([OWNER, CASHIER]);

function sql(statement) {
  execFileSync('sqlite3', ['-cmd', '.timeout 5000', path.join(shop.srv.dataDir, 'brimvex.db'), statement]);
}

async function signedIn(who) {
  const page = await openPage(shop.browser, shop.srv.base + '/', DESKTOP);
  await signIn(page, who.name, who.pin);
  await page.locator('#shiftChip', { hasText: 'Ca #' }).waitFor();
  const opening = page.locator('[data-dialog="opening-cash"]');
  if (await opening.count()) await opening.locator('button', { hasText: 'Để sau' }).click();
  return page;
}

const csvFile = (text) => ({ name: 'sao-ke.csv', mimeType: 'text/csv', buffer: Buffer.from(text) });

test('the bank card matches, ignores and imports; the settings dialog keeps credentials masked; the till hears of it', async () => {
  sql("INSERT INTO categories(id, name, station) VALUES(951, 'Đồ uống', 'none'); INSERT INTO items(id, category_id, name, price) VALUES(951, 951, 'Trà đào', 25000);");
  const till = await signedIn(CASHIER);
  // Two bills paid by transfer, both waiting for their money.
  const codes = await till.evaluate(async () => {
    const out = [];
    for (let i = 0; i < 2; i++) {
      const o = await api('POST', '/api/orders', { table_id: 0 });
      await api('POST', '/api/orders/' + o.id + '/items', { item_id: 951 });
      await api('POST', '/api/orders/' + o.id + '/pay', { payments: [{ method: 'vietqr', amount: 25000, pending: true, note: 'Anh Nam' }] });
      out.push((await api('GET', '/api/orders/' + o.id)).code);
    }
    return out;
  });

  const owner = await signedIn(OWNER);
  await owner.click('#navTransfers');
  await owner.locator('#bankCard', { hasText: 'Chưa cài' }).waitFor();
  await owner.locator('#bankNone', { hasText: 'Không có khoản nào.' }).waitFor();

  await owner.locator('#bankFile').setInputFiles(csvFile('Ngày;Ghi có;Nội dung\n01/03/2026;30.000;chuyen tien ban 5\n01/03/2026;5.000;nap tien\n'));
  await owner.locator('#toast', { hasText: 'Sao kê: 2 khoản tiền vào · khớp 0 · chưa khớp 2' }).waitFor();
  await owner.locator('#bankCard h3', { hasText: 'Tiền về chưa khớp (2)' }).waitFor();
  const row = (amount) => owner.locator('#bankTxns tbody tr').filter({ has: owner.locator('b', { hasText: new RegExp('^' + amount + '$') }) });
  const big = row('30\\.000đ');
  assert.match(await big.innerText(), /Sao kê · import/);
  // The 5.000đ transfer cannot cover a 25.000đ payment: nothing to pick.
  assert.equal(await row('5\\.000đ').locator('option').count(), 1);
  const choice = (await big.locator('option').allInnerTexts()).find((t) => t.includes(codes[0]));
  assert.ok(choice && choice.endsWith('25.000đ (chờ tiền về)'), choice);
  await owner.screenshot({ path: artifact('bank-card.png') });
  await big.locator('select').selectOption({ label: choice });
  await owner.locator('#toast', { hasText: 'Đã khớp' }).waitFor();
  await owner.locator('#bankCard h3', { hasText: 'Tiền về chưa khớp (1)' }).waitFor();

  owner.once('dialog', (d) => d.accept('chủ quán nạp tiền'));
  await owner.locator('#bankTxns .bank-ignore').click();
  await owner.locator('#bankNone').waitFor();

  // Settings: a stored credential comes back only masked, and only typed fields are sent.
  await owner.click('#bankSettings');
  const box = owner.locator('[data-dialog="bank-settings"]');
  await box.locator('text=Webhook cần bật kết nối online').waitFor();
  await owner.fill('#bankSepayToken', 'tok-123456');
  await owner.click('#bankSave');
  await owner.locator('#toast', { hasText: 'Đã lưu' }).waitFor();
  await owner.locator('#bankCard', { hasText: 'Đã cài · kết nối online đang tắt' }).waitFor();
  await owner.click('#bankSettings');
  assert.equal(await owner.getAttribute('#bankSepayToken', 'placeholder'), 'Đã lưu ••••3456');
  assert.equal(await owner.inputValue('#bankSepayToken'), '');
  await owner.screenshot({ path: artifact('bank-settings.png') });
  await owner.keyboard.press('Escape');

  // A statement row naming the second bill confirms its waiting payment; the cashier's till is told.
  await owner.locator('#bankFile').setInputFiles(csvFile('Ngày;Ghi có;Nội dung\n01/03/2026;25.000;TT ' + codes[1] + '\n'));
  await owner.locator('#toast', { hasText: 'khớp 1' }).waitFor();
  await till.locator('#toast', { hasText: 'Đã nhận chuyển khoản: hoá đơn đã thanh toán tự động' }).waitFor();
  assert.deepEqual(owner.errors.concat(till.errors), []);
});

test('the payment-safety card is a printable guide of five sections', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/guides/the-an-toan-thanh-toan.html', DESKTOP);
  assert.equal(await page.locator('h1').innerText(), 'Thẻ an toàn thanh toán');
  const sections = await page.locator('h2').allInnerTexts();
  assert.equal(sections.length, 5);
  assert.match(sections[0], /Chỉ xác nhận khi thấy tiền về tài khoản quán/);
  await page.emulateMedia({ media: 'print' });
  assert.equal(await page.locator('nav.toc').isVisible(), false);
  assert.deepEqual(page.errors, []);
});

test('the settings page opens the same dialog from its payment card', async () => {
  const owner = await signedIn(OWNER);
  await owner.click('#navSettings');
  await owner.click('#setBankAuto');
  await owner.locator('[data-dialog="bank-settings"]').waitFor();
  assert.equal(await owner.getAttribute('#bankSepayToken', 'placeholder'), 'Đã lưu ••••3456');
  assert.deepEqual(owner.errors, []);
});
