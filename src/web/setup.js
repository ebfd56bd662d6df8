// The first-run wizard in the page's setup panel: shop, owner, floor, menu, bank, printers, staff,
// backup and phones. Progress lives on the server, so a reload or another device resumes at the
// same step. Loaded first of the staff page's scripts: the shell's helpers are looked up when called.

import { state } from './state.js';
import { digitsOnly } from './pages.js';
import { importWizard, postForm } from './menu_admin.js';
import { $, ROLE_LABEL, api, avatarCls, enterSubmits, fail, h, icon, initials, live, replaceKids, show, toast } from './app.js';
import { stopPolling } from './till.js';
import { row } from './till_shift.js';

const SETUP_STEPS = ['Quán', 'Chủ quán', 'Bàn', 'Thực đơn', 'Ngân hàng', 'Máy in', 'Nhân viên', 'Sao lưu', 'Điện thoại'];
const PRINTER_ROLES = [['receipt', 'Hoá đơn (quầy)'], ['bar', 'Bar (đồ uống)'], ['kitchen', 'Bếp (đồ ăn)'], ['label', 'Tem dán ly (trà sữa)'], ['', 'Không dùng']];

const setupW = { step: 1, data: null, timer: null, scan: null, printers: null, finished: null, floor: null };

export async function openSetup(resume) {
  let data;
  try {
    data = await api('GET', '/api/setup');
  } catch (e) {
    if (!resume) fail(e);
    return false;
  }
  if (typeof stopPolling === 'function') stopPolling();
  ['login', 'app', 'kds', 'boot'].forEach(function (id) { show(id, false); });
  show('setup', true);
  setupW.data = data || {};
  let step = Math.min(9, Math.max(1, Number(setupW.data.step) || 1));
  if (!setupW.data.has_owner) step = Math.min(step, 2);
  else step = Math.max(step, 3);
  setupW.step = step;
  setupDraw();
  return true;
}

async function setupReload() {
  try {
    setupW.data = (await api('GET', '/api/setup')) || setupW.data;
  } catch (e) { /* keep what is known */ }
}

export function setupGo(n) {
  clearTimeout(setupW.timer);
  setupW.timer = null;
  if (setupW.data && setupW.data.has_owner) api('PUT', '/api/setup/step', { step: n }).catch(function () {});
  setupW.step = n;
  setupDraw();
  window.scrollTo(0, 0);
}

// Runs a button's action: disabled while it runs, the server's message in the card's error line.
function setupRun(btn, errLine, fn) {
  return async function () {
    btn.disabled = true;
    errLine.textContent = '';
    errLine.classList.add('hidden');
    try {
      await fn();
    } catch (e) {
      errLine.textContent = (e && e.message) || 'Lỗi';
      errLine.classList.remove('hidden');
      btn.disabled = false;
      return;
    }
    if (document.contains(btn)) btn.disabled = false;
  };
}

export function setupErr(text) {
  const e = new Error(text);
  return e;
}

function setupField(label, control, hint) {
  return h('label', { class: 'field' }, h('span', { class: 'field-label', text: label }), control, hint ? h('span', { class: 'field-hint', text: hint }) : null);
}

function setupDraw() {
  const root = $('setup');
  if (setupW.finished) { replaceKids(root, setupFrame(setupFinished())); return; }
  const n = setupW.step;
  const err = h('div', { class: 'alert bad hidden', role: 'alert', id: 'setupErr' });
  const view = [null, setupShop, setupOwner, setupFloor, setupMenu, setupBank, setupPrinters, setupStaff, setupBackup, setupPhones][n](err);
  const back = n > 1 && !(n === 3 && setupW.data.has_owner)
    ? h('button', { id: 'setupBack', class: 'btn ghost', type: 'button', text: '‹ Quay lại', onclick: function () { setupGo(n - 1); } }) : null;
  const card = h('section', { class: 'wiz-card card', 'data-step': String(n) },
    h('div', { class: 'wiz-count muted', text: 'Bước ' + n + ' / ' + 9 }),
    h('h1', { class: 'wiz-title', id: 'setupTitle', text: view.title }),
    view.lead ? h('p', { class: 'wiz-lead muted', text: view.lead }) : null,
    h('div', { class: 'wiz-content' }, view.body),
    err,
    h('div', { class: 'wiz-actions' }, back, h('span', { class: 'wiz-gap' }), view.actions));
  // A correction clears the complaint about the field; Enter in a field runs the step's main
  // button (or the button of its row, such as "+ Thêm").
  card.addEventListener('input', function () { err.classList.add('hidden'); });
  card.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter' || typeof enterSubmits !== 'function' || !enterSubmits(e)) return;
    const row = e.target.closest('[data-enter]');
    const btn = row ? row.querySelector('#' + row.dataset.enter) : card.querySelector('.wiz-actions .btn.primary');
    if (!btn || btn.disabled) return;
    e.preventDefault();
    btn.click();
  });
  replaceKids(root, setupFrame(card));
}

