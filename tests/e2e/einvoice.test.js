// E-invoices in the browser against a fake MISA meInvoice on 127.0.0.1: the owner's settings dialog
// with its connection test, the buyer check in the pay dialog, the paid dialog's live status, the
// bill dialog's retry and cancel, and the owner's page.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { OWNER, CASHIER, DESKTOP, artifact, sharedShop } = require('./harness');
const { ownerPage, tillPage, tile, billOf, toast } = require('./till_kit');

const shop = sharedShop([OWNER, CASHIER]);

// The fake numbers what it is sent; refuseNext makes the next publishing call a refusal.
const misa = { issued: {}, next: 1, refuseNext: false, server: null, url: '' };
before(async () => {
  misa.server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (c) => { body += c; });
    req.on('end', () => {
      const send = (o) => { res.writeHead(200, { 'Content-Type': 'application/json' }); res.end(JSON.stringify(o)); };
      const path = req.url.split('?')[0];
      if (path === '/m/invoice/token') return send({ Success: true, Data: 'tok' });
      if (path === '/m/invoice/publishing') {
        if (misa.refuseNext) {
          misa.refuseNext = false;
          return send({ Success: false, ErrorCode: 'InvalidSeries', DescriptionErrorCode: 'Ký hiệu không đúng' });
        }
        const ref = JSON.parse(body).InvoiceData[0].RefID;
        const no = String(misa.next++).padStart(7, '0');
        misa.issued[ref] = no;
        return send({ Success: true, PublishInvoiceResult: [{ RefID: ref, TransactionID: 'TX' + no, InvNo: no, InvSeries: '1C26MAA' }] });
      }
      if (path === '/m/invoice/status') {
        const ref = JSON.parse(body)[0];
        return send({ Success: true, Data: misa.issued[ref] ? [{ RefID: ref, InvNo: misa.issued[ref], TransactionID: 'TX' + misa.issued[ref], SendTaxStatus: 1 }] : [] });
      }
      res.writeHead(404);
      res.end();
    });
  });
  await new Promise((r) => misa.server.listen(0, '127.0.0.1', r));
  misa.url = 'http://127.0.0.1:' + misa.server.address().port + '/m';
});
after(() => misa.server && misa.server.close());

let seeded = null;
async function seed() {
  if (seeded) return seeded;
  const owner = await ownerPage(shop);
  seeded = await owner.evaluate(async () => {
    const area = await api('POST', '/api/admin/areas', { name: 'Tầng 1' });
    const tables = [];
    for (let i = 1; i <= 3; i++) tables.push((await api('POST', '/api/admin/tables', { area_id: area.id, name: 'Bàn ' + i, seats: 2 })).id);
    const cat = await api('POST', '/api/admin/categories', { name: 'Đồ uống', station: 'none' });
    const tea = (await api('POST', '/api/admin/items', { category_id: cat.id, name: 'Trà đào', price: 30000 })).id;
    const bills = [];
    for (const t of tables) {
      const b = await api('POST', '/api/orders', { table_id: t });
      await api('POST', '/api/orders/' + b.id + '/items', { item_id: tea, qty: 2 });
      bills.push(b.id);
    }
    return { bills };
  });
  await owner.context().close();
  return seeded;
}

