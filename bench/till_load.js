// Browser benchmark, run by hand: from the cashier's PIN to a usable till on a shop of 40 tables and
// 120 dishes (every tile drawn, the menu's dishes shown). Reports; never fails.
//   BRIMVEX_BINARY=build/brimvex BRIMVEX_SEED=build/e2e_seed_staff node bench/till_load.js
'use strict';

const { OWNER, CASHIER, DESKTOP, startServer, launch, openPage, signIn } = require('../tests/e2e/harness');

const RUNS = 5;

async function main() {
  const srv = await startServer([OWNER, CASHIER]);
  const browser = await launch();
  try {
    const owner = await openPage(browser, srv.base + '/', DESKTOP);
    await signIn(owner, OWNER.name, OWNER.pin);
    await owner.waitForFunction(() => state.me);
    await owner.evaluate(async () => {
      for (let a = 0; a < 4; a++) {
        const area = await api('POST', '/api/admin/areas', { name: 'Khu ' + (a + 1) });
        for (let i = 1; i <= 10; i++) await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn ' + (a * 10 + i), seats: 4 });
      }
      const g = await api('POST', '/api/admin/option-groups', { name: 'Đường', min_select: 0, max_select: 1, options: [{ name: 'Ít', price_delta: 0 }, { name: 'Nhiều', price_delta: 0 }] });
      for (let c = 0; c < 8; c++) {
        const cat = await api('POST', '/api/admin/categories', { name: 'Nhóm ' + (c + 1), station: c % 2 ? 'kitchen' : 'bar' });
        for (let i = 0; i < 15; i++) await api('POST', '/api/admin/items', { category_id: cat.id, name: 'Món ' + (c * 15 + i + 1), price: 20000 + i * 1000, group_ids: i % 3 ? [] : [g.id] });
      }
      for (let t = 1; t <= 12; t++) {
        const o = await api('POST', '/api/orders', { table_id: t });
        await api('POST', '/api/orders/' + o.id + '/items', { item_id: 1 + t, qty: 2 });
      }
    });
    await owner.context().close();

    const times = [];
    for (let r = 0; r < RUNS; r++) {
      const page = await openPage(browser, srv.base + '/', DESKTOP);
      await page.locator('#loginStaff .staff-card', { hasText: CASHIER.name }).click();
      await page.locator('#loginCard .pad').waitFor();
      const pad = page.locator('#loginCard .pad');
      for (const d of CASHIER.pin.slice(0, -1)) await pad.locator(`.pad-key[data-key="${d}"]`).click();
      await pad.locator(`.pad-key[data-key="${CASHIER.pin.slice(-1)}"]`).click();
      const t0 = Date.now();
      await pad.locator('.pad-key[data-key="ok"]').click();
      await page.waitForFunction(() => document.querySelectorAll('#colFloor .ttile[data-table]').length === 40 &&
        document.querySelectorAll('#tillItems .mi').length > 0 && document.querySelectorAll('#colFloor .ttile.st-busy').length >= 12);
      times.push(Date.now() - t0);
      await page.context().close();
    }
    times.sort((a, b) => a - b);
    console.log('till_load: sign-in to a usable floor (40 tables, 120 dishes, 12 open bills), ' + RUNS + ' runs: median ' +
      times[Math.floor(RUNS / 2)] + ' ms, best ' + times[0] + ' ms, worst ' + times[RUNS - 1] + ' ms');
  } finally {
    await browser.close();
    await srv.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