// Folder examples as the machine running the server writes them.
function setupIsWindows() { return !setupW.data || setupW.data.os !== 'linux'; }

function setupFrame(card) {
  const n = setupW.finished ? 10 : setupW.step;
  return h('div', { class: 'wiz' },
    h('header', { class: 'wiz-top' },
      h('span', { class: 'wiz-logo' }, icon('cup')),
      h('div', {}, h('div', { class: 'wiz-brand', text: 'BrimVEX' }), h('div', { class: 'wiz-sub', text: 'Cài đặt ban đầu · khoảng 10 phút' }))),
    h('ol', { class: 'wiz-dots' }, SETUP_STEPS.map(function (t, i) {
      const k = i + 1;
      return h('li', { class: 'wiz-dot' + (k < n ? ' done' : k === n ? ' on' : ''), title: t, 'aria-current': k === n ? 'step' : null },
        h('span', { class: 'wiz-dot-mark' }, k < n ? icon('check') : String(k)), h('span', { class: 'wiz-dot-label', text: t }));
    })),
    card);
}

// ---------- 1. Shop ----------

function setupShop(err) {
  const shop = setupW.data.shop || {};
  const name = h('input', { id: 'setupShopName', class: 'input', type: 'text', maxlength: '80', placeholder: 'VD: Cà phê Hoa Sữa', value: shop.name && shop.name !== 'Quán của tôi' ? shop.name : '' });
  const addr = h('input', { id: 'setupShopAddr', class: 'input', type: 'text', maxlength: '160', placeholder: 'VD: 12 Lê Lợi, Quận 1, TP.HCM', value: shop.address || '' });
  const phone = h('input', { id: 'setupShopPhone', class: 'input', type: 'tel', inputmode: 'tel', maxlength: '20', placeholder: 'VD: 0901 234 567', value: shop.phone || '' });
  const hasLogo = !!shop.has_logo;
  const logoImg = h('img', { class: 'wiz-logo-img' + (hasLogo ? '' : ' hidden'), alt: 'Logo', src: hasLogo ? '/api/setup/logo?t=' + Date.now() : null });
  const logoFile = h('input', { id: 'setupLogo', type: 'file', accept: 'image/png,image/jpeg', class: 'file-input' });
  const logoBtnText = h('span', { text: hasLogo ? 'Đổi logo' : 'Thêm logo (không bắt buộc)' });
  logoFile.addEventListener('change', async function () {
    if (!logoFile.files.length) return;
    const form = new FormData();
    form.append('image', logoFile.files[0]);
    try {
      await postForm('/api/setup/logo', form);
    } catch (e) {
      err.textContent = e.message;
      err.classList.remove('hidden');
      return;
    }
    shop.has_logo = true;
    logoImg.src = '/api/setup/logo?t=' + Date.now();
    logoImg.classList.remove('hidden');
    logoBtnText.textContent = 'Đổi logo';
  });
  const next = h('button', { id: 'setupNext', class: 'btn primary', type: 'button', text: 'Tiếp ›' });
  next.addEventListener('click', setupRun(next, err, async function () {
    const n = name.value.trim();
    if (!n) throw setupErr('Nhập tên quán');
    await api('PUT', '/api/setup/shop', { name: n, address: addr.value, phone: phone.value });
    setupW.data.shop = Object.assign(shop, { name: n, address: addr.value.trim(), phone: phone.value.trim() });
    document.title = n + ' · BrimVEX';
    setupGo(2);
  }));
  return {
    title: 'Chào mừng! Quán của bạn tên gì?',
    lead: 'Tên, địa chỉ và số điện thoại in trên hoá đơn. Sửa lại được trong Cài đặt.',
    body: [setupField('Tên quán *', name), setupField('Địa chỉ', addr), setupField('Số điện thoại', phone),
      h('div', { class: 'wiz-logo-row' }, logoImg, h('label', { class: 'btn' }, logoBtnText, logoFile))],
    actions: next,
  };
}

// ---------- 2. Owner ----------

