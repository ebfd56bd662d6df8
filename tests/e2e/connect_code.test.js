// The wizard's last step shows the code staff phones scan: a real picture from the server that
// names an address the server knows.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { OWNER, startServer, launch, openPage, signIn } = require('./harness');

let browser, srv;
before(async () => {
  browser = await launch();
  // The name stands in when the machine has no shop-network address (as on a test machine).
  srv = await startServer([OWNER], { setupOpen: true, flags: ['-allow-host', 'quan-ca-phe.local'] });
});
after(async () => {
  if (browser) await browser.close();
  if (srv) await srv.stop();
});

function decodeQR(png) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimvex-qr-'));
  try {
    fs.writeFileSync(path.join(dir, 'qr.png'), png);
    return execFileSync('zbarimg', ['-q', '--raw', path.join(dir, 'qr.png')], { encoding: 'utf8' }).trim();
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

test('the phone step shows the connect code, which scans to an address of this machine', async () => {
  const page = await openPage(browser, srv.base + '/');
  await signIn(page, OWNER.name, OWNER.pin);
  await page.locator('#setup .wiz-card[data-step="3"]').waitFor();
  await page.evaluate(() => api('PUT', '/api/setup/step', { step: 9 }));
  await page.reload();
  await page.locator('#setup .wiz-card[data-step="9"]').waitFor();
  assert.equal(await page.locator('#setupTitle').innerText(), 'Kết nối điện thoại nhân viên');

  // The picture the page shows is the server's code, whole.
  await page.waitForFunction(() => {
    const img = document.querySelector('#setup .wiz-qr-img');
    return img && img.complete && img.naturalWidth > 0;
  });
  assert.equal(await page.locator('#setup .wiz-qr-img').evaluate((img) => img.naturalWidth), 384);
  const png = Buffer.from(await page.evaluate(async () => {
    const r = await fetch('/api/connect-qr.png');
    return Array.from(new Uint8Array(await r.arrayBuffer()));
  }));
  const lan = (await (await fetch(srv.base + '/api/health')).json()).lan_urls;
  assert.equal(decodeQR(png), lan[0] || `http://quan-ca-phe.local:${srv.port}`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
