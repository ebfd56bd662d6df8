// The kitchen screen in a browser: a line sent from the till appears through the live events, batch
// mode groups equal dishes with equal notes, done and undo work, and the screen comes back by itself
// after the server restarts; a tablet the owner sets up as a kitchen screen carries no session and
// is left only with her PIN.
'use strict';

const { test, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, DESKTOP, PHONE, TABLET, startServer, launch, openPage, signIn, typePin, artifact } = require('./harness');

let browser, srv, kiosk;
after(async () => {
  if (browser) await browser.close();
  if (srv) await srv.stop();
  if (kiosk) { await kiosk.browser.close(); await kiosk.srv.stop(); }
});

test('the kitchen screen follows the queue live, batches, finishes, undoes and survives a restart', async () => {
  browser = await launch();
  srv = await startServer([OWNER]);
  const page = await openPage(browser, srv.base + '/', DESKTOP);
  await page.evaluate(() => localStorage.setItem('brimvex.station', 'kitchen'));
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#kdsTitle', { hasText: 'BẾP' }).waitFor();
  await page.locator('#kds .kds-empty', { hasText: 'Chưa có món nào cần làm' }).waitFor();
  assert.equal(await page.title(), 'BẾP · BrimVEX');

  const item = await page.evaluate(async () => {
    const cat = await api('POST', '/api/admin/categories', { name: 'Món chính', station: 'kitchen' });
    return (await api('POST', '/api/admin/items', { category_id: cat.id, name: 'Phở bò', price: 50000 })).id;
  });
  // Two bills, the same dish with the same note written differently.
  const send = (note, qty) => page.evaluate(async ([itemId, n, q]) => {
    const bill = (await api('POST', '/api/orders', {})).id;
    await api('POST', '/api/orders/' + bill + '/items', { item_id: itemId, qty: q, note: n });
    await api('POST', '/api/orders/' + bill + '/send');
    return bill;
  }, [item, note, qty]);

  await send('KHÔNG ĐÁ', 1);
  await page.locator('#kdsGrid .kds-line', { hasText: 'Phở bò' }).waitFor({ timeout: 1000 });
  await send('không  đá', 2);
  await page.locator('#kdsGrid .kds-card').nth(1).waitFor({ timeout: 1000 });
  assert.equal(await page.locator('#kdsWaiting').innerText(), '2 phiếu · 3 món');

  await page.locator('#kdsBatch').click();
  await page.locator('#kdsGrid .kds-batch').waitFor();
  assert.equal(await page.locator('#kdsGrid .kds-batch').count(), 1);
  const batch = page.locator('#kdsGrid .kds-batch');
  assert.equal(await batch.locator('.kds-chip').count(), 2);
  assert.match(await batch.locator('.kds-card-sub').innerText(), /^2 phiếu · cũ nhất /);
  await page.screenshot({ path: artifact('kitchen-batch.png') });
  await batch.locator('.kds-all-done', { hasText: 'Xong cả 3' }).click();
  await page.locator('#kdsUndo', { hasText: 'Đã xong 2 món' }).waitFor();
  await page.locator('#kds .kds-empty').waitFor();
  const undone = page.waitForResponse((r) => r.url().endsWith('/api/order-items/undo-done'));
  await page.locator('#kdsUndoBtn').click();
  assert.deepEqual(await (await undone).json(), { ok: true, orders: 2 });
  await page.locator('#kdsGrid .kds-batch .kds-all-done', { hasText: 'Xong cả 3' }).waitFor();

  // Ticket mode: the first bill's only line tapped done takes its card away.
  await page.locator('#kdsBatch').click();
  await page.locator('#kdsGrid .kds-card').first().locator('button.kds-line').click();
  await page.locator('#kdsWaiting', { hasText: '1 phiếu · 2 món' }).waitFor();
  await page.locator('#kdsUndo', { hasText: 'Đã xong 1 món' }).waitFor();

  // The server goes away: the screen says so, then recovers on its own once it is back.
  await srv.halt();
  await page.locator('#kdsLost', { hasText: 'MẤT KẾT NỐI' }).waitFor({ timeout: 30000 });
  await srv.resume();
  await page.locator('#kdsLost').waitFor({ state: 'hidden', timeout: 30000 });
  await send('', 1);
  await page.locator('#kdsWaiting', { hasText: '2 phiếu · 3 món' }).waitFor({ timeout: 5000 });
  assert.deepEqual(page.errors.filter((e) => !/Failed to load resource|ERR_CONNECTION_REFUSED|net::/.test(e)), []);
});

for (const [size, device] of [['phone', PHONE], ['tablet', TABLET]]) {
  test(`a kitchen screen set up on a ${size} leaves no back office behind it and is left with the owner's PIN`, async () => {
    if (!kiosk) kiosk = { browser: await launch(), srv: await startServer([OWNER]) };
    const page = await openPage(kiosk.browser, kiosk.srv.base + '/', device);
    const ask = (path) => page.context().request.get(kiosk.srv.base + path);
    const cookie = async (name) => (await page.context().cookies()).find((c) => c.name === name && c.value);
    await signIn(page, OWNER.name, OWNER.pin);
    await page.locator('#navKds').waitFor({ state: 'attached' });
    if (!(await page.locator('#navKds').isVisible())) await page.click('#navBtn');
    await page.click('#navKds');
    const setUp = page.waitForResponse((r) => r.url().endsWith('/api/kiosk/station') && r.request().method() === 'POST');
    await page.click('.kds-choose [data-station="kitchen"]');
    assert.equal((await setUp).status(), 200);
    await page.locator('#kds .kds-empty').waitFor();
    assert.equal(await cookie('brimvex_session'), undefined);
    assert.equal((await cookie('brimvex_kiosk')).httpOnly, true);

    // A reload opens the screen again with nobody signed in and no way to pick another.
    await page.reload();
    await page.locator('#kdsTitle', { hasText: 'BẾP' }).waitFor();
    await page.locator('#kds .kds-empty').waitFor();
    assert.equal(await page.locator('#login').isVisible(), false);
    assert.equal(await page.locator('#kds .kds-switch').count(), 0);
    assert.equal((await ask('/api/stations/kitchen/queue')).status(), 200);
    for (const path of ['/api/me', '/api/reports/summary', '/api/settings', '/api/admin/staff', '/api/audit']) {
      assert.ok([401, 403].includes((await ask(path)).status()), `${path} answers the tablet`);
    }

    await page.click('#kdsExit');
    await page.locator('#modalBox .pad').waitFor();
    await page.screenshot({ path: artifact(`kitchen-exit-${size}.png`) });
    const wrong = OWNER.pin.split('').reverse().join('');
    const refused = page.waitForResponse((r) => r.url().endsWith('/api/kiosk/exit'));
    await typePin(page, wrong, '#modalBox');
    assert.equal((await refused).status(), 403);
    await page.locator('#modalBox', { hasText: 'Sai mã PIN chủ quán' }).waitFor();
    assert.equal(await page.locator('#kdsTitle').isVisible(), true);
    assert.ok(await cookie('brimvex_kiosk'));

    await typePin(page, OWNER.pin, '#modalBox');
    await page.locator('#loginStaff .staff-card', { hasText: OWNER.name }).waitFor();
    assert.equal(await page.locator('#kds').isVisible(), false);
    assert.equal(await cookie('brimvex_kiosk'), undefined);
    assert.equal((await ask('/api/kiosk/station')).status(), 404);
    await page.reload();
    await page.locator('#loginStaff .staff-card', { hasText: OWNER.name }).waitFor();
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}