function setupOwner(err) {
  const min = setupW.data.owner_pin_min || 6;
  const name = h('input', { id: 'setupOwnerName', class: 'input', type: 'text', maxlength: '40', value: 'Chủ quán' });
  const pin = digitsOnly(h('input', { id: 'setupPin', class: 'input', type: 'password', inputmode: 'numeric', pattern: '[0-9]*', maxlength: '8', autocomplete: 'new-password' }));
  const pin2 = digitsOnly(h('input', { id: 'setupPin2', class: 'input', type: 'password', inputmode: 'numeric', pattern: '[0-9]*', maxlength: '8', autocomplete: 'new-password' }));
  const next = h('button', { id: 'setupNext', class: 'btn primary', type: 'button', text: 'Tạo chủ quán ›' });
  next.addEventListener('click', setupRun(next, err, async function () {
    if (pin.value.length < min) throw setupErr('PIN chủ quán cần ít nhất ' + min + ' chữ số');
    if (pin.value !== pin2.value) throw setupErr('Hai lần nhập PIN không giống nhau');
    const me = await api('POST', '/api/setup/owner', { name: name.value, pin: pin.value, pin2: pin2.value });
    state.me = me;
    await setupReload();
    setupW.data.has_owner = true;
    setupGo(3);
  }));
  return {
    title: 'Tạo tài khoản chủ quán',
    lead: 'PIN chủ quán dùng để đăng nhập và duyệt huỷ món, giảm giá, xem báo cáo. Đừng dùng 123456 hay ngày sinh.',
    body: [setupField('Tên hiển thị', name), setupField('PIN chủ quán *', pin, 'Ít nhất ' + min + ' chữ số'), setupField('Nhập lại PIN *', pin2),
      h('p', { class: 'muted', text: 'Ghi PIN ra giấy cất kỹ. Quên PIN thì cần hỗ trợ đặt lại.' })],
    actions: next,
  };
}

// ---------- 3. Floor ----------

function setupFloorRows(mode) {
  if (mode === 'hourly') return [{ name: 'Phòng / bàn tính giờ', tables: 6, prefix: 'Phòng', timed: true }, { name: 'Quầy', tables: 2, prefix: 'Bàn', timed: false }];
  return [{ name: 'Trong nhà', tables: 10, prefix: 'Bàn', timed: false }, { name: 'Sân', tables: 5, prefix: 'Sân', timed: false }];
}

function setupFloor(err) {
  if (!setupW.floor) {
    const mode0 = setupW.data.service_mode === 'counter' ? 'counter' : 'table';
    setupW.floor = { mode: mode0, rows: setupFloorRows(mode0) };
  }
  const f = setupW.floor;
  const choices = [
    ['table', 'Phục vụ tại bàn', 'Khách ngồi bàn, phục vụ ghi món bằng điện thoại, thanh toán khi về.'],
    ['counter', 'Bán tại quầy', 'Khách gọi và trả tiền ở quầy, nhận số thứ tự (trà sữa, cà phê mang đi).'],
    ['hourly', 'Phòng / bàn tính giờ', 'Karaoke, bida, sân pickleball, phòng game: tính tiền theo giờ, gọi thêm đồ uống trên cùng hoá đơn.'],
  ];
  const summary = h('p', { class: 'wiz-summary', id: 'setupFloorSummary' });
  function drawSummary() {
    const live = f.rows.filter(function (r) { return r.name.trim() && r.tables > 0; });
    const total = live.reduce(function (s, r) { return s + r.tables; }, 0);
    const parts = live.map(function (r) { return r.prefix + ' 1…' + r.tables + (r.timed ? ' (tính giờ)' : ''); });
    summary.textContent = 'Sẽ tạo ' + total + ' bàn' + (parts.length ? ': ' + parts.join(', ') : '') + '. Đổi bàn sau trong Quản lý → Thực đơn → Bàn & khu vực; giá giờ trong Quản lý → Tính giờ.';
  }
  const rowsBox = h('div', { class: 'wiz-rows', id: 'setupAreas' });
  function drawRows() {
    replaceKids(rowsBox, f.rows.map(function (r, i) {
      const nm = h('input', { class: 'input', type: 'text', maxlength: '30', value: r.name, 'aria-label': 'Tên khu vực' });
      const cnt = h('input', { class: 'input narrow', type: 'number', min: '0', max: '100', value: String(r.tables), 'aria-label': 'Số bàn' });
      const pre = h('input', { class: 'input narrow', type: 'text', maxlength: '12', value: r.prefix, 'aria-label': 'Tên bàn' });
      const timed = h('input', { type: 'checkbox', checked: !!r.timed });
      nm.addEventListener('input', function () { r.name = nm.value; drawSummary(); });
      cnt.addEventListener('input', function () {
        let v = parseInt(cnt.value, 10);
        v = isNaN(v) ? 0 : Math.max(0, Math.min(100, v));
        if (cnt.value !== '' && String(v) !== cnt.value) cnt.value = String(v);
        r.tables = v;
        drawSummary();
      });
      pre.addEventListener('input', function () { r.prefix = pre.value; drawSummary(); });
      timed.addEventListener('change', function () { r.timed = timed.checked; drawSummary(); });
      // Each field names itself on a phone, where the column headings are hidden.
      function cell(cls, label, input) {
        return h('label', { class: 'wiz-cell ' + cls }, h('span', { class: 'wiz-cell-label', text: label }), input);
      }
      return h('div', { class: 'wiz-row wiz-area' }, cell('c-name', 'Khu vực', nm), cell('c-count', 'Số bàn', cnt), cell('c-prefix', 'Tên bàn', pre),
        h('label', { class: 'check c-timed' }, timed, ' Tính giờ'),
        h('button', { class: 'icon-btn sm c-del', type: 'button', title: 'Xoá khu vực', 'aria-label': 'Xoá khu vực ' + r.name, text: '✕', onclick: function () { f.rows.splice(i, 1); drawRows(); drawSummary(); } }));
    }));
  }
  const quick = h('div', { class: 'wiz-quick' },
    h('h3', { text: 'Tạo bàn nhanh' }),
    h('div', { class: 'wiz-row wiz-area head muted', 'aria-hidden': 'true' }, h('span', { class: 'c-name', text: 'Khu vực' }), h('span', { class: 'c-count', text: 'Số bàn' }), h('span', { class: 'c-prefix', text: 'Tên bàn' }), h('span', { class: 'wiz-row-tail' })),
    rowsBox,
    h('button', { class: 'btn sm', type: 'button', text: '+ Thêm khu vực', onclick: function () {
      f.rows.push({ name: 'Khu ' + (f.rows.length + 1), tables: 4, prefix: 'Bàn', timed: false });
      drawRows();
      drawSummary();
    } }),
    summary);
  const counterNote = h('p', { class: 'muted', text: 'Bán tại quầy không cần sơ đồ bàn. Vẫn có thể thêm bàn sau nếu quán có chỗ ngồi.' });
  const cards = h('div', { class: 'wiz-choices' });
  function drawChoice() {
    replaceKids(cards, choices.map(function (c) {
      return h('button', { class: 'wiz-choice' + (f.mode === c[0] ? ' on' : ''), type: 'button', 'data-mode': c[0], 'aria-pressed': f.mode === c[0] ? 'true' : 'false', onclick: function () {
        if (f.mode === c[0]) return;
        f.mode = c[0];
        // Each way of serving starts from its own default areas.
        if (c[0] !== 'counter') f.rows = setupFloorRows(c[0]);
        drawChoice();
        drawRows();
        drawSummary();
      } }, h('strong', { text: c[1] }), h('span', { text: c[2] }));
    }));
    show(quick, f.mode !== 'counter');
    show(counterNote, f.mode === 'counter');
  }
  drawRows();
  drawSummary();
  drawChoice();
  const next = h('button', { id: 'setupNext', class: 'btn primary', type: 'button', text: 'Tiếp ›' });
  next.addEventListener('click', setupRun(next, err, async function () {
    const areas = f.mode === 'counter' ? [] : f.rows.filter(function (r) { return r.name.trim() && r.tables > 0; })
      .map(function (r) { return { name: r.name.trim(), tables: r.tables, prefix: r.prefix.trim(), timed: !!r.timed }; });
    if (f.mode !== 'counter' && !areas.length) throw setupErr('Thêm ít nhất một khu vực có bàn');
    await api('PUT', '/api/setup/floor', { service_mode: f.mode === 'counter' ? 'counter' : 'table', areas: areas });
    setupW.data.service_mode = f.mode === 'counter' ? 'counter' : 'table';
    setupGo(4);
  }));
  return { title: 'Quán phục vụ thế nào?', body: [cards, quick, counterNote], actions: next };
}

