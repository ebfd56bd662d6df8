// The owner's department reconciliation page: a day and a shift, a flag chip filtering the rows, the
// drill-down with a bill's receipt picture, and the jump to the audit page of that day.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { OWNER, PHONE, openPage, signIn, artifact, sharedShop } = require('./harness');
const { layoutFaults } = require('./layout');

const shop = sharedShop([OWNER]);

// A paid bill: two coffees sent, one of them cancelled afterwards, and a tea never sent.
async function seed(page, category) {
  return page.evaluate(async ([pin, category]) => {
    const c = await api('POST', '/api/admin/categories', { name: category, station: 'bar' });
    const coffee = await api('POST', '/api/admin/items', { category_id: c.id, name: 'Cà phê sữa', price: 25000 });
    const tea = await api('POST', '/api/admin/items', { category_id: c.id, name: 'Trà đào', price: 30000 });
    const bill = (await api('POST', '/api/orders', { table_id: 0 })).id;
    await api('POST', '/api/orders/' + bill + '/items', { item_id: coffee.id, qty: 1 });
    const b = await api('POST', '/api/orders/' + bill + '/items', { item_id: coffee.id, qty: 1, note: 'ít đá' });
    await api('POST', '/api/orders/' + bill + '/send');
    const line = b.items.filter((l) => l.item_id === coffee.id).pop().id;
    await api('POST', '/api/order-items/' + line + '/cancel', { reason: 'khách đổi ý', owner_pin: pin });
    const after = await api('POST', '/api/orders/' + bill + '/items', { item_id: tea.id, qty: 1 });
    await api('POST', '/api/orders/' + bill + '/pay', { payments: [{ method: 'cash', amount: after.due, received: after.due }] });
    return bill;
  }, [OWNER.pin, category]);
}

test('the owner reconciles a day and a shift, filters by flag and drills into a bill and the audit log', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await seed(page, 'Đồ uống');

  await page.click('#navDept');
  await page.locator('#deptTable').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Đối chiếu bộ phận');
  assert.match(await page.locator('#deptOrdered').innerText(), /Món đã gọi\s+3\s+Ngày \d{2}\/\d{2}\/\d{4}/);
  assert.match(await page.locator('#deptCancelAfter').innerText(), /Huỷ sau khi gửi\s+1\s+trước khi gửi: 0/);
  assert.match(await page.locator('#deptMismatch').innerText(), /Món lệch\s+1\s+Gọi = huỷ \+ thu \+ còn mở: khớp/);
  assert.equal(await page.locator('#deptTable tbody tr.dept-row').count(), 2);
  assert.equal(await page.locator('#deptTable tbody tr.dept-total').count(), 1);
  assert.match(await page.locator('#deptTable tbody tr.dept-row').nth(1).innerText(), /Trà đào[\s\S]*1 thu không gửi/);
  await page.screenshot({ path: artifact('dept-day.png'), fullPage: true });

  // A flag chip keeps only the rows with that flag and hides the total row.
  assert.ok(await page.locator('#deptFlag-made_not_sent').isDisabled());
  await page.click('#deptFlag-sent_not_billed');
  assert.equal(await page.locator('#deptTable tbody tr.dept-row').count(), 1);
  assert.equal(await page.locator('#deptTable tbody tr.dept-total').count(), 0);
  assert.match(await page.locator('#deptTable tbody tr.dept-row').innerText(), /Cà phê sữa[\s\S]*Gửi mà không thu/);

  // The drill-down of the flagged row: its line, the receipt picture of the bill, the audit rows.
  await page.click('#deptTable tbody tr.dept-row');
  await page.locator('#deptLines .dept-line').first().waitFor();
  assert.match(await page.locator('.modal-title').innerText(), /^Cà phê sữa · Gửi mà không thu$/);
  assert.equal(await page.locator('#deptLines .dept-line').count(), 1);
  assert.match(await page.locator('#deptLines .dept-line').innerText(), /1 × Cà phê sữa[\s\S]*Đã huỷ[\s\S]*Mang về · đã thu[\s\S]*“khách đổi ý”[\s\S]*Gửi bếp\/bar nhưng không thu/);
  assert.ok(await page.locator('#deptAudit tr').count() > 0);
  await page.locator('#deptLines .dept-bill').click();
  const img = page.locator('#deptReceipt');
  await img.waitFor();
  await page.waitForFunction(() => { const i = document.getElementById('deptReceipt'); return i && i.complete && i.naturalWidth > 0; });
  await page.screenshot({ path: artifact('dept-receipt.png') });
  await page.click('#deptBack');
  await page.locator('#deptLines').waitFor();

  // The audit page of the chosen day, without filters.
  const day = await page.locator('#deptDay').inputValue();
  await page.click('#deptToAudit');
  await page.locator('#auditTable').waitFor();
  assert.equal(await page.locator('#pageTitle').innerText(), 'Nhật ký chống gian lận');
  assert.match(await page.locator('#pageBody .audit-lead').innerText(), new RegExp('^Từ ' + day + ' đến ' + day + ' · '));
  assert.equal(await page.locator('#auditAction').inputValue(), '');

  // Shift mode: the open shift that the payment opened, read up to now.
  await page.click('#navDept');
  await page.locator('#deptTable').waitFor();
  await page.click('#deptModeShift');
  await page.locator('#deptShift').waitFor();
  assert.match(await page.locator('#deptShift option').first().innerText(), /^Ca #\d+ · \d{2}:\d{2} \d{2}\/\d{2}\/\d{4} \(đang mở\)$/);
  await page.locator('#deptOrdered', { hasText: 'đang mở' }).waitFor();
  assert.match(await page.locator('#deptOrdered').innerText(), /Món đã gọi\s+3\s+Ca #\d+ · .* – đang mở/);
  assert.match(await page.locator('#deptExport').getAttribute('href'), /^\/api\/reports\/dept\/export\.xlsx\?shift=\d+$/);
  await page.screenshot({ path: artifact('dept-shift.png'), fullPage: true });
  assert.deepEqual(page.errors, []);
});

test('the page and its drill-down fit a phone', async () => {
  const page = await openPage(shop.browser, shop.srv.base + '/', PHONE);
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#app').waitFor({ state: 'visible' });
  await seed(page, 'Đồ uống đêm');
  await page.evaluate(() => openDeptPage());
  await page.locator('#deptTable tbody tr.dept-row').first().waitFor();
  const faults = await layoutFaults(page, 'dept page');
  await page.locator('#deptTable tbody tr.dept-row').first().tap();
  await page.locator('#deptLines .dept-line').first().waitFor();
  faults.push(...(await layoutFaults(page, 'dept drill-down')));
  await page.screenshot({ path: artifact('phone-dept-drill.png') });
  // The top bar belongs to the shell, whose own phone test holds it.
  const top = await page.evaluate(() => Array.from(document.querySelectorAll('#posTop *')).map((e) => e.id).filter(Boolean));
  assert.deepEqual(faults.filter((f) => !top.some((id) => f.includes('#' + id + '.') || f.includes('#' + id + ' '))), []);
  assert.deepEqual(page.errors, []);
});
