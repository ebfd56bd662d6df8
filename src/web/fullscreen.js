// Full screen, kiosk mode in the cashier window program, the install hint, the manifest choice and
// the service worker. One closure: the only new global is the window program's exit hook.

import { state } from './state.js';
import { register } from './registry.js';
import { $, acctAdd, api, askOwnerPIN, closeModal, h, icon, isOwner, modalShell, openModal, replaceKids, toast } from './app.js';
import { kds, kdsChooser } from './kds.js';

const FS_KEY = 'brimvex.fullscreen';
const HINT_KEY = 'brimvex.installHint';
const nativeWin = typeof window.brimWindowInfo === 'function';
const installed = ['fullscreen', 'standalone', 'minimal-ui'].some(function (m) {
  return window.matchMedia('(display-mode: ' + m + ')').matches;
});
let installPrompt = null;
const kdsStart = new URLSearchParams(location.search).get('app') === 'kds';
let kdsAsked = false;

export function get(key) { try { return localStorage.getItem(key); } catch (e) { return null; } }
export function put(key, v) { try { localStorage.setItem(key, v); } catch (e) { /* private mode */ } }

document.documentElement.classList.toggle('native-win', nativeWin);
document.documentElement.classList.toggle('pwa', installed);

// ----- browser full screen -----
function isFull() { return !!document.fullscreenElement; }
function drawButtons() {
  document.querySelectorAll('.fs-btn').forEach(function (b) {
    const t = isFull() ? 'Thoát toàn màn hình (F11)' : 'Toàn màn hình (F11)';
    b.title = t;
    b.setAttribute('aria-label', t);
    b.classList.toggle('hidden', nativeWin || !document.fullscreenEnabled);
  });
}
async function toggleFull() {
  try {
    if (isFull()) { put(FS_KEY, '0'); await document.exitFullscreen(); }
    else { put(FS_KEY, '1'); await document.documentElement.requestFullscreen(); }
  } catch (e) {
    toast('Trình duyệt không cho toàn màn hình', true);
  }
}
if (!nativeWin) {
  document.addEventListener('click', function (e) {
    if (e.target.closest && e.target.closest('.fs-btn')) toggleFull();
  });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'F11') { e.preventDefault(); toggleFull(); }
  });
  document.addEventListener('fullscreenchange', function () {
    // Escape out of full screen while the page stays visible is a choice to stay out.
    if (!isFull() && document.visibilityState === 'visible') put(FS_KEY, '0');
    drawButtons();
  });
  // Browsers need a user gesture; the installed app is full screen on its own.
  if (get(FS_KEY) === '1' && !installed) {
    const again = function () {
      document.removeEventListener('pointerdown', again, true);
      document.removeEventListener('keydown', again, true);
      if (!isFull() && document.fullscreenEnabled) document.documentElement.requestFullscreen().catch(function () {});
    };
    document.addEventListener('pointerdown', again, true);
    document.addEventListener('keydown', again, true);
  }
}

// ----- window program: full screen and kiosk -----
const GESTURES = [
  ['both', 'Cả hai: giữ góc 3 giây hoặc phím tắt'],
  ['corner', 'Giữ góc trên bên trái 3 giây'],
  ['keys', 'Phím Ctrl+Alt+Shift+Q'],
];

function exitToken(title) {
  return new Promise(function (resolve) {
    let token = '';
    askOwnerPIN(title, 'Mã thoát có hiệu lực trong 60 giây.', async function (pin) {
      const r = await api('POST', '/api/kiosk/exit', { pin: pin });
      token = (r && r.token) || '';
    }).then(function (ok) { resolve(ok ? token : null); });
  });
}

function kioskModal() {
  const info = window.brimWindowInfo() || {};
  const start = h('input', { type: 'checkbox', checked: !!info.start_fullscreen });
  const kiosk = h('input', { type: 'checkbox', checked: !!info.kiosk, disabled: !!info.kiosk_forced });
  const gesture = h('select', { class: 'input' }, GESTURES.map(function (g) {
    return h('option', { value: g[0], text: g[1], selected: (info.exit_gesture || 'both') === g[0] });
  }));
  const save = h('button', { class: 'btn primary', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    if (typeof window.brimSetStartFullscreen === 'function') window.brimSetStartFullscreen(start.checked);
    if (typeof window.brimSetExitGesture === 'function') window.brimSetExitGesture(gesture.value);
    if (kiosk.checked !== !!info.kiosk && typeof window.brimKiosk === 'function') {
      if (kiosk.checked) window.brimKiosk(true, '');
      else {
        closeModal();
        const t = await exitToken('Tắt chế độ kiosk');
        if (t) window.brimKiosk(false, t);
        return;
      }
    }
    closeModal();
  });
  openModal(modalShell('Toàn màn hình & kiosk', [
    h('label', { class: 'check' }, start, ' Mở toàn màn hình khi khởi động'),
    h('label', { class: 'check' }, kiosk, ' Chế độ kiosk (khoá máy vào BrimVEX)'),
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Cách thoát kiosk' }), gesture),
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save], true));
}