// ---------- 4. Menu ----------

function setupMenu(err) {
  const d = setupW.data;
  const count = Number(d.menu_items) || 0;
  async function pick(id, btn) {
    await setupRun(btn, err, async function () {
      const r = await api('POST', '/api/setup/menu', { template: id });
      toast(id === 'empty' ? 'Đã để thực đơn trống' : 'Đã tạo ' + ((r && r.items) || 0) + ' món mẫu — sửa giá sau trong Quản lý → Thực đơn');
      state.menuStale = true;
      await setupReload();
      setupGo(5);
    })();
  }
  const cards = (d.templates || []).map(function (t) {
    const b = h('button', { class: 'wiz-choice tpl', type: 'button', 'data-template': t.id },
      h('strong', { text: t.name }), h('span', { text: t.desc || '' }),
      (t.sample || []).length ? h('span', { class: 'muted', text: t.sample.join(' · ') + ' …' }) : null,
      h('span', { class: 'tag', text: (t.item_count || 0) + ' món mẫu' + (t.timed ? ' · bảng giá tính giờ' : '') }));
    b.addEventListener('click', function () { pick(t.id, b); });
    return b;
  });
  const excel = h('button', { class: 'wiz-choice', type: 'button', 'data-template': 'excel' }, h('strong', { text: 'Nhập từ Excel' }), h('span', { text: 'Tải file mẫu, điền món và giá, rồi tải lên.' }));
  excel.addEventListener('click', function () {
    importWizard({ onClose: async function () { await setupReload(); setupDraw(); } });
  });
  cards.push(excel);
  if (typeof menuPhotoModal === 'function') {
    const ai = h('button', { class: 'wiz-choice', type: 'button', 'data-template': 'ai' }, h('strong', { text: 'Từ ảnh thực đơn (AI)' }), h('span', { text: 'Chụp thực đơn giấy, máy đọc ra món và giá.' }));
    ai.addEventListener('click', function () { menuPhotoModal(); });
    cards.push(ai);
  }
  const empty = h('button', { class: 'wiz-choice', type: 'button', 'data-template': 'empty' }, h('strong', { text: 'Để trống' }), h('span', { text: 'Tự thêm món sau trong Quản lý → Thực đơn.' }));
  empty.addEventListener('click', function () { pick('empty', empty); });
  cards.push(empty);
  const skip = h('button', { id: 'setupSkip', class: 'btn', type: 'button', text: count ? 'Giữ thực đơn hiện có ›' : 'Bỏ qua ›', onclick: function () { setupGo(5); } });
  return {
    title: 'Chọn thực đơn mẫu để bắt đầu',
    lead: 'Thực đơn mẫu có món, giá và tuỳ chọn (size, đường, đá, topping) phổ biến. Sửa tên, giá sau 1 phút.',
    body: [h('div', { class: 'wiz-choices tpls' }, cards), h('p', { class: 'muted', id: 'setupMenuCount', text: 'Thực đơn hiện có ' + count + ' món.' })],
    actions: skip,
  };
}

