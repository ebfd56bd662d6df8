// Shell pieces that every screen leans on, run inside the real page: helpers, the JSON call's
// failure paths, the shuffled PIN pad, dialogs and the page files the shell links to.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, DESKTOP, openPage, signIn, artifact, sharedShop } = require('./harness');

const shop = sharedShop([OWNER]);

test('formatting and element helpers', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await page.locator('#login').waitFor({ state: 'visible' });
  const out = await page.evaluate(() => ({
    money: [money(0), money(1234567), money(-45000), money(999.6)],
    ono: [ono(0), ono(7), ono(1234)],
    weight: [fmtWeight(250), fmtWeight(1000), fmtWeight(1250), fmtWeight(1005)],
    initials: [initials('Nguyễn Văn An'), initials('lan'), initials('  ')],
    h: h('div', { class: 'x', hidden: false, title: null, 'data-a': true }, null, 'a', [undefined, ['b', false]], 0).outerHTML,
    append: (() => { const d = document.createElement('div'); append(d, 'x', null, undefined, false); return d.textContent; })(),
  }));
  assert.deepEqual(out.money, ['0đ', '1.234.567đ', '-45.000đ', '1.000đ']);
  assert.deepEqual(out.ono, ['', '007', '1234']);
  assert.deepEqual(out.weight, ['250 g', '1 kg', '1,25 kg', '1,005 kg']);
  assert.deepEqual(out.initials, ['NA', 'L', '?']);
  assert.equal(out.h, '<div class="x" data-a="">ab0</div>');
  assert.equal(out.append, 'x');
  assert.deepEqual(page.errors, []);
});

test('a call that hangs fails with the connection message; the next answer clears the dot', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await page.locator('#login').waitFor({ state: 'visible' });
  // Held without an answer until the page's time-out (shortened here) gives up.
  await page.route('**/api/login-info', () => {});
  const err = await page.evaluate(async () => {
    API_TIMEOUT_MS = 300;
    try { await api('GET', '/api/login-info'); return null; } catch (e) { return { message: e.message, status: e.status, bad: $('connDot').classList.contains('bad') }; }
  });
  assert.deepEqual(err, { message: 'Mất kết nối tới máy chủ', status: 0, bad: true });
  const after = await page.evaluate(async () => { await api('GET', '/api/health'); return $('connDot').classList.contains('bad'); });
  assert.equal(after, false);
  // Error answers carry the server's code and message.
  const e404 = await page.evaluate(() => api('GET', '/api/nope').catch((e) => [e.status, e.code, e.message, e instanceof ApiError]));
  assert.deepEqual(e404, [404, 'not_found', 'Không tìm thấy', true]);
});

test('the owner PIN dialog shuffles the digits when the shop asks and answers through run', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  const done = page.evaluate(() => {
    state.alerts = { shuffle_keypad: true };
    return askOwnerPIN('Duyệt giảm giá', 'Giảm 10% bàn 3', async (pin, reason) => {
      if (pin !== '246813') throw new ApiError('Cần mã PIN của chủ quán', 403, 'need_owner');
      window.lastReason = reason;
    }, true);
  });
  await page.locator('#modalBox .pad').waitFor();
  const keys = await page.locator('#modalBox .pad-key').evaluateAll((els) => els.map((e) => e.dataset.key));
  assert.equal(keys.length, 12);
  assert.equal(keys[9], 'del');
  assert.equal(keys[11], 'ok');
  assert.deepEqual([...keys.slice(0, 9), keys[10]].sort(), ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9']);
  assert.match(await page.locator('#modalBox').innerText(), /Nhập PIN chủ quán:/);
  await page.locator('#modalBox input[maxlength="120"]').fill('khách quen');
  const pad = page.locator('#modalBox .pad');
  for (const d of '111111') await pad.locator(`[data-key="${d}"]`).click();
  await pad.locator('[data-key="ok"]').click();
  await page.locator('#modalBox .pin-line.bad', { hasText: 'Cần mã PIN của chủ quán' }).waitFor();
  for (const d of '246813') await pad.locator(`[data-key="${d}"]`).click();
  await pad.locator('[data-key="ok"]').click();
  assert.equal(await done, true);
  assert.equal(await page.evaluate(() => window.lastReason), 'khách quen');
  // Closing without success resolves false.
  const cancelled = page.evaluate(() => askOwnerPIN('Mở két', '', async () => {}));
  await page.locator('#modalBox .pad').waitFor();
  await page.keyboard.press('Escape');
  assert.equal(await cancelled, false);
  assert.deepEqual(page.errors, []);
});