test('the owner sets MISA up, tests the connection and finds the password kept but never shown', async () => {
  await seed();
  const page = await ownerPage(shop);
  await page.click('#navEinvoice');
  await page.locator('#einvBadge').waitFor();
  assert.equal(await page.innerText('#einvBadge'), 'Tắt');
  await page.click('#einvSettings');
  const dlg = page.locator('[data-dialog="einvoice-settings"]');
  await dlg.waitFor();
  await page.selectOption('#einvSet_mode', 'auto');
  await page.selectOption('#einvSet_provider', 'misa');
  assert.equal(await page.isVisible('#einvSet_client_id'), true, 'MISA asks for its client id');
  await page.fill('#einvSet_username', 'shop');
  await page.fill('#einvSet_password', 'mk-bí-mật');
  await page.fill('#einvSet_client_id', 'CID');
  await page.fill('#einvSet_client_secret', 'CS-bí-mật');
  await page.fill('#einvSet_tax_code', '0312345678');
  await page.fill('#einvSet_series', '1C26MAA');
  await page.click('details summary');
  await page.fill('#einvSet_base_url', misa.url);
  await page.click('#einvTest');
  await page.locator('#einvSetMsg.ok-text', { hasText: 'Kết nối MISA meInvoice thành công' }).waitFor();
  await page.screenshot({ path: artifact('einvoice-settings.png') });
  await page.click('#einvSave');
  await toast(page, 'Đã lưu cài đặt hoá đơn điện tử');
  await page.locator('#einvBadge.ok', { hasText: 'Tự động sau khi thanh toán · MISA meInvoice' }).waitFor();

  await page.click('#einvSettings');
  await dlg.waitFor();
  assert.equal(await page.inputValue('#einvSet_password'), '');
  assert.equal(await page.getAttribute('#einvSet_password', 'placeholder'), 'Đã lưu — để trống nếu không đổi');
  const view = await page.evaluate(() => api('GET', '/api/einvoice'));
  assert.equal(view.config.password, '••• (đã đặt)');
  assert.equal(JSON.stringify(view).includes('mk-bí-mật'), false);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the cashier pays with the guest asking for an invoice; a wrong e-mail stops on the device, then the number shows', async () => {
  const { bills } = await seed();
  const page = await tillPage(shop, CASHIER, DESKTOP);
  await page.waitForFunction(() => einv.loaded && einv.mode === 'auto');
  const sent = [];
  page.on('request', (r) => { if (r.method() === 'POST' && r.url().endsWith('/pay')) sent.push(JSON.parse(r.postData())); });
  await tile(page, 'Bàn 1').click();
  await page.locator('#billTitle', { hasText: 'Bàn 1' }).waitFor();
  await page.click('#tillPay');
  await page.locator('[data-dialog="pay"] #einvPay').waitFor();
  assert.equal(await page.isVisible('#einvBuyer_tax_code'), false, 'the form opens with the box');
  await page.check('#einvAsk');
  await page.fill('#einvBuyer_name', 'Chị Hoa');
  await page.fill('#einvBuyer_email', 'hoa@quan');
  await page.click('#payGo');
  await page.locator('#payErr', { hasText: 'Email không hợp lệ' }).waitFor();
  assert.equal(sent.length, 0);
  await page.fill('#einvBuyer_email', 'hoa@quan.vn');
  await page.screenshot({ path: artifact('einvoice-pay.png') });
  await page.click('#payGo');
  await page.locator('#einvPaid', { hasText: 'Đã phát hành' }).waitFor();
  assert.deepEqual(sent[0].einvoice, { tax_code: '', name: 'Chị Hoa', address: '', email: 'hoa@quan.vn' });
  assert.match(await page.innerText('#einvPaid'), /^HĐĐT: Đã phát hành Số 1C26MAA 0000001 · Mã tra cứu TX0000001$/);
  await page.screenshot({ path: artifact('einvoice-paid.png') });
  await page.click('#einvOpen');
  await page.locator('[data-dialog="einvoice"]').waitFor();
  assert.match(await page.innerText('[data-dialog="einvoice"]'), /Số hoá đơn\s+1C26MAA 0000001/);
  assert.equal(await page.locator('#einvCancel').count(), 0, 'only the owner cancels');
  assert.equal((await billOf(page, bills[0])).status, 'paid');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('the owner retries a refused invoice from the list and marks an issued one cancelled', async () => {
  const { bills } = await seed();
  misa.refuseNext = true;
  const page = await ownerPage(shop);
  await page.evaluate(async (id) => {
    const b = await api('GET', '/api/orders/' + id);
    await api('POST', '/api/orders/' + id + '/pay', { payments: [{ method: 'cash', amount: b.due }] });
  }, bills[1]);
  await page.click('#navEinvoice');
  const failed = page.locator('#einvTable tr.einv-failed');
  await failed.waitFor();
  assert.match(await failed.innerText(), /Ký hiệu không đúng \(InvalidSeries\)/);
  await page.screenshot({ path: artifact('einvoice-page.png'), fullPage: true });
  await failed.click();
  await page.locator('[data-dialog="einvoice"] #einvRetry').waitFor();
  await page.click('#einvRetry');
  await toast(page, 'Đã thử lại');
  await page.locator('[data-dialog="einvoice"] .einv-chip[data-status="issued"]').waitFor();

  page.once('dialog', (d) => {
    assert.match(d.message(), /^Nhà cung cấp không cho huỷ qua API/);
    d.accept('khách đổi ý');
  });
  await page.click('#einvCancel');
  await toast(page, 'Đã huỷ hoá đơn điện tử');
  await page.locator('[data-dialog="einvoice"] .einv-chip[data-status="cancel_manual"]').waitFor();
  await page.click('[data-dialog="einvoice"] button:has-text("Đóng")');
  await page.locator('#einvTable .einv-chip[data-status="cancel_manual"]').waitFor();
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