// ---------- 5. Bank ----------

async function setupSettingsPatch(patch) {
  const r = await api('GET', '/api/settings');
  const s = Object.assign({}, (r && r.settings) || {}, patch);
  await api('PUT', '/api/settings', s);
}

function setupBank(err) {
  const d = setupW.data;
  const bank = d.bank || {};
  const sel = h('select', { id: 'setupBankBin', class: 'input' }, h('option', { value: '', text: '— Chọn ngân hàng —' }),
    (d.banks || []).map(function (b) { return h('option', { value: b.bin, text: b.code + ' · ' + b.name, selected: b.bin === bank.bin }); }));
  const acc = h('input', { id: 'setupBankAcc', class: 'input', type: 'text', inputmode: 'numeric', maxlength: '20', value: bank.account || '' });
  const holder = h('input', { id: 'setupBankName', class: 'input', type: 'text', maxlength: '50', value: bank.name || '', placeholder: 'VD: NGUYEN VAN A' });
  holder.addEventListener('input', function () {
    const at = holder.selectionStart;
    holder.value = holder.value.toUpperCase();
    holder.setSelectionRange(at, at);
  });
  const qr = h('div', { class: 'wiz-qr' });
  const test = h('button', { class: 'btn', type: 'button', text: 'Tạo mã QR thử 10.000đ', onclick: function () {
    if (!sel.value || !acc.value.trim()) { err.textContent = 'Chọn ngân hàng và nhập số tài khoản'; err.classList.remove('hidden'); return; }
    err.classList.add('hidden');
    const img = h('img', { class: 'wiz-qr-img', alt: 'Mã QR thử', src: '/api/vietqr/test.png?bin=' + encodeURIComponent(sel.value) + '&account=' + encodeURIComponent(acc.value.trim()) + '&name=' + encodeURIComponent(holder.value.trim()) });
    const note = h('p', { class: 'muted', text: 'Mở app ngân hàng, quét mã: phải hiện đúng tên tài khoản và 10.000đ (không cần chuyển).' });
    img.addEventListener('error', function () { replaceKids(qr, h('p', { class: 'alert bad', text: 'Không tạo được mã QR — kiểm tra số tài khoản' })); });
    replaceKids(qr, img, note);
  } });
  const next = h('button', { id: 'setupNext', class: 'btn primary', type: 'button', text: 'Lưu & tiếp ›' });
  next.addEventListener('click', setupRun(next, err, async function () {
    if (sel.value || acc.value.trim()) {
      await setupSettingsPatch({ bank_bin: sel.value, bank_account: acc.value.trim(), account_name: holder.value.trim() });
    }
    setupGo(6);
  }));
  const skip = h('button', { id: 'setupSkip', class: 'btn', type: 'button', text: 'Bỏ qua', onclick: function () { setupGo(6); } });
  return {
    title: 'Nhận chuyển khoản bằng VietQR',
    body: [setupField('Ngân hàng', sel), setupField('Số tài khoản', acc), setupField('Tên chủ tài khoản', holder), test, qr],
    actions: [skip, next],
  };
}

// ---------- 6. Printers ----------

function setupAddPrinter(p) {
  const list = setupW.printers;
  if (list.some(function (x) { return x.type === p.type && x.address === p.address; })) return false;
  const used = list.map(function (x) { return x.role; });
  const role = ['receipt', 'bar', 'kitchen'].find(function (r) { return used.indexOf(r) < 0; }) || '';
  const names = { receipt: 'Quầy', bar: 'Bar', kitchen: 'Bếp' };
  list.push({ name: names[role] || 'Máy in ' + (list.length + 1), type: p.type, address: p.address, role: role, width: 80 });
  return true;
}

