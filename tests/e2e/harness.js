// Shared pieces of the browser tests: a real server on a free loopback port with a fresh data
// folder, headless Chromium, and helpers that drive the staff page like a person would.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const BINARY = path.resolve(ROOT, process.env.BRIMVEX_BINARY || 'build-asan/brimvex');
const SEED = path.resolve(ROOT, process.env.BRIMVEX_SEED || path.join(path.dirname(BINARY), 'e2e_seed_staff'));
const ARTIFACTS = path.resolve(ROOT, process.env.BRIMVEX_E2E_ARTIFACTS || path.join(path.dirname(BINARY), 'e2e-artifacts'));

let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (e) {
  throw new Error('playwright-core is missing: run scripts/setup (it installs tests/e2e/node_modules)');
}

function findChromium() {
  if (process.env.BRIMVEX_CHROMIUM) return process.env.BRIMVEX_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter).concat(['/usr/bin'])) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = path.join(dir, name);
      try { fs.accessSync(p, fs.constants.X_OK); return p; } catch (e) { /* next */ }
    }
  }
  throw new Error('chromium is missing: run scripts/setup');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// The staff members every test shop starts with.
const OWNER = { role: 'owner', pin: '405812', name: 'Chị Lan Chủ' };
const CASHIER = { role: 'cashier', pin: '538412', name: 'Minh Thu Ngân' };
const WAITER = { role: 'waiter', pin: '971346', name: 'Bảo Phục Vụ' };

// Runs the server on the port with the data folder and any more flags; resolves once it answers, or
// to null when it exited first (the port was taken).
async function runServer(dataDir, port, log, flags) {
  const proc = spawn(BINARY, ['-data', dataDir, '-port', String(port), '-bind', '127.0.0.1', '-update-url', 'off'].concat(flags), {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: Object.assign({}, process.env, { ASAN_OPTIONS: 'detect_leaks=0' }),
  });
  proc.stdout.on('data', (d) => log.push(String(d)));
  proc.stderr.on('data', (d) => log.push(String(d)));
  proc.exited = false;
  proc.on('exit', () => { proc.exited = true; });
  while (!proc.exited) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/api/health`)).ok) return proc;
    } catch (e) { /* not listening yet */ }
    await new Promise((res) => setTimeout(res, 100));
  }
  return null;
}

async function killServer(proc) {
  if (!proc || proc.exited) return;
  const done = new Promise((res) => proc.once('exit', res));
  proc.kill('SIGTERM');
  const t = setTimeout(() => proc.kill('SIGKILL'), 10000);
  await done;
  clearTimeout(t);
}

// Starts the server; staff (a list like [OWNER, CASHIER]) are added to a fresh database first,
// which then counts as set up unless options.setupOpen asks for an unfinished first-run wizard;
// options.flags are more command-line flags for the server.
// halt() stops it keeping its data and port; resume() starts it again on both. freeze() stops the
// process where it stands (a hung shop PC: connections stay open, nothing answers); thaw() lets it go on.
async function startServer(staff, options) {
  if (!fs.existsSync(BINARY)) throw new Error('server binary not found at ' + BINARY + ' (set BRIMVEX_BINARY)');
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'brimvex-e2e-'));
  const ids = {};
  if (staff && staff.length) {
    const flags = options && options.setupOpen ? ['--setup-open'] : [];
    const out = execFileSync(SEED, flags.concat([dataDir], staff.map((s) => `${s.role}:${s.pin}:${s.name}`)), { encoding: 'utf8' });
    out.trim().split('\n').forEach((id, i) => { ids[staff[i].name] = Number(id); });
  }
  const log = [];
  for (let attempt = 0; attempt < 3; attempt++) {
    const port = await freePort();
    const serverFlags = (options && options.flags) || [];
    let proc = await runServer(dataDir, port, log, serverFlags);
    if (!proc) continue;
    return {
      base: `http://127.0.0.1:${port}`, port, dataDir, ids, log,
      async halt() { await killServer(proc); },
      freeze() { proc.kill('SIGSTOP'); },
      thaw() { proc.kill('SIGCONT'); },
      async resume() {
        for (let i = 0; i < 20 && !(proc && !proc.exited); i++) {
          proc = await runServer(dataDir, port, log, serverFlags);
          if (!proc) await new Promise((res) => setTimeout(res, 250));
        }
        if (!proc) throw new Error('server did not come back on port ' + port + ':\n' + log.join(''));
      },
      async stop() {
        if (proc && !proc.exited) proc.kill('SIGCONT');
        await killServer(proc);
        fs.rmSync(dataDir, { recursive: true, force: true });
      },
    };
  }
  fs.rmSync(dataDir, { recursive: true, force: true });
  throw new Error('server exited during start:\n' + log.join(''));
}

