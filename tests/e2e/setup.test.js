// The first-run wizard from an empty shop to the finished screen, and what it leaves behind.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { OWNER, CASHIER, startServer, openPage, signIn, artifact, sharedShop } = require('./harness');

const shared = sharedShop([]);

async function atStep(page, n, title) {
  await page.locator(`#setup .wiz-card[data-step="${n}"]`).waitFor();
  if (title) assert.equal(await page.locator('#setupTitle').innerText(), title);
}

// A 1×1 PNG: the server turns any accepted picture into images/logo.jpg.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

// The "cafe" starter menu as the till should list it after the wizard.
const CAFE = [
  ['Cà phê', ['Cà phê đen', 'Cà phê sữa', 'Bạc xỉu', 'Cà phê muối', 'Cà phê cốt dừa', 'Espresso', 'Cappuccino']],
  ['Trà & nước', ['Trà đào cam sả', 'Trà vải', 'Trà tắc', 'Nước cam', 'Sinh tố bơ', 'Nước suối']],
  ['Bánh', ['Bánh flan', 'Bánh tiramisu', 'Bánh mì que']],
];
const FLOOR = [
  ...Array.from({ length: 10 }, (_, i) => ['Trong nhà', 'Bàn ' + (i + 1)]),
  ...Array.from({ length: 5 }, (_, i) => ['Sân', 'Sân ' + (i + 1)]),
];

async function errLine(page, text) {
  await page.locator('#setupErr', { hasText: text }).waitFor();
}