export function setupPrinters(err) {
  if (!setupW.printers) setupW.printers = ((setupW.data.printers || []).map(function (p) { return Object.assign({}, p); }));
  const list = h('div', { class: 'wiz-printers', id: 'setupPrinters' });
  const scanLine = h('p', { class: 'muted' });
  function drawList() {
    if (!setupW.printers.length) {
      replaceKids(list, h('p', { class: 'muted', text: 'Chưa có máy in. Bấm “Tìm máy in trong mạng” (máy in LAN cần bật và cắm dây mạng/Wi-Fi), hoặc nhập địa chỉ IP.' }));
      return;
    }
    replaceKids(list, setupW.printers.map(function (p) {
      const nm = h('input', { class: 'input', type: 'text', maxlength: '30', value: p.name, 'aria-label': 'Tên máy in' });
      nm.addEventListener('input', function () { p.name = nm.value; });
      const role = h('select', { class: 'input', 'aria-label': 'Dùng cho' }, PRINTER_ROLES.map(function (r) { return h('option', { value: r[0], text: r[1], selected: r[0] === (p.role || '') }); }));
      role.addEventListener('change', function () {
        p.role = role.value;
        if (p.role === 'label') { p.label = p.label || '40x30'; p.lang = p.lang || 'tspl'; } else { delete p.label; delete p.lang; }
        drawList();
      });
      let extra;
      if (p.role === 'label') {
        const size = h('select', { class: 'input', 'aria-label': 'Cỡ tem' }, ['40x30', '50x30', '50x40'].map(function (s) { return h('option', { value: s, text: s + ' mm', selected: s === p.label }); }));
        const lang = h('select', { class: 'input', 'aria-label': 'Lệnh máy in' }, [['tspl', 'TSPL'], ['escpos', 'ESC/POS']].map(function (s) { return h('option', { value: s[0], text: s[1], selected: s[0] === p.lang }); }));
        size.addEventListener('change', function () { p.label = size.value; });
        lang.addEventListener('change', function () { p.lang = lang.value; });
        extra = [size, lang];
      } else {
        const width = h('select', { class: 'input', 'aria-label': 'Khổ giấy' }, [80, 58].map(function (w) { return h('option', { value: String(w), text: w + ' mm', selected: Number(p.width) === w }); }));
        width.addEventListener('change', function () { p.width = Number(width.value); });
        extra = [width];
      }
      const testBtn = h('button', { class: 'btn sm', type: 'button', text: 'In thử' });
      testBtn.addEventListener('click', setupRun(testBtn, err, async function () {
        await api('POST', '/api/printers/test', p);
        toast('Đã gửi trang in thử tới ' + p.address);
      }));
      return h('div', { class: 'wiz-printer' },
        h('div', { class: 'muted small', text: (p.type === 'windows' ? (setupIsWindows() ? 'Máy in Windows' : 'Máy in cài trên máy') : 'Máy in mạng LAN') + ' · ' + p.address }),
        h('div', { class: 'wiz-row' }, nm, role, extra, testBtn));
    }));
  }
  const scan = h('button', { id: 'setupScan', class: 'btn', type: 'button', text: setupW.scan ? 'Tìm lại' : 'Tìm máy in trong mạng' });
  scan.addEventListener('click', setupRun(scan, err, async function () {
    scan.textContent = 'Đang tìm… (vài giây)';
    let r;
    try {
      r = await api('POST', '/api/printers/scan');
    } finally {
      scan.textContent = 'Tìm lại';
    }
    setupW.scan = r || {};
    const found = (setupW.scan.found || []), win = (setupW.scan.windows || []);
    found.forEach(function (a) { setupAddPrinter({ type: 'network', address: String(a).replace(/:9100$/, '') }); });
    win.forEach(function (n) { setupAddPrinter({ type: 'windows', address: String(n.name).slice(0, 30) }); });
    scanLine.textContent = 'Đã quét ' + (setupW.scan.subnets || []).join(', ') + ': ' + found.length + ' máy in mạng, ' + win.length + (setupIsWindows() ? ' máy in Windows.' : ' máy in cài trên máy.');
    drawList();
  }));
  const ip = h('input', { id: 'setupPrinterIP', class: 'input', type: 'text', placeholder: 'VD: 192.168.1.100', 'aria-label': 'Địa chỉ IP máy in' });
  const add = h('button', { id: 'setupPrinterAdd', class: 'btn', type: 'button', text: 'Thêm', onclick: function () {
    const a = ip.value.trim();
    if (!a) return;
    setupAddPrinter({ type: 'network', address: a });
    ip.value = '';
    drawList();
  } });
  drawList();
  const next = h('button', { id: 'setupNext', class: 'btn primary', type: 'button', text: 'Lưu & tiếp ›' });
  next.addEventListener('click', setupRun(next, err, async function () {
    const keep = setupW.printers.filter(function (p) { return p.role; });
    await setupSettingsPatch({ printers: keep });
    setupGo(7);
  }));
  const skip = h('button', { id: 'setupSkip', class: 'btn', type: 'button', text: 'Bỏ qua', onclick: function () { setupGo(7); } });
  return {
    title: 'Kết nối máy in',
    body: [scan, scanLine, h('div', { class: 'wiz-row wiz-add', 'data-enter': 'setupPrinterAdd' }, ip, add), list],
    actions: [skip, next],
  };
}

