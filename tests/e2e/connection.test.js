// The link to the shop server: while the server is away every screen says so, and open pages (also
// one reloaded during the outage, which the offline cache serves) carry on by themselves once it is
// back.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, startServer, launch, openPage, signIn, artifact } = require('./harness');

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

// What the top bar says about the server and the live updates.
const shown = (page) => page.evaluate(() => ({
  dot: $('connDot').classList.contains('bad') ? 'bad' : 'ok',
  dotTitle: $('connDot').title,
  live: $('liveText').textContent,
  bar: !$('connBar').classList.contains('hidden'),
}));

// Refused connections while the server is down are the outage itself, not faults of the page.
const faults = (page) => page.errors.filter((e) => !/ERR_CONNECTION_REFUSED|ERR_FAILED|ERR_NETWORK_CHANGED/.test(e));

test('a server stopped and started again: the state shown is right throughout and pages come back without a reload', async () => {
  const srv = await startServer([OWNER]);
  try {
    const open = await openPage(browser, srv.base + '/', { serviceWorkers: 'allow' });
    await signIn(open, OWNER.name, OWNER.pin);
    await open.locator('#app').waitFor({ state: 'visible' });
    await open.click('#navStaff');
    await open.locator('#staffTable tbody tr').first().waitFor();
    await open.locator('#liveInd.on').waitFor();
    assert.deepEqual(await shown(open), { dot: 'ok', dotTitle: 'Đã kết nối máy chủ', live: 'Trực tiếp', bar: false });
    // The offline copy of the page is in place once the worker controls the page.
    await open.waitForFunction(() => navigator.serviceWorker && navigator.serviceWorker.controller);
    await open.evaluate(() => navigator.serviceWorker.ready);

    // A second tab of the same phone, to be reloaded while the server is away.
    const reloaded = await open.context().newPage();
    reloaded.errors = [];
    reloaded.on('console', (m) => { if (m.type() === 'error') reloaded.errors.push(m.text()); });
    reloaded.on('pageerror', (e) => reloaded.errors.push(String(e)));
    await reloaded.goto(srv.base + '/');
    await reloaded.locator('#app').waitFor({ state: 'visible' });

    await srv.halt();
    // The dot, its title, the live indicator and the banner all tell the same story.
    await open.waitForFunction(() => $('connDot').classList.contains('bad') && !$('connBar').classList.contains('hidden'));
    assert.deepEqual(await shown(open), { dot: 'bad', dotTitle: 'Mất kết nối tới máy chủ', live: 'Đang kết nối…', bar: true });
    await open.screenshot({ path: artifact('offline-open.png') });

    // Reloaded during the outage: the cached page, every style sheet included, says it is waiting.
    await reloaded.reload();
    await reloaded.locator('#connBar').waitFor({ state: 'visible' });
    await reloaded.locator('#loginStaff', { hasText: 'Mất kết nối tới máy chủ' }).waitFor();
    const sheets = await reloaded.evaluate(() => Array.from(document.styleSheets).map((s) => [new URL(s.href).pathname, s.cssRules.length > 0]));
    assert.ok(sheets.some(([p]) => p === '/pages2.css'), JSON.stringify(sheets));
    assert.deepEqual(sheets.filter(([, loaded]) => !loaded), []);
    await reloaded.screenshot({ path: artifact('offline-reloaded.png') });

    await srv.resume();
    // The reloaded tab finds its session still valid and opens the app by itself.
    await reloaded.locator('#app').waitFor({ state: 'visible' });
    await reloaded.locator('#topName', { hasText: OWNER.name }).waitFor();
    await reloaded.locator('#connBar').waitFor({ state: 'hidden' });
    // The open tab is live again and its page follows changes made elsewhere.
    await open.locator('#liveInd.on').waitFor();
    assert.deepEqual(await shown(open), { dot: 'ok', dotTitle: 'Đã kết nối máy chủ', live: 'Trực tiếp', bar: false });
    await reloaded.evaluate(() => api('POST', '/api/admin/staff', { name: 'Lan Sau Mất Điện', role: 'waiter', pin: '583914' }));
    await open.locator('#staffTable', { hasText: 'Lan Sau Mất Điện' }).waitFor();
    assert.deepEqual(faults(open), []);
    assert.deepEqual(faults(reloaded), []);
  } finally {
    await srv.stop();
  }
});

test('the sign-in screen waits for a server that is away and lists the staff once it answers', async () => {
  const srv = await startServer([OWNER]);
  try {
    const page = await openPage(browser, srv.base + '/');
    await page.locator('#loginStaff .staff-card').waitFor();
    await srv.halt();
    // A screen that reloads its list meanwhile (a sign-out) finds nobody to answer.
    await page.evaluate(() => showLogin());
    await page.locator('#connBar').waitFor({ state: 'visible' });
    await page.locator('#loginStaff', { hasText: 'Đang thử lại' }).waitFor();
    await srv.resume();
    await page.locator('#loginStaff .staff-card', { hasText: OWNER.name }).waitFor();
    await page.locator('#connBar').waitFor({ state: 'hidden' });
    // The refusals themselves are the browser's only complaints.
    assert.deepEqual(faults(page).filter((e) => !/status of 503/.test(e)), []);
  } finally {
    await srv.stop();
  }
});

test('a server that cannot save says why in the banner until it can again', async () => {
  const srv = await startServer([OWNER]);
  const file = require('node:path').join(srv.dataDir, 'brimvex.db');
  try {
    const page = await openPage(browser, srv.base + '/');
    await signIn(page, OWNER.name, OWNER.pin);
    await page.locator('#app').waitFor({ state: 'visible' });
    require('node:fs').chmodSync(file, 0o444);
    const refused = await page.evaluate(() => api('POST', '/api/admin/staff', { name: 'Lan Chỉ Đọc', role: 'waiter', pin: '583914' })
      .then(() => 0, (e) => e.status));
    assert.equal(refused, 503);
    await page.locator('#connBar', { hasText: 'chế độ chỉ đọc' }).waitFor();
    assert.equal((await shown(page)).dot, 'ok', 'the server answers: only saving fails');
    require('node:fs').chmodSync(file, 0o600);
    await page.locator('#connBar').waitFor({ state: 'hidden' });
    // The refusals themselves are the browser's only complaints.
    assert.deepEqual(faults(page).filter((e) => !/status of 503/.test(e)), []);
  } finally {
    await srv.stop();
  }
});