test('an empty shop runs the wizard from the shop name to the finished screen', async () => {
  const page = await openPage(shared.browser, shared.srv.base + '/');
  // The phone QR belongs to the printing features; while that route is missing a blank picture
  // stands in so that its 404 is not counted as a fault of this page.
  const qr = await fetch(shared.srv.base + '/api/connect-qr.png');
  if (qr.status === 404) {
    await page.route('**/api/connect-qr.png', (r) => r.fulfill({ status: 200, contentType: 'image/png', body: PNG }));
  }

  // 1. Shop
  await atStep(page, 1, 'Chào mừng! Quán của bạn tên gì?');
  assert.equal(await page.locator('#setup .wiz-count').innerText(), 'Bước 1 / 9');
  assert.equal(await page.locator('#setup .wiz-dot').count(), 9);
  await page.click('#setupNext');
  await errLine(page, 'Nhập tên quán');
  // Typing the name takes the complaint away.
  await page.fill('#setupShopName', '  Cà phê Gió  ');
  assert.equal(await page.locator('#setupErr').isVisible(), false);
  await page.fill('#setupShopAddr', '12 Lê Lợi, Huế');
  // The logo: chosen in the file picker, uploaded at once, then shown from the server.
  assert.equal(await page.locator('#setup .wiz-logo-row label.btn').innerText(), 'Thêm logo (không bắt buộc)');
  await page.setInputFiles('#setupLogo', { name: 'logo.png', mimeType: 'image/png', buffer: PNG });
  await page.locator('#setup .wiz-logo-row label.btn', { hasText: 'Đổi logo' }).waitFor();
  await page.waitForFunction(() => {
    const img = document.querySelector('#setup .wiz-logo-img');
    return img && !img.classList.contains('hidden') && img.complete && img.naturalWidth > 0;
  });
  assert.equal((await (await fetch(shared.srv.base + '/api/setup')).json()).shop.has_logo, true);
  // Enter in a field runs the step's button.
  await page.locator('#setupShopAddr').press('Enter');

  // 2. Owner
  await atStep(page, 2, 'Tạo tài khoản chủ quán');
  assert.equal(await page.title(), 'Cà phê Gió · BrimVEX');
  await page.fill('#setupPin', '4058');
  await page.fill('#setupPin2', '4058');
  await page.click('#setupNext');
  await errLine(page, 'PIN chủ quán cần ít nhất 6 chữ số');
  await page.fill('#setupPin', '405812');
  await page.fill('#setupPin2', '405813');
  await page.click('#setupNext');
  await errLine(page, 'Hai lần nhập PIN không giống nhau');
  await page.fill('#setupPin2', '405812');
  await page.locator('#setupPin2').press('Enter');

  // 3. Floor: the hourly choice has its own default areas; the table choice is sent.
  await atStep(page, 3, 'Quán phục vụ thế nào?');
  assert.equal(await page.locator('#setupBack').count(), 0);
  await page.click('.wiz-choice[data-mode="hourly"]');
  assert.match(await page.locator('#setupFloorSummary').innerText(), /^Sẽ tạo 8 bàn: Phòng 1…6 \(tính giờ\), Bàn 1…2\./);
  await page.click('.wiz-choice[data-mode="table"]');
  assert.match(await page.locator('#setupFloorSummary').innerText(), /^Sẽ tạo 15 bàn: Bàn 1…10, Sân 1…5\./);
  await page.click('.wiz-choice[data-mode="counter"]');
  assert.match(await page.locator('#setup').innerText(), /Bán tại quầy không cần sơ đồ bàn/);
  await page.click('.wiz-choice[data-mode="table"]');
  await page.screenshot({ path: artifact('setup-floor.png'), fullPage: true });
  await page.click('#setupNext');

  // 4. Menu: a starter template.
  await atStep(page, 4, 'Chọn thực đơn mẫu để bắt đầu');
  assert.equal(await page.locator('#setupMenuCount').innerText(), 'Thực đơn hiện có 0 món.');
  const cafe = page.locator('.wiz-choice.tpl[data-template="cafe"]');
  assert.equal(await cafe.locator('strong').innerText(), 'Cà phê');
  assert.equal(await cafe.locator('.tag').innerText(), '16 món mẫu');
  await cafe.click();
  await atStep(page, 5, 'Nhận chuyển khoản bằng VietQR');
  await page.locator('#toast', { hasText: 'Đã tạo 16 món mẫu — sửa giá sau trong Quản lý → Thực đơn' }).waitFor();

  // Progress lives on the server: the reloaded page resumes at the stored step.
  await page.reload();
  await atStep(page, 5);
  assert.equal(await page.locator('#app').isVisible(), false);
  const st = await page.evaluate(() => api('GET', '/api/setup'));
  assert.equal(st.tables, 15);
  assert.equal(st.shop.name, 'Cà phê Gió');
  assert.equal(st.shop.has_logo, true);
  assert.equal(st.menu_items, 16);

  // 5 and 6 skipped; 7 adds a cashier.
  await page.click('#setupSkip');
  await atStep(page, 6, 'Kết nối máy in');
  await page.click('#setupSkip');
  await atStep(page, 7, 'Thêm nhân viên');
  await page.click('#setupStaffAdd');
  await errLine(page, 'Nhập tên nhân viên');
  await page.fill('#setupStaffName', 'Hà Thu Ngân');
  await page.selectOption('#setupStaffRole', 'cashier');
  await page.fill('#setupStaffPin', '538412');
  // Enter in the row adds the member (it does not leave the step).
  await page.locator('#setupStaffPin').press('Enter');
  await page.locator('#setupStaffList li', { hasText: 'Hà Thu Ngân' }).waitFor();
  await page.click('#setupNext');
  await atStep(page, 8, 'Sao lưu ra ngoài máy tính');

  // Finishing without a backup choice lands back on the backup step.
  await page.evaluate(() => setupGo(9));
  await atStep(page, 9);
  await page.click('#setupFinish');
  await atStep(page, 8);
  assert.match(await page.locator('#toast').innerText(), /Chọn nơi sao lưu thêm/);

  // 8. Backup into a folder, encrypted: the passphrase is shown once. The example folders are
  // written the way this machine (Linux) writes them.
  assert.match(await page.locator('#setupBackupDir').getAttribute('placeholder'), /^VD: \/media\/usb\/SaoLuu hoặc \//);
  await page.fill('#setupBackupDir', 'SaoLuu');
  await page.click('#setupNext');
  await errLine(page, 'Nhập đường dẫn đầy đủ của thư mục (VD: /media/usb/SaoLuu');
  await page.fill('#setupBackupDir', '');
  await page.click('#setupNext');
  await errLine(page, 'Nhập thư mục USB / Google Drive, hoặc bấm “Bỏ qua”');
  await page.fill('#setupBackupDir', path.join(shared.srv.dataDir, 'usb'));
  await page.click('#setupNext');
  const pass = page.locator('#setupPassphrase');
  await pass.waitFor();
  assert.match(await pass.innerText(), /^[2-9A-HJKMNP-Z]{4}(-[2-9A-HJKMNP-Z]{4}){3}$/);
  await page.click('#setupNext');

  // 9. Phones, then finish. The server does not count loopback visits as phones, so a phone on
  // the shop network is played by the answer of the devices poll.
  await page.route('**/api/setup/devices', (r) => r.fulfill({
    status: 200, contentType: 'application/json',
    body: JSON.stringify({ devices: [{ ip: '192.168.1.23', device: 'Điện thoại Android', last: new Date().toISOString() }], lan_urls: [] }),
  }));
  await atStep(page, 9, 'Kết nối điện thoại nhân viên');
  await page.locator('#setupDevices', { hasText: 'Điện thoại đã kết nối được tới máy này' }).waitFor();
  assert.match(await page.locator('#setupDevices').innerText(), /Điện thoại Android · 192\.168\.1\.23/);
  await page.click('#setupFinish');
  await page.locator('#setupDone').waitFor();
  const done = await page.locator('#setupDone').innerText();
  assert.match(done, /Xong! Quán đã sẵn sàng bán hàng/);
  assert.match(done, /Sao lưu tự động bật sẵn: hằng đêm lúc \d\d:\d\d và mỗi lần chốt ca, thêm một bản vào /);
  await page.screenshot({ path: artifact('setup-done.png'), fullPage: true });
  assert.equal((await fetch(shared.srv.base + '/api/setup')).status, 404);

  // The fresh page is the owner's app, no longer the wizard.
  await Promise.all([page.waitForEvent('load'), page.click('#setupStart')]);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.locator('#topName', { hasText: 'Chủ quán' }).waitFor();
  assert.equal(await page.locator('#setup').isVisible(), false);

  // What the wizard left behind, read as the signed-in owner: the template's menu, the floor's
  // tables and the normalised logo.
  const menu = await page.evaluate(() => api('GET', '/api/menu'));
  assert.deepEqual(menu.map((c) => [c.name, c.items.map((i) => i.name)]), CAFE);
  assert.equal(menu[0].items.find((i) => i.name === 'Bạc xỉu').price, 29000);
  assert.deepEqual(menu[0].items.find((i) => i.name === 'Bạc xỉu').groups.map((g) => g.name), ['Size', 'Đường', 'Đá']);
  const tables = await page.evaluate(() => api('GET', '/api/tables'));
  assert.deepEqual(tables.map((t) => [t.area, t.name]), FLOOR);
  const logo = await fetch(shared.srv.base + '/api/setup/logo');
  assert.equal(logo.status, 200);
  assert.equal(logo.headers.get('content-type'), 'image/jpeg');
  assert.deepEqual([...Buffer.from(await logo.arrayBuffer()).subarray(0, 3)], [0xff, 0xd8, 0xff]);
  // The one refusal this test provokes (finish before the backup choice) is an answer, not a fault.
  const faults = page.errors.filter((e) => !/status of 409 \(Conflict\) \(http:\/\/[^)]*\/api\/setup\/finish\)$/.test(e));
  assert.equal(page.errors.length - faults.length, 1);
  assert.deepEqual(faults, []);
});