// ---------- 7. Staff ----------

function setupStaff(err) {
  const staff = (setupW.data.staff || []).filter(function (s) { return s.active !== false; });
  const name = h('input', { id: 'setupStaffName', class: 'input', type: 'text', maxlength: '40', placeholder: 'Tên nhân viên', 'aria-label': 'Tên nhân viên' });
  const role = h('select', { id: 'setupStaffRole', class: 'input', 'aria-label': 'Vai trò' }, h('option', { value: 'cashier', text: 'Thu ngân' }), h('option', { value: 'waiter', text: 'Phục vụ' }));
  const pin = digitsOnly(h('input', { id: 'setupStaffPin', class: 'input', type: 'password', inputmode: 'numeric', pattern: '[0-9]*', maxlength: '8', placeholder: 'PIN 4–8 số', autocomplete: 'new-password', 'aria-label': 'PIN' }));
  const add = h('button', { id: 'setupStaffAdd', class: 'btn', type: 'button', text: '+ Thêm' });
  add.addEventListener('click', setupRun(add, err, async function () {
    const n = name.value.trim();
    if (!n) throw setupErr('Nhập tên nhân viên');
    const r = await api('POST', '/api/admin/staff', { name: n, role: role.value, pin: pin.value });
    if (r && r.warning) toast(r.warning, 'warn'); else toast('Đã thêm ' + n);
    await setupReload();
    setupDraw();
  }));
  const next = h('button', { id: 'setupNext', class: 'btn primary', type: 'button', text: 'Tiếp ›', onclick: function () { setupGo(8); } });
  return {
    title: 'Thêm nhân viên',
    body: [
      h('ul', { class: 'wiz-staff', id: 'setupStaffList' }, staff.map(function (s) {
        return h('li', {}, h('span', { class: 'avatar sm ' + avatarCls(s.id), text: initials(s.name) }), h('span', { text: s.name }), h('span', { class: 'muted', text: ROLE_LABEL[s.role] || s.role }));
      })),
      h('div', { class: 'wiz-row wiz-add wiz-staff-add', 'data-enter': 'setupStaffAdd' }, name, role, pin, add),
      h('p', { class: 'muted', text: 'Thêm, đổi PIN, nghỉ việc: Quản lý → Nhân viên.' }),
    ],
    actions: next,
  };
}

// ---------- 8. Backup ----------

function setupBackup(err) {
  const b = setupW.data.backup || {};
  const chosen = !!b.choice;
  const example = setupIsWindows() ? 'VD: E:\\SaoLuu hoặc G:\\My Drive\\BrimVEX' : 'VD: /media/usb/SaoLuu hoặc /home/quan/GoogleDrive/BrimVEX';
  const dir = h('input', { id: 'setupBackupDir', class: 'input', type: 'text', maxlength: '260', placeholder: example, value: b.extra_dir || '', autocomplete: 'off', spellcheck: 'false' });
  const enc = h('input', { id: 'setupBackupEnc', type: 'checkbox', checked: chosen ? !!b.encrypt : true });
  const note = chosen ? h('p', { class: 'alert', text: b.choice === 'skip' ? 'Lần trước: bỏ qua sao lưu ra ngoài máy.' : 'Lần trước: sao lưu thêm vào ' + (b.extra_dir || '') + (b.encrypt ? ' (mã hoá).' : '.') }) : null;
  const pass = h('div', { id: 'setupPass' });
  function after(r) {
    setupW.data.backup = { choice: r.choice, extra_dir: r.extra_dir, encrypt: r.encrypt };
    if (r.passphrase) {
      replaceKids(pass, h('div', { class: 'alert warn' },
        h('p', { text: 'Mật khẩu giải mã bản sao lưu — ghi ra giấy, cất cùng USB. Mất mật khẩu thì không khôi phục được:' }),
        h('code', { class: 'wiz-pass', id: 'setupPassphrase', text: r.passphrase })));
      replaceKids(actions, h('button', { id: 'setupNext', class: 'btn primary', type: 'button', text: 'Đã ghi lại, tiếp ›', onclick: function () { setupGo(9); } }));
    } else {
      setupGo(9);
    }
  }
  const save = h('button', { id: 'setupNext', class: 'btn primary', type: 'button', text: 'Lưu & tiếp ›' });
  save.addEventListener('click', setupRun(save, err, async function () {
    if (!dir.value.trim()) throw setupErr('Nhập thư mục USB / Google Drive, hoặc bấm “Bỏ qua”');
    after((await api('POST', '/api/setup/backup', { extra_dir: dir.value.trim(), encrypt: enc.checked })) || {});
  }));
  let skip;
  if (chosen) {
    skip = h('button', { id: 'setupSkip', class: 'btn', type: 'button', text: 'Giữ lựa chọn ›', onclick: function () { setupGo(9); } });
  } else {
    skip = h('button', { id: 'setupSkip', class: 'btn', type: 'button', text: 'Bỏ qua (không khuyến nghị)' });
    skip.addEventListener('click', setupRun(skip, err, async function () {
      after((await api('POST', '/api/setup/backup', { skip: true })) || {});
    }));
  }
  const actions = h('span', { class: 'wiz-actions-in' }, skip, save);
  return {
    title: 'Sao lưu ra ngoài máy tính',
    body: [setupField('Thư mục sao lưu', dir, 'Đường dẫn đầy đủ. Sao lưu chạy hằng đêm và mỗi lần chốt ca.'),
      h('label', { class: 'check' }, enc, ' Mã hoá bản sao lưu (khuyên dùng khi để trên Google Drive / USB)'), note, pass],
    actions: actions,
  };
}

