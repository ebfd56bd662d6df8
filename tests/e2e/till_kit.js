// What the till's browser tests share: the owner's page that seeds a shop through the API, a till
// signed in for a role, and finders for the floor, the menu and the toast.
'use strict';

const { OWNER, DESKTOP, openPage, signIn } = require('./harness');

// The owner at the desktop, signed in, for seeding through the page's own api().
async function ownerPage(shop) {
  const owner = await openPage(shop.browser, shop.srv.base + '/', DESKTOP);
  await signIn(owner, OWNER.name, OWNER.pin);
  await owner.waitForFunction(() => state.me);
  return owner;
}

// A till signed in as the member (a role of the harness), with its floor drawn. A new shift asks
// the cashier for its opening cash once per device; these tests leave that for later.
async function tillPage(shop, role, size) {
  const page = await openPage(shop.browser, shop.srv.base + '/', size);
  await signIn(page, role.name, role.pin);
  await page.locator('#colFloor .ttile[data-table]').first().waitFor();
  // The install hint of a touch screen pushes the floor down when it shows; these tests close it.
  const hint = page.locator('#installHint:not(.hidden) button[aria-label="Đóng"]');
  if (await hint.count()) await hint.click();
  if (role.role !== 'waiter') {
    await page.waitForFunction(() => typeof loadShift !== 'function' || !!($('shiftChip') && $('shiftChip').textContent));
    const ask = page.locator('[data-dialog="opening-cash"]');
    if (await ask.count()) {
      await ask.locator('button', { hasText: 'Để sau' }).click();
      await ask.waitFor({ state: 'detached' });
    }
  }
  return page;
}

const tile = (page, name) => page.locator('#colFloor .ttile', { has: page.locator('.tt-name', { hasText: new RegExp('^' + name + '$') }) });
const item = (page, name) => page.locator('#tillItems .mi', { hasText: name });
const billOf = (page, id) => page.evaluate((i) => api('GET', '/api/orders/' + i), id);
const toast = (page, text) => page.locator('#toast', { hasText: text }).waitFor();

module.exports = { ownerPage, tillPage, tile, item, billOf, toast };