// Waits for the screen that follows a start: the wizard or the app.
async function landed(page) {
  await page.locator('#setup .wiz-card, #app:not(.hidden)').first().waitFor();
  return (await page.locator('#setup').isVisible()) ? 'setup' : 'app';
}

test('a wizard left after the floor step comes back at its step after a reload and on another device', async () => {
  const shop = await startServer([]);
  try {
    const page = await openPage(shared.browser, shop.base + '/');
    await atStep(page, 1);
    await page.fill('#setupShopName', 'Quán Dừng Giữa Chừng');
    await page.click('#setupNext');
    await atStep(page, 2);
    await page.fill('#setupOwnerName', OWNER.name);
    await page.fill('#setupPin', OWNER.pin);
    await page.fill('#setupPin2', OWNER.pin);
    await page.click('#setupNext');
    await atStep(page, 3);
    await page.click('.wiz-choice[data-mode="counter"]');
    await page.click('#setupNext');
    await atStep(page, 4, 'Chọn thực đơn mẫu để bắt đầu');

    // The owner is signed in and the health answer no longer asks for setup: still the wizard.
    await page.reload();
    assert.equal(await landed(page), 'setup');
    await atStep(page, 4, 'Chọn thực đơn mẫu để bắt đầu');

    // A step the page raised itself (skipping the menu) is the one a later start returns to.
    await Promise.all([page.waitForResponse((r) => r.url().endsWith('/api/setup/step') && r.ok()), page.click('#setupSkip')]);
    await atStep(page, 5);

    // Another device: signs in first, then finishes the wizard instead of selling.
    const other = await openPage(shared.browser, shop.base + '/');
    await signIn(other, OWNER.name, OWNER.pin);
    assert.equal(await landed(other), 'setup');
    await atStep(other, 5, 'Nhận chuyển khoản bằng VietQR');
    assert.equal(await other.locator('#app').isVisible(), false);

    assert.deepEqual(page.errors, []);
    assert.deepEqual(other.errors, []);
    await page.context().close();
    await other.context().close();
  } finally {
    await shop.stop();
  }
});