// ---------- 9. Phones ----------

function setupPhones(err) {
  const urls = setupW.data.lan_urls || [];
  const seen = h('div', { id: 'setupDevices', class: 'wiz-devices' });
  async function poll() {
    if (setupW.step !== 9 || setupW.finished || $('setup').classList.contains('hidden')) return;
    let r = null;
    try { r = await api('GET', '/api/setup/devices'); } catch (e) { /* try again next round */ }
    if (setupW.step !== 9 || setupW.finished) return;
    const list = (r && r.devices) || [];
    if (list.length) {
      replaceKids(seen, h('p', { class: 'ok-text', text: '✓ Điện thoại đã kết nối được tới máy này' }),
        list.slice(0, 5).map(function (d) { return h('div', { class: 'muted small', text: (d.device || '') + ' · ' + (d.ip || '') }); }));
    }
    clearTimeout(setupW.timer);
    setupW.timer = setTimeout(poll, 3000);
  }
  setTimeout(poll, 0);
  const finish = h('button', { id: 'setupFinish', class: 'btn primary', type: 'button', text: 'Hoàn tất ✓' });
  finish.addEventListener('click', async function () {
    finish.disabled = true;
    err.classList.add('hidden');
    let r;
    try {
      r = await api('POST', '/api/setup/finish');
    } catch (e) {
      finish.disabled = false;
      if (e.code === 'backup_choice') { setupGo(8); toast(e.message, true); return; }
      err.textContent = e.message;
      err.classList.remove('hidden');
      return;
    }
    clearTimeout(setupW.timer);
    setupW.finished = r || {};
    setupDraw();
  });
  return {
    title: 'Kết nối điện thoại nhân viên',
    body: [
      h('div', { class: 'wiz-connect' },
        h('img', { class: 'wiz-qr-img', alt: 'Mã QR kết nối', src: '/api/connect-qr.png' }),
        h('div', { class: 'mono', text: urls[0] || location.origin })),
      h('ol', { class: 'steps' },
        h('li', { text: 'Điện thoại bắt cùng Wi-Fi với máy tính này.' }),
        h('li', { text: 'Mở camera quét mã, hoặc gõ địa chỉ trên vào trình duyệt.' }),
        h('li', { text: 'Thêm trang vào màn hình chính để mở nhanh như một ứng dụng.' })),
      h('p', { class: 'alert warn', text: 'Wi-Fi khách thường chặn các máy nói chuyện với nhau — dùng Wi-Fi nội bộ của quán. Nếu điện thoại không vào được, cho phép BrimVEX qua tường lửa ' + (setupIsWindows() ? 'Windows.' : 'của máy này.') }),
      seen,
    ],
    actions: finish,
  };
}

function setupFinished() {
  const r = setupW.finished || {};
  const b = (setupW.data && setupW.data.backup) || {};
  const extra = b.choice === 'dir' && b.extra_dir ? ', thêm một bản vào ' + b.extra_dir + '.' : '. Nên chọn thêm nơi sao lưu trong “Quản lý → Sao lưu”.';
  const card = typeof ownerReportCard === 'function' ? ownerReportCard() : null;
  return h('section', { class: 'wiz-card card wiz-finished', id: 'setupDone' },
    icon('check', 'big'),
    h('h1', { class: 'wiz-title', text: 'Xong! Quán đã sẵn sàng bán hàng' }),
    h('p', { text: 'Sao lưu tự động bật sẵn: hằng đêm lúc ' + (r.backup_time || '23:30') + ' và mỗi lần chốt ca' + extra }),
    h('p', { class: 'muted', text: 'Có trục trặc (máy in, mạng, điện thoại): mở “Quản lý → Kiểm tra hệ thống”.' }),
    card,
    h('div', { class: 'wiz-actions' }, h('span', { class: 'wiz-gap' }),
      h('button', { id: 'setupStart', class: 'btn primary', type: 'button', text: 'Bắt đầu bán hàng ›', onclick: function () { location.reload(); } })));
}
