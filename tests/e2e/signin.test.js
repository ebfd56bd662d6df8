// The sign-in screen in a real browser against the real server.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, WAITER, startServer, launch, openPage, signIn, typePin, artifact } = require('./harness');

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

test('sign-in screen renders the staff, clock and tiles without console errors', async () => {
  const srv = await startServer([OWNER, CASHIER, WAITER]);
  try {
    const page = await openPage(browser, srv.base + '/');
    await page.locator('#login').waitFor({ state: 'visible' });
    await page.locator('#loginStaff .staff-card').nth(2).waitFor();
    assert.equal(await page.locator('#loginStaff .staff-card').count(), 3);
    // Three roles: "Tất cả" plus one filter per role.
    const chips = page.locator('#loginRoles .chip');
    assert.equal(await chips.count(), 4);
    assert.match(await chips.first().innerText(), /Tất cả\s*3/);
    await page.locator('#loginRoles .chip', { hasText: 'Phục vụ' }).click();
    assert.equal(await page.locator('#loginStaff .staff-card').count(), 1);
    assert.match(await page.locator('#loginStaff').innerText(), new RegExp(WAITER.name));
    await page.locator('#loginRoles .chip', { hasText: 'Tất cả' }).click();

    assert.match(await page.locator('#loginTime').innerText(), /^\d\d:\d\d$/);
    assert.match(await page.locator('#loginDate').innerText(), /^(Chủ nhật|Thứ (Hai|Ba|Tư|Năm|Sáu|Bảy)), \d+ tháng \d+, \d{4}$/);
    assert.match(await page.locator('#loginGreet').innerText(), /^Chào buổi (sáng|trưa|chiều|tối)$/);
    await page.locator('#loginTiles .tile', { hasText: 'Máy in' }).waitFor();
    const tiles = await page.locator('#loginTiles').innerText();
    assert.match(tiles, /Máy chủ quán/);
    assert.match(tiles, /Chưa cài/);
    assert.match(tiles, /Sao lưu gần nhất/);
    assert.match(await page.locator('#loginVersion').innerText(), /^BrimVEX \S+/);
    assert.match(await page.locator('#loginCard').innerText(), /Chọn tên của bạn/);
    // The fonts and icon sprite load under the page's content policy.
    assert.equal(await page.evaluate(async () => { await document.fonts.ready; return document.fonts.check('700 16px "Be Vietnam Pro"'); }), true);
    await page.screenshot({ path: artifact('signin.png'), fullPage: true });

    await page.locator('#loginStaff .staff-card', { hasText: OWNER.name }).click();
    await page.locator('#loginCard .pad').waitFor();
    assert.equal(await page.locator('#loginCard .pin-line').innerText(), 'Nhập mã PIN của bạn');
    // Too short a PIN is refused on the pad without a call.
    await typePin(page, '12');
    assert.equal(await page.locator('#loginCard .pin-line').innerText(), 'PIN gồm 4–8 số');
    await page.screenshot({ path: artifact('signin-pin.png') });
    assert.deepEqual(page.errors, []);
  } finally {
    await srv.stop();
  }
});

test('with one role present the role filter is hidden; with no staff the setup wizard opens', async () => {
  const srv = await startServer([OWNER]);
  try {
    const page = await openPage(browser, srv.base + '/');
    await page.locator('#loginStaff .staff-card').waitFor();
    assert.equal(await page.locator('#loginRoles').isHidden(), true);
    assert.deepEqual(page.errors, []);
  } finally {
    await srv.stop();
  }
  const empty = await startServer([]);
  try {
    const page = await openPage(browser, empty.base + '/');
    // A shop without an owner starts with the first-run wizard, not the sign-in screen.
    await page.locator('#setup').waitFor();
    assert.equal(await page.locator('#login').isVisible(), false);
    assert.deepEqual(page.errors, []);
  } finally {
    await empty.stop();
  }
});

test('signing in with the PIN pad: a wrong PIN stays on the pad, the right one opens the app', async () => {
  const srv = await startServer([OWNER, CASHIER]);
  try {
    const page = await openPage(browser, srv.base + '/');
    await signIn(page, CASHIER.name, '000000');
    await page.locator('#loginCard .pin-line.bad', { hasText: 'Sai mã PIN' }).waitFor();
    // A wrong PIN on the sign-in route is not a lost session.
    assert.equal(await page.locator('#login').isVisible(), true);
    // The keyboard drives the pad too.
    await page.keyboard.type(CASHIER.pin);
    await page.keyboard.press('Enter');
    await page.locator('#app').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#topName').innerText(), CASHIER.name);
    assert.match(await page.locator('#topRole').innerText(), /^Thu ngân/);
    await page.locator('#liveInd.on').waitFor();
    assert.equal(await page.locator('#liveText').innerText(), 'Trực tiếp');
    // Only owners have a sidebar.
    assert.equal(await page.locator('#app').getAttribute('data-sidebar'), 'none');

    // The session cookie survives a reload: boot goes straight to the app.
    await page.reload();
    await page.locator('#app').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#topName').innerText(), CASHIER.name);

    // Signing out returns to the sign-in screen and the cookie no longer works.
    await page.click('#acctBtn');
    await page.click('#acctLogout');
    await page.locator('#login').waitFor({ state: 'visible' });
    await page.reload();
    await page.locator('#login').waitFor({ state: 'visible' });
    assert.deepEqual(page.errors, []);
  } finally {
    await srv.stop();
  }
});

test('a session ended on the server sends the next call back to the sign-in screen', async () => {
  const srv = await startServer([OWNER, CASHIER]);
  try {
    const owner = await openPage(browser, srv.base + '/');
    await signIn(owner, OWNER.name, OWNER.pin);
    await owner.locator('#app').waitFor({ state: 'visible' });
    const cashier = await openPage(browser, srv.base + '/');
    await signIn(cashier, CASHIER.name, CASHIER.pin);
    await cashier.locator('#app').waitFor({ state: 'visible' });
    // The owner signs every other device out; the cashier's next call answers 401.
    const removed = await owner.evaluate(() => api('POST', '/api/auth/logout-all').then((r) => r.removed));
    assert.equal(removed, 1);
    // The toast is read as the refusal lands (it fades after a few seconds), and again once the
    // other calls under way were refused too: none of them toasts over it.
    const said = await cashier.evaluate(async () => {
      await api('GET', '/api/me').catch(() => null);
      const first = $('toast').className + ' ' + $('toast').innerText;
      await Promise.all([api('GET', '/api/orders/open'), api('GET', '/api/menu')].map((p) => p.catch(fail)));
      return [first, $('toast').className + ' ' + $('toast').innerText];
    });
    for (const text of said) assert.match(text, /^toast bad .*Phiên đăng nhập đã hết, vui lòng đăng nhập lại$/);
    await cashier.locator('#login').waitFor({ state: 'visible' });
  } finally {
    await srv.stop();
  }
});
