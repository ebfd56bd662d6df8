// Every page a member reaches from the till has a way back to where they came from, on a phone and
// on a tablet; a bar tab's card opens the tab's bill on the till.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, CASHIER, WAITER, PHONE, TABLET, sharedShop } = require('./harness');
const { ownerPage, tillPage } = require('./till_kit');

const shop = sharedShop([OWNER, CASHIER, WAITER]);
const SIZES = [['phone', PHONE], ['tablet', TABLET]];

let tab = 0;
async function seed() {
  if (tab) return;
  const owner = await ownerPage(shop);
  tab = await owner.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Trong nhà' });
    await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn 1', seats: 4 });
    return (await api('POST', '/api/tabs', { name: 'Anh Hùng', phone: '', id_note: '', preauth_note: '', table_id: 0 })).id;
  });
  await owner.context().close();
}

const onTill = (page) => page.waitForFunction(() => !state.page && !$('cols').classList.contains('hidden'));

// The back button is on screen and takes the member back.
async function goBack(page, where) {
  const back = page.locator('#pageBack');
  assert.equal(await back.isVisible(), true, where + ': a way back');
  const box = await back.boundingBox();
  const vp = page.viewportSize();
  assert.ok(box.y >= 0 && box.x >= 0 && box.x + box.width <= vp.width, where + ': the way back is on screen');
  await back.click();
}

// Opens each entry of the account menu; one that opens a page must lead back to the till.
async function everyAccountPage(page, where) {
  await page.click('#acctBtn');
  const ids = await page.locator('#acctMenu .pop-item').evaluateAll((els) => els.map((e) => e.id).filter((id) => id !== 'acctLogout'));
  await page.click('#acctBtn');
  const pages = [];
  for (const id of ids) {
    await page.click('#acctBtn');
    await page.click('#' + id);
    if (await page.evaluate(() => !!state.page)) {
      pages.push(id);
      await goBack(page, where + ' ' + id);
      await onTill(page);
    } else if (await page.locator('#modal:not(.hidden)').count()) {
      await page.click('#modalBox .modal-x');
    }
  }
  return pages;
}

for (const [size, device] of SIZES) {
  for (const role of [WAITER, CASHIER]) {
    test(`a ${role.role} on a ${size} gets back from every page, and the bar's tab card opens its bill`, async () => {
      await seed();
      const page = await tillPage(shop, role, device);
      const pages = await everyAccountPage(page, `${role.role} ${size}`);
      assert.ok(pages.includes('acctBar'), 'the bar page is reached from the account menu');

      await page.click('#acctBtn');
      await page.click('#acctBar');
      const card = page.locator(`#barTabs .bar-card[data-tab-id="${tab}"]`);
      await card.locator('.bar-tab-bill', { hasText: 'Mở hoá đơn' }).click();
      await onTill(page);
      assert.equal(await page.evaluate(() => state.cur && state.cur.id), tab);
      await page.locator('#colBill #billTitle').waitFor({ state: 'visible' });
      assert.deepEqual(page.errors, []);
      await page.context().close();
    });
  }

  test(`the owner on a ${size} goes back along the pages she opened`, async () => {
    await seed();
    const page = await tillPage(shop, OWNER, device);
    // The sidebar folds away on small screens: the menu button opens it.
    const navTo = async (id) => {
      if (!(await page.locator('#' + id).isVisible())) await page.click('#navBtn');
      await page.click('#' + id);
    };
    const navIds = await page.locator('#sidebar .nav-item').evaluateAll((els) => els.map((e) => e.id)
      .filter((id) => !['navPos', 'navKds', 'navHelp'].includes(id)));
    assert.ok(navIds.length > 5, 'the owner has her pages');
    for (const id of navIds) {
      await navTo(id);
      await page.waitForFunction(() => !!state.page);
      await goBack(page, `owner ${size} ${id}`);
      await onTill(page);
    }

    // Till → reports → bar: back returns to the reports, then to the till.
    await navTo('navReports');
    await page.locator('#pageTitle', { hasText: 'Báo cáo' }).waitFor();
    await navTo('navBar');
    await page.locator('#pageTitle', { hasText: 'Quầy bar' }).waitFor();
    assert.match(await page.locator('#pageBack').innerText(), /Báo cáo/);
    await goBack(page, 'owner bar');
    await page.locator('#pageTitle', { hasText: 'Báo cáo' }).waitFor();
    assert.match(await page.locator('#pageBack').innerText(), /Bán hàng/);
    await goBack(page, 'owner reports');
    await onTill(page);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });
}