// Ages the PIN of every session so the next guarded call asks for the re-check.
function stalePins(srv) {
  execFileSync(SEED, ['--stale-pins', srv.dataDir]);
}

async function launch() {
  return chromium.launch({ executablePath: findChromium(), headless: true });
}

// The screens a shop uses: a phone held upright (touch), the till's desktop and a touch tablet.
const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const DESKTOP = { viewport: { width: 1366, height: 768 } };
const TABLET = { viewport: { width: 1024, height: 768 }, hasTouch: true };

// A page in its own context (own cookies) that records console errors and failed page scripts.
// options: context options such as PHONE or DESKTOP, and serviceWorkers 'allow' for the offline cache.
// An owner's sign-in opens the till as before unless options.dashboard asks for the home page.
async function openPage(browser, url, options) {
  const { dashboard, ...contextOptions } = options || {};
  const context = await browser.newContext(Object.assign({ viewport: { width: 1280, height: 800 }, locale: 'vi-VN', serviceWorkers: 'block' }, contextOptions));
  if (!dashboard) await context.addInitScript(() => sessionStorage.setItem('brimvex.posFirst', '1'));
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => {
    if (m.type() !== 'error') return;
    // Refusals of API calls (no session yet, wrong PIN, PIN re-check) are answers, not faults; a
    // missing page file (404) or a broken script is.
    const url = (m.location() && m.location().url) || '';
    if (/^Failed to load resource: the server responded with a status of (400|401|403|429)\b/.test(m.text()) && url.includes('/api/')) return;
    // No shift open is answered 404 "no_shift"; a device that is no kitchen or bar screen 404 "not_kiosk".
    if (/status of 404\b/.test(m.text()) && (url.endsWith('/api/shifts/current') || url.endsWith('/api/kiosk/station'))) return;
    page.errors.push(m.text() + (url ? ' (' + url + ')' : ''));
  });
  page.on('pageerror', (e) => page.errors.push(String(e && e.stack ? e.stack : e)));
  await page.goto(url);
  return page;
}

// Taps the PIN on the pad inside scope (the sign-in card or the open dialog).
async function typePin(page, pin, scope) {
  const pad = page.locator(scope || '#loginCard').locator('.pad');
  for (const d of pin) await pad.locator(`.pad-key[data-key="${d}"]`).click();
  await pad.locator('.pad-key[data-key="ok"]').click();
}

// Picks the member on the sign-in screen and types the PIN on the pad.
async function signIn(page, name, pin) {
  await page.locator('#loginStaff .staff-card', { hasText: name }).click();
  await page.locator('#loginCard .pad').waitFor();
  await typePin(page, pin);
}

// One browser and one server for all the tests of a file, started before the first and stopped after
// the last; the tests read them from the returned object.
function sharedShop(staff) {
  const { before, after } = require('node:test');
  const shop = {};
  before(async () => {
    shop.browser = await launch();
    shop.srv = await startServer(staff);
  });
  after(async () => {
    if (shop.browser) await shop.browser.close();
    if (shop.srv) await shop.srv.stop();
  });
  return shop;
}

function artifact(name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  return path.join(ARTIFACTS, name);
}

module.exports = { OWNER, CASHIER, WAITER, PHONE, DESKTOP, TABLET, startServer, stalePins, launch, openPage, signIn, typePin, artifact, sharedShop };
