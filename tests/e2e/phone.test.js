// The staff pages held as a phone (390 × 844, touch): no sideways scrolling, every control on the
// screen and at least 44 px, long Vietnamese names wrapping between words, and reordering by touch
// and by keyboard, checked through the order the server keeps.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, WAITER, PHONE, DESKTOP, startServer, launch, openPage, signIn, artifact } = require('./harness');
const { layoutFaults, wrapping } = require('./layout');

const LONG_DISH = 'Cà phê sữa đá Sài Gòn đặc biệt thêm kem muối phô mai';
const LONG_STAFF = 'Nguyễn Thị Thanh Hương Phục Vụ Ca Chiều';

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// Collects the faults of each screen visited, so that one run reports all of them.
function checker(page) {
  const all = [];
  return {
    async check(where) {
      all.push(...(await layoutFaults(page, where)));
      // Not full page: in a touch context that resets the touch emulation (and the page's
      // touch-sized controls) for the rest of the test.
      await page.screenshot({ path: artifact('phone-' + where.replace(/[^a-z0-9]+/gi, '-') + '.png') });
    },
    done() { assert.deepEqual(all, []); },
  };
}

async function ownerApp(srv, options) {
  const page = await openPage(browser, srv.base + '/', options);
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  return page;
}

// A finger on the element, moved to the target's top edge and lifted.
async function touchDrag(page, from, to) {
  await from.scrollIntoViewIfNeeded();
  const cdp = await page.context().newCDPSession(page);
  const a = await from.boundingBox(), b = await to.boundingBox();
  const x = a.x + a.width / 2, y = a.y + a.height / 2, toY = b.y + 4;
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] });
  for (let i = 1; i <= 10; i++) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y: y + ((toY - y) * i) / 10 }] });
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// The page moves a row before the server has the new order: read until it has it.
async function eventuallyEqual(read, expected) {
  let got;
  for (let i = 0; i < 50; i++) {
    got = await read();
    if (JSON.stringify(got) === JSON.stringify(expected)) return;
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.deepEqual(got, expected);
}
const categoryOrder = (page) => page.evaluate(async () => (await api('GET', '/api/admin/menu')).categories.map((c) => c.name));
const dishOrder = (page, cat) => page.evaluate(async (name) =>
  (await api('GET', '/api/admin/menu')).categories.find((c) => c.name === name).items.map((i) => i.name), cat);

test('sign-in, menu page, dish editor and import dialog fit a phone; long names wrap by words', async () => {
  const srv = await startServer([OWNER, CASHIER, WAITER]);
  try {
    const page = await openPage(browser, srv.base + '/', PHONE);
    const c = checker(page);
    await page.locator('#loginStaff .staff-card').nth(2).waitFor();
    // On a phone the names are above the card, and the card says so.
    assert.match(await page.locator('#loginCard').innerText(), /Chạm vào tên của bạn ở trên để mở bàn phím PIN\./);
    await c.check('sign-in');
    await page.locator('#loginStaff .staff-card', { hasText: OWNER.name }).tap();
    await page.locator('#loginCard .pad').waitFor();
    // The picked name and its pad take the screen; the list gives way.
    assert.equal(await page.locator('#loginStaff').isVisible(), false);
    await c.check('sign-in PIN');
    for (const d of OWNER.pin) await page.locator(`#loginCard .pad-key[data-key="${d}"]`).tap();
    await page.locator('#loginCard .pad-key[data-key="ok"]').tap();
    await page.locator('#app').waitFor({ state: 'visible' });

    await page.evaluate(async (long) => {
      const cat = await api('POST', '/api/admin/categories', { name: 'Cà phê', station: 'bar' });
      await api('POST', '/api/admin/items', { category_id: cat.id, name: long, price: 59000 });
      await api('POST', '/api/admin/items', { category_id: cat.id, name: 'Bạc xỉu', price: 29000 });
    }, LONG_DISH);
    await page.evaluate(() => openMenuPage());
    await page.locator('#itemTable tbody tr').nth(1).waitFor();
    await c.check('menu page');
    const [dish] = await wrapping(page, '#itemTable .item-title');
    assert.equal(dish.text, LONG_DISH);
    assert.deepEqual(dish.broken, [], 'no word is split across lines');
    assert.equal(dish.spills, false);
    assert.ok(dish.lines >= 2 && dish.lines <= 3, 'the name takes ' + dish.lines + ' lines, not one word per line');
    assert.equal(await page.locator('#itemAdd').isVisible(), true);

    await page.locator('#itemTable tbody tr', { hasText: 'Bạc xỉu' }).locator('.item-title').tap();
    await page.locator('#modalBox #itemSave').waitFor();
    await c.check('dish editor');
    await page.locator('#modalBox .modal-x').tap();
    await page.locator('#catAdd').tap();
    await page.locator('#modalBox #catSave').waitFor();
    await c.check('category editor');
    await page.locator('#modalBox .modal-x').tap();

    await page.locator('#menuImport').tap();
    await page.locator('#modalBox .wiz-step.on[data-step="1"]').waitFor();
    await c.check('import dialog');
    await page.locator('#modalBox #importFile').setInputFiles({
      name: 'thuc-don.csv', mimeType: 'text/csv',
      buffer: Buffer.from('Danh mục,Tên món,Giá\nTrà,Trà đào cam sả hạt chia thạch nha đam size lớn,35.000\nTrà,,20000\n'),
    });
    await page.locator('#modalBox #importItems tbody tr').nth(1).waitFor();
    await c.check('import preview');
    c.done();
    assert.deepEqual(page.errors, []);
  } finally {
    await srv.stop();
  }
});

test('categories and dishes reorder by touch and by keyboard', async () => {
  const srv = await startServer([OWNER]);
  try {
    const page = await ownerApp(srv, PHONE);
    await page.evaluate(async () => {
      for (const name of ['Cà phê', 'Trà', 'Bánh']) {
        const cat = await api('POST', '/api/admin/categories', { name, station: 'bar' });
        if (name === 'Cà phê') for (const d of ['Đen đá', 'Nâu đá', 'Bạc xỉu']) await api('POST', '/api/admin/items', { category_id: cat.id, name: d, price: 25000 });
      }
    });
    await page.evaluate(() => openMenuPage());
    const cats = page.locator('#catList .cat-row');
    await cats.nth(2).waitFor();

    // A finger on the handle of the last category drags it to the top.
    await touchDrag(page, cats.nth(2).locator('.drag'), cats.nth(0));
    await page.locator('#toast', { hasText: 'Đã đổi thứ tự' }).waitFor();
    await eventuallyEqual(() => categoryOrder(page), ['Bánh', 'Cà phê', 'Trà']);

    // The same for a dish, inside its category.
    await cats.filter({ hasText: 'Cà phê' }).locator('.cat-name').tap();
    const dishes = page.locator('#itemTable tbody tr');
    await dishes.filter({ hasText: 'Bạc xỉu' }).waitFor();
    await touchDrag(page, dishes.nth(2).locator('.drag'), dishes.nth(0));
    await page.waitForFunction(() => document.querySelector('#itemTable tbody tr .item-title').textContent === 'Bạc xỉu');
    await eventuallyEqual(() => dishOrder(page, 'Cà phê'), ['Bạc xỉu', 'Đen đá', 'Nâu đá']);

    // The keyboard: the arrow keys move the focused handle's row, and the focus stays with it.
    const desk = await ownerApp(srv, DESKTOP);
    await desk.evaluate(() => openMenuPage());
    await desk.locator('#catList .cat-row', { hasText: 'Trà' }).locator('.drag').focus();
    await desk.keyboard.press('ArrowUp');
    await desk.waitForFunction(() => document.activeElement.closest('.cat-row') && document.querySelectorAll('#catList .cat-row')[1].textContent.includes('Trà'));
    await eventuallyEqual(() => categoryOrder(desk), ['Bánh', 'Trà', 'Cà phê']);
    await desk.keyboard.press('ArrowUp');
    await desk.waitForFunction(() => document.querySelector('#catList .cat-row').textContent.includes('Trà'));
    assert.equal(await desk.evaluate(() => document.activeElement.closest('.cat-row').querySelector('.cat-name').textContent), 'Trà');
    await eventuallyEqual(() => categoryOrder(desk), ['Trà', 'Bánh', 'Cà phê']);
    // Past the top nothing is sent.
    await desk.keyboard.press('ArrowUp');
    await eventuallyEqual(() => categoryOrder(desk), ['Trà', 'Bánh', 'Cà phê']);

    await desk.locator('#catList .cat-row', { hasText: 'Cà phê' }).locator('.cat-name').click();
    await desk.locator('#itemTable tbody tr', { hasText: 'Đen đá' }).locator('.drag').focus();
    await desk.keyboard.press('ArrowDown');
    await desk.waitForFunction(() => document.querySelectorAll('#itemTable tbody tr')[2].textContent.includes('Đen đá'));
    await eventuallyEqual(() => dishOrder(desk, 'Cà phê'), ['Bạc xỉu', 'Nâu đá', 'Đen đá']);
    assert.deepEqual(page.errors, []);
    assert.deepEqual(desk.errors, []);
  } finally {
    await srv.stop();
  }
});

test('staff page, staff form and audit page fit a phone', async () => {
  const srv = await startServer([OWNER, CASHIER]);
  try {
    const page = await ownerApp(srv, PHONE);
    const c = checker(page);
    await c.check('selling screen');
    await page.evaluate(async (args) => {
      await api('POST', '/api/admin/staff', { name: args.staff, role: 'waiter', pin: '583914' });
      const cat = await api('POST', '/api/admin/categories', { name: 'Cà phê', station: 'bar' });
      await api('POST', '/api/admin/items', { category_id: cat.id, name: args.dish, price: 59000 });
    }, { staff: LONG_STAFF, dish: LONG_DISH });
    await page.evaluate(() => openStaffPage());
    await page.locator('#staffTable', { hasText: LONG_STAFF }).waitFor();
    await page.locator('#sessionTable tbody tr').first().waitFor();
    await c.check('staff page');
    await page.locator('#staffAdd').tap();
    await page.locator('#modalBox #staffSave').waitFor();
    await c.check('staff form');
    await page.locator('#modalBox .modal-x').tap();

    await page.evaluate(() => openAuditPage());
    await page.locator('#auditTable tbody tr').nth(2).waitFor();
    await c.check('audit page');
    const summaries = await wrapping(page, '#auditTable td[data-label="Chi tiết"]');
    assert.ok(summaries.length >= 3);
    for (const s of summaries) {
      assert.deepEqual(s.broken, [], s.text);
      assert.equal(s.spills, false, s.text);
    }
    c.done();
    assert.deepEqual(page.errors, []);
  } finally {
    await srv.stop();
  }
});

test('the setup wizard fits a phone at every step', async () => {
  const srv = await startServer([]);
  try {
    const page = await openPage(browser, srv.base + '/', PHONE);
    const c = checker(page);
    const step = (n) => page.locator(`#setup .wiz-card[data-step="${n}"]`).waitFor();
    await step(1);
    await c.check('wizard 1 shop');
    await page.fill('#setupShopName', 'Quán Cà Phê Sân Vườn Hoa Giấy Đỏ Bên Sông');
    await page.locator('#setupNext').tap();
    await step(2);
    await c.check('wizard 2 owner');
    await page.fill('#setupPin', OWNER.pin);
    await page.fill('#setupPin2', OWNER.pin);
    await page.locator('#setupNext').tap();
    await step(3);
    await page.locator('.wiz-choice[data-mode="hourly"]').tap();
    await c.check('wizard 3 floor');
    await page.locator('#setupNext').tap();
    await step(4);
    await c.check('wizard 4 menu');
    await page.locator('#setupSkip').tap();
    await step(5);
    await c.check('wizard 5 bank');
    await page.locator('#setupSkip').tap();
    await step(6);
    await page.fill('#setupPrinterIP', '192.168.1.250');
    await page.locator('#setupPrinterAdd').tap();
    await page.locator('#setupPrinters .wiz-printer').waitFor();
    await c.check('wizard 6 printers');
    await page.locator('#setupSkip').tap();
    await step(7);
    await page.fill('#setupStaffName', LONG_STAFF);
    await page.fill('#setupStaffPin', '583914');
    await page.locator('#setupStaffAdd').tap();
    await page.locator('#setupStaffList li', { hasText: LONG_STAFF }).waitFor();
    await c.check('wizard 7 staff');
    await page.locator('#setupNext').tap();
    await step(8);
    await c.check('wizard 8 backup');
    await page.locator('#setupSkip').tap();
    await page.locator('#setupPassphrase').waitFor();
    await c.check('wizard 8 passphrase');
    await page.locator('#setupNext').tap();
    await step(9);
    await c.check('wizard 9 phones');
    await page.locator('#setupFinish').tap();
    await page.locator('#setupDone').waitFor();
    await c.check('wizard finished');
    c.done();
    // Only the picture of the phone QR may be missing in this build.
    assert.deepEqual(page.errors.filter((e) => !/connect-qr\.png/.test(e)), []);
  } finally {
    await srv.stop();
  }
});
