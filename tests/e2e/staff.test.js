// The staff and devices page, live refresh between devices and the owner PIN re-check.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, startServer, stalePins, launch, openPage, signIn, typePin, artifact } = require('./harness');

let browser;
before(async () => { browser = await launch(); });
after(async () => { if (browser) await browser.close(); });

async function ownerOnStaffPage(srv) {
  const page = await openPage(browser, srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await page.click('#navStaff');
  await page.locator('#staffTable tbody tr').first().waitFor();
  return page;
}

async function addMember(page, name, role, pin) {
  await page.click('#staffAdd');
  await page.locator('#modalBox #staffName').fill(name);
  await page.locator('#modalBox #staffRole').selectOption(role);
  await page.locator('#modalBox #staffPin').fill(pin);
  await page.click('#modalBox #staffSave');
}

test('staff page lists staff and devices; a change on one device refreshes the page on another', async () => {
  const srv = await startServer([OWNER, CASHIER]);
  try {
    const a = await ownerOnStaffPage(srv);
    const b = await ownerOnStaffPage(srv);
    assert.equal(await a.locator('#pageTitle').innerText(), 'Nhân viên & thiết bị');
    assert.equal(await a.locator('#pageDesc').innerText(), 'Nhân viên, vai trò, mã PIN và thiết bị đang đăng nhập.');
    assert.equal(await a.locator('#app').getAttribute('data-sidebar'), 'full');
    assert.equal(await a.locator('#staffTable tbody tr').count(), 2);
    assert.match(await a.locator('.card', { hasText: 'Nhân viên' }).first().innerText(), /PIN chủ quán cần ít nhất 6 số/);
    // Both devices are signed in (b loaded after both sign-ins); each page marks its own row.
    assert.equal(await b.locator('#sessionTable tbody tr').count(), 2);
    assert.equal(await b.locator('#sessionTable tr.current').count(), 1);
    assert.match(await b.locator('#sessionTable tr.current').innerText(), /\(máy này\)/);
    await b.locator('#liveInd.on').waitFor();

    // The form opens as a side sheet; a weak PIN for a waiter saves, and the server's note about it
    // looks like a warning, not like a failure.
    await a.click('#staffAdd');
    assert.equal(await a.locator('#modal.sheet').count(), 1);
    await a.locator('#modalBox #staffPin').fill('12ab34');
    assert.equal(await a.locator('#modalBox #staffPin').inputValue(), '1234');
    await a.click('#modalBox .modal-x');
    await addMember(a, 'Tú Phục Vụ', 'waiter', '1234');
    await a.locator('#modal').waitFor({ state: 'hidden' });
    await a.locator('#toast.warn', { hasText: 'dễ đoán' }).waitFor();
    await a.locator('#staffTable', { hasText: 'Tú Phục Vụ' }).waitFor();
    // Enter in the form saves it; a plain save is a success.
    await a.click('#staffAdd');
    await a.locator('#modalBox #staffName').fill('Vy Thu Ngân');
    await a.locator('#modalBox #staffRole').selectOption('cashier');
    await a.locator('#modalBox #staffPin').fill('583914');
    await a.locator('#modalBox #staffPin').press('Enter');
    await a.locator('#toast.ok', { hasText: 'Đã lưu' }).waitFor();
    await a.locator('#staffTable', { hasText: 'Vy Thu Ngân' }).waitFor();

    // The other device hears the `staff` event and reloads its page.
    await b.locator('#staffTable', { hasText: 'Vy Thu Ngân' }).waitFor();
    assert.equal(await b.locator('#staffTable tbody tr').count(), 4);
    await b.screenshot({ path: artifact('staff.png'), fullPage: true });

    // A failure keeps the form open with the message under the fields.
    await addMember(a, 'Chủ Hai', 'owner', '1234');
    await a.locator('#modalBox .form-err').filter({ hasText: /\S/ }).waitFor();
    assert.equal(await a.locator('#modalBox #staffSave').isEnabled(), true);
    await a.click('#modalBox .modal-x');

    // The waiter's own sign-in with the weak PIN brings the same note, again as a warning.
    const w = await openPage(browser, srv.base + '/');
    await signIn(w, 'Tú Phục Vụ', '1234');
    await w.locator('#app').waitFor({ state: 'visible' });
    await w.locator('#toast.warn', { hasText: 'dễ đoán' }).waitFor();
    await w.context().close();

    // Renaming a member from the form still signs that member out elsewhere (the form sends the role).
    const c = await openPage(browser, srv.base + '/');
    await signIn(c, CASHIER.name, CASHIER.pin);
    await c.locator('#app').waitFor({ state: 'visible' });
    // Signing in again on the same device keeps one row for it in the devices list.
    await c.evaluate(() => showLogin());
    await signIn(c, CASHIER.name, CASHIER.pin);
    await c.locator('#app').waitFor({ state: 'visible' });
    await a.evaluate(() => loadStaffPage());
    await a.locator('#sessionTable tbody tr', { hasText: CASHIER.name }).first().waitFor();
    assert.equal(await a.locator('#sessionTable tbody tr', { hasText: CASHIER.name }).count(), 1);
    await a.locator('#staffTable tr', { hasText: CASHIER.name }).locator('button').click();
    assert.equal(await a.locator('#modalBox #staffPin').getAttribute('placeholder'), 'Để trống = giữ PIN cũ');
    assert.equal(await a.locator('#modalBox #staffActive').isChecked(), true);
    await a.locator('#modalBox #staffName').fill('Minh Mới');
    await a.click('#modalBox #staffSave');
    await a.locator('#staffTable', { hasText: 'Minh Mới' }).waitFor();
    await c.evaluate(() => api('GET', '/api/me').catch(() => null));
    await c.locator('#login').waitFor({ state: 'visible' });
    assert.deepEqual(c.errors, []);
    assert.deepEqual(a.errors, []);
    assert.deepEqual(b.errors, []);
  } finally {
    await srv.stop();
  }
});

test('an answer of reauth_required asks the owner PIN once, then the call goes through', async () => {
  const srv = await startServer([OWNER, CASHIER]);
  try {
    const page = await ownerOnStaffPage(srv);
    stalePins(srv);

    // Saving from the form needs the re-check: the PIN dialog opens over the form.
    await addMember(page, 'Hà Thu Ngân', 'cashier', '283746');
    const dialog = page.locator('#modalBox.reauth');
    await dialog.waitFor();
    assert.match(await dialog.innerText(), /Nhập lại PIN chủ quán/);
    // A wrong PIN keeps the dialog (and the session) with the message on the pad.
    await typePin(page, '999999', '#modalBox');
    await page.locator('#modalBox .pin-line.bad', { hasText: 'Sai mã PIN' }).waitFor();
    assert.equal(await page.locator('#app').isVisible(), true);
    await typePin(page, OWNER.pin, '#modalBox');
    await page.locator('#modal').waitFor({ state: 'hidden' });
    await page.locator('#toast', { hasText: 'Đã lưu' }).waitFor();
    await page.locator('#staffTable', { hasText: 'Hà Thu Ngân' }).waitFor();

    // Two calls that both need it share one dialog and are both retried after it.
    stalePins(srv);
    const ids = await page.evaluate(() => fetch('/api/admin/staff').then((r) => r.json()).then((d) => d.staff.filter((s) => s.role !== 'owner').map((s) => s.id)));
    assert.equal(ids.length, 2);
    const both = page.evaluate((list) => Promise.all(list.map((id, i) => api('PUT', '/api/admin/staff/' + id, { name: 'Tên Mới ' + (i + 1) }))), ids);
    await page.locator('#modalBox.reauth').waitFor();
    assert.equal(await page.locator('.reauth').count(), 1);
    await typePin(page, OWNER.pin, '#modalBox');
    const answers = await both;
    assert.deepEqual(answers.map((r) => r.ok), [true, true]);
    await page.locator('#staffTable', { hasText: 'Tên Mới 2' }).waitFor();

    // freshPIN does not ask while the PIN is fresh.
    assert.equal(await page.evaluate(() => freshPIN()), true);
    assert.equal(await page.locator('#modal').isHidden(), true);
    // Once it is stale, a guarded download asks first; closing the dialog leaves the link unopened.
    stalePins(srv);
    const asked = page.evaluate(() => freshPIN());
    await page.locator('#modalBox.reauth').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await asked, false);
    assert.deepEqual(page.errors, []);
  } finally {
    await srv.stop();
  }
});