if (nativeWin) {
  window.brimKioskExitPrompt = async function () {
    const t = await exitToken('Thoát chế độ kiosk');
    if (t && typeof window.brimExit === 'function') window.brimExit(t);
  };
}

// ----- install hint -----
window.addEventListener('beforeinstallprompt', function (e) {
  e.preventDefault();
  installPrompt = e;
  drawHint();
});
window.addEventListener('appinstalled', function () { put(HINT_KEY, 'installed'); drawHint(); });

export function touch() { return window.matchMedia('(pointer: coarse)').matches; }

function installGuide() {
  const ua = navigator.userAgent;
  let steps;
  if (/iPhone|iPad/.test(ua)) {
    steps = ['Mở trang này bằng Safari.', 'Bấm nút Chia sẻ (hình vuông có mũi tên lên).', 'Chọn “Thêm vào MH chính”, rồi “Thêm”.'];
  } else if (/Android/.test(ua)) {
    steps = ['Mở trang này bằng Chrome.', 'Bấm dấu ⋮ ở góc trên bên phải.', 'Chọn “Thêm vào màn hình chính” hoặc “Cài đặt ứng dụng”.',
      'Trên địa chỉ http trong mạng quán, Chrome chỉ tạo lối tắt: vẫn mở được BrimVEX từ màn hình chính.'];
  } else {
    steps = ['Mở trang này bằng Chrome hoặc Edge.', 'Bấm biểu tượng cài đặt ở cuối thanh địa chỉ, hoặc menu ⋮ → “Cài đặt BrimVEX”.',
      'Máy thu ngân Windows: dùng chương trình cửa sổ BrimVEX để có toàn màn hình và kiosk.'];
  }
  openModal(modalShell('Thêm BrimVEX vào màn hình chính', [
    h('ol', { class: 'steps' }, steps.map(function (s) { return h('li', { text: s }); })),
    h('a', { href: '/guides/che-do-toan-man-hinh.html', target: '_blank', rel: 'noopener', text: 'Xem hướng dẫn đầy đủ' }),
  ], [h('button', { class: 'btn primary', type: 'button', text: 'Đã hiểu', onclick: function () { closeModal(); } })], true));
}

function drawHint() {
  const el = $('installHint');
  if (!el) return;
  const want = !nativeWin && !installed && !get(HINT_KEY) && (touch() || installPrompt);
  if (!want) { el.classList.add('hidden'); replaceKids(el); return; }
  replaceKids(el, icon('download'),
    h('span', { class: 'install-text', text: 'Thêm BrimVEX vào màn hình chính' }),
    h('button', {
      class: 'btn sm primary', type: 'button', text: 'Thêm',
      onclick: async function () {
        if (installPrompt) {
          const p = installPrompt;
          installPrompt = null;
          p.prompt();
          try { const c = await p.userChoice; if (c && c.outcome === 'accepted') put(HINT_KEY, 'installed'); } catch (e) { /* closed */ }
          drawHint();
        } else {
          installGuide();
        }
      },
    }),
    h('button', { class: 'icon-btn', type: 'button', title: 'Đóng', 'aria-label': 'Đóng', onclick: function () { put(HINT_KEY, 'dismissed'); drawHint(); } }, icon('x')));
  el.classList.remove('hidden');
}

// ----- manifest and theme -----
function setManifest(kds) {
  const link = document.getElementById('manifestLink');
  if (link) link.href = kds ? '/kds.webmanifest' : '/manifest.webmanifest';
  const meta = document.querySelector('meta[name="theme-color"]');
  if (meta) meta.content = kds ? '#151413' : '#1e1c1a';
}

register({ id: 'fullscreen', ready: drawButtons, start: function () {
  setManifest(state.mode === 'kds');
  drawButtons();
  drawHint();
  if (nativeWin && isOwner()) acctAdd('acctKiosk', 'Toàn màn hình & kiosk', 'fullscreen', kioskModal, true);
  if (kdsStart && !kdsAsked && state.me && true) {
    kdsAsked = true;
    kdsChooser();
  }
} });

// The modules may well run after the page's load event.
function registerWorker() {
  if ('serviceWorker' in navigator && window.isSecureContext && !nativeWin) {
    navigator.serviceWorker.register('/sw.js', { scope: '/' }).catch(function (e) { console.warn('brimvex: no offline copy:', e); });
  }
}
if (document.readyState === 'complete') registerWorker(); else window.addEventListener('load', registerWorker);