test('the files the page links to are served with their types', async () => {
  const want = {
    '/manifest.webmanifest': 'application/manifest+json',
    '/kds.webmanifest': 'application/manifest+json',
    '/icons.svg': 'image/svg+xml',
    '/fonts/BeVietnamPro_400Regular.ttf': 'font/ttf',
    '/icons/icon-512-maskable.png': 'image/png',
    '/guides/che-do-toan-man-hinh.html': 'text/html',
    '/guides/manual/bat-dau.html': 'text/html',
    '/guides/manual/thuat-ngu.html': 'text/html',
    '/guides/manual/chu-quan.html': 'text/html',
    '/guides/guide.js': 'text/javascript',
  };
  for (const [p, type] of Object.entries(want)) {
    const r = await fetch(shop.srv.base + p);
    assert.equal(r.status, 200, p);
    assert.ok(r.headers.get('content-type').startsWith(type), p + ' ' + r.headers.get('content-type'));
  }
  const m = await (await fetch(shop.srv.base + '/manifest.webmanifest')).json();
  assert.equal(m.start_url, '/?source=pwa');
  assert.equal(m.theme_color, '#1e1c1a');
  for (const icon of m.icons) assert.equal((await fetch(shop.srv.base + icon.src)).status, 200, icon.src);
  // The guides render under the content policy without errors.
  const page = await openPage(shop.browser, shop.srv.base + '/guides/che-do-toan-man-hinh.html');
  assert.match(await page.locator('h1').innerText(), /toàn màn hình/i);
  assert.deepEqual(page.errors, []);
});

test('help opens Vietnamese pages on the shop server, each with a way back; no page answers in English', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.click('#navStaff');
  await page.locator('#staffTable').waitFor();
  await page.click('#navHelp');
  const local = page.locator('#modalBox a', { hasText: 'Mở bản trên máy quán' });
  assert.equal(await local.getAttribute('href'), '/guides/manual/chu-quan.html#nhan-vien-va-cham-cong');
  // The owner's chapter is on the shop server and holds every section the owner's pages point to.
  const [owners] = await Promise.all([page.waitForEvent('popup'), local.click()]);
  await owners.waitForLoadState();
  assert.equal(await owners.locator('h1').innerText(), 'Chủ quán');
  const anchors = await page.evaluate(() => Object.values(HELP_PAGES).filter((t) => t[0] === 'chu-quan').map((t) => t[1]));
  const missing = await owners.evaluate((ids) => ids.filter((id) => !document.getElementById(id)), anchors);
  assert.deepEqual(missing, []);
  await owners.screenshot({ path: artifact('help-owner-guide.png'), fullPage: true });
  await owners.close();
  await page.keyboard.press('Escape');

  // A chapter the server does not carry: the page says so, links the online copy of the same place,
  // and its way back closes the tab it was opened in.
  await page.click('#navCashbook');
  await page.locator('#cashBook').waitFor();
  await page.click('#navHelp');
  const cashierLocal = page.locator('#modalBox a', { hasText: 'Mở bản trên máy quán' });
  assert.equal(await cashierLocal.getAttribute('href'), '/guides/manual/thu-ngan.html#so-quy');
  const [guide] = await Promise.all([page.waitForEvent('popup'), cashierLocal.click()]);
  await guide.waitForLoadState();
  assert.equal(await guide.locator('html').getAttribute('lang'), 'vi');
  assert.equal(await guide.locator('h1').innerText(), 'Chương này chỉ có bản trực tuyến');
  await guide.waitForFunction(() => document.getElementById('onlineCopy').href.endsWith('/thu-ngan#so-quy'));
  await guide.screenshot({ path: artifact('help-online-only.png') });
  // Pressed from inside the page: the tab closes while a click from outside would still be waiting on it.
  const closed = guide.waitForEvent('close');
  await guide.evaluate(() => { setTimeout(() => document.querySelector('a.back').click(), 0); });
  await closed;

  // Every help link of the dialog lands on a Vietnamese page, and so does any other missing page.
  const hrefs = await page.locator('#modalBox a[href^="/"]').evaluateAll((as) => as.map((a) => a.getAttribute('href')));
  assert.ok(hrefs.length >= 7, hrefs.join(' '));
  for (const href of hrefs.concat(['/khong-co-trang-nay', '/guides/manual/bat-dau.html'])) {
    const r = await fetch(shop.srv.base + href);
    const body = await r.text();
    assert.ok(r.headers.get('content-type').startsWith('text/html'), href);
    assert.match(body, /<html lang="vi">/, href);
    assert.match(body, /data-back/, href);
    assert.doesNotMatch(body, /page not found/i, href);
  }
  assert.deepEqual(page.errors, []);
});

test('the first screen names its icons; the sign-in card points to the names beside it', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/', DESKTOP);
  await page.locator('#loginStaff .staff-card').waitFor();
  assert.match(await page.locator('#loginCard').innerText(), /Chạm vào tên của bạn bên trái để mở bàn phím PIN\./);
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app[data-sidebar="rail"]').waitFor();
  const labels = await page.locator('#sidebar .nav-item').evaluateAll((items) => items.map((b) => {
    const l = b.querySelector('.nav-label');
    const r = l.getBoundingClientRect();
    return [l.textContent, r.width > 0 && r.height > 0 && getComputedStyle(l).display !== 'none'];
  }));
  assert.deepEqual(labels, [['Bán hàng', true], ['Tổng quan', true], ['Báo cáo doanh thu', true], ['Đối chiếu bộ phận', true], ['Quầy bar', true], ['Bếp / Bar', true], ['Thực đơn', true], ['Kênh app giao hàng', true], ['Khuyến mãi', true], ['Đối soát chuyển khoản', true], ['Sổ thu chi & công nợ', true], ['Lãi lỗ', true], ['Hoá đơn điện tử', true], ['Thuế (bản nháp)', true], ['Nhân viên', true], ['Nhật ký', true], ['Cài đặt', true], ['Trợ giúp', true]]);
  await page.screenshot({ path: artifact('first-screen.png') });
  assert.deepEqual(page.errors, []);
});