test('seeded staff: an unfinished setup stops only the owner; a finished one lets everyone sell', async () => {
  const open = await startServer([OWNER, CASHIER], { setupOpen: true });
  const done = await startServer([OWNER, CASHIER]);
  try {
    // The cashier never asks for the setup state, even while setup is open.
    const cashier = await openPage(shared.browser, open.base + '/');
    const asked = [];
    cashier.on('request', (r) => { if (new URL(r.url()).pathname.startsWith('/api/setup')) asked.push(r.url()); });
    await signIn(cashier, CASHIER.name, CASHIER.pin);
    assert.equal(await landed(cashier), 'app');
    assert.deepEqual(asked, []);

    // With an owner, the wizard never starts before step 3.
    const owner = await openPage(shared.browser, open.base + '/');
    await signIn(owner, OWNER.name, OWNER.pin);
    assert.equal(await landed(owner), 'setup');
    await atStep(owner, 3, 'Quán phục vụ thế nào?');

    // In a finished shop the owner's start does not ask for the setup state at all (it answers 404
    // now), and the app opens.
    const sells = await openPage(shared.browser, done.base + '/');
    const askedDone = [];
    sells.on('request', (r) => { if (new URL(r.url()).pathname.startsWith('/api/setup')) askedDone.push(r.url()); });
    await signIn(sells, OWNER.name, OWNER.pin);
    assert.equal(await landed(sells), 'app');
    await sells.locator('#topName', { hasText: OWNER.name }).waitFor();
    assert.deepEqual(askedDone, []);
    assert.equal((await fetch(done.base + '/api/setup')).status, 404);

    for (const p of [cashier, owner, sells]) {
      assert.deepEqual(p.errors, []);
      await p.context().close();
    }
  } finally {
    await open.stop();
    await done.stop();
  }
});
