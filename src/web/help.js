// Contextual help: the manual chapter for the screen in front of the user, online or the copy the
// server serves.

import { nav, state } from './state.js';
import { register } from './registry.js';
import { acctAdd, closeModal, h, icon, modalShell, openModal } from './app.js';

const HELP_ONLINE = 'https://huongdan.brimvex.vn/';
const HELP_GUIDES = ['mat-wifi', 'the-an-toan-thanh-toan', 'mang-wifi-quan', 'cai-dat-windows', 'che-do-toan-man-hinh', 'bao-cao-zalo', 'ho-tro-tu-xa'];

// Page name → [chapter, anchor, title].
export const HELP_PAGES = {
  staff: ['chu-quan', 'nhan-vien-va-cham-cong', 'Nhân viên'],
  timesheet: ['chu-quan', 'nhan-vien-va-cham-cong', 'Chấm công'],
  reports: ['chu-quan', 'bao-cao', 'Báo cáo'],
  audit: ['chu-quan', 'nhat-ky', 'Nhật ký thay đổi'],
  menu: ['chu-quan', 'thuc-don', 'Thực đơn'],
  backup: ['chu-quan', 'sao-luu', 'Sao lưu'],
  diag: ['su-co', 'kiem-tra-he-thong', 'Kiểm tra hệ thống'],
  update: ['chu-quan', 'cap-nhat', 'Cập nhật'],
  notify: ['chu-quan', 'thong-bao', 'Thông báo cho chủ quán'],
  transfers: ['thu-ngan', 'chuyen-khoan', 'Chuyển khoản'],
  promos: ['chu-quan', 'khuyen-mai', 'Khuyến mãi'],
  reservations: ['thu-ngan', 'dat-ban', 'Đặt bàn'],
  channels: ['chu-quan', 'kenh-ban', 'Kênh bán hàng'],
  customers: ['chu-quan', 'khach-hang', 'Khách hàng'],
  buffets: ['chu-quan', 'buffet', 'Buffet'],
  stock: ['chu-quan', 'kho', 'Kho'],
  cashbook: ['thu-ngan', 'so-quy', 'Sổ quỹ'],
  pnl: ['chu-quan', 'lai-lo', 'Lãi lỗ'],
  tax: ['chu-quan', 'thue', 'Thuế'],
  online: ['chu-quan', 'truy-cap-tu-xa', 'Truy cập từ xa'],
  qrcards: ['chu-quan', 'the-qr', 'Thẻ QR gọi món'],
  ownerdev: ['chu-quan', 'dien-thoai-chu-quan', 'Điện thoại chủ quán'],
  einvoice: ['chu-quan', 'hoa-don-dien-tu', 'Hoá đơn điện tử'],
  ai: ['chu-quan', 'tro-ly', 'Trợ lý'],
  settings: ['chu-quan', 'cai-dat', 'Cài đặt'],
  kds: ['bep-bar', 'man-hinh-bep', 'Màn hình bếp/bar'],
  shift: ['thu-ngan', 'chot-ca', 'Chốt ca'],
  payment: ['thu-ngan', 'thanh-toan', 'Thanh toán'],
  feedback: ['chu-quan', 'danh-gia', 'Đánh giá của khách'],
  hourly: ['thu-ngan', 'tinh-gio', 'Bàn tính giờ'],
  bar: ['chu-quan', 'ruou-gui', 'Rượu gửi'],
  dept: ['chu-quan', 'bo-phan', 'Bộ phận'],
  etax: ['chu-quan', 'thue', 'Khai thuế'],
};

const HELP_COMMON = [
  ['su-co', '', 'Xử lý sự cố'],
  ['mat-wifi', '', 'Mất Wi-Fi'],
  ['the-an-toan-thanh-toan', '', 'Thẻ an toàn thanh toán'],
  ['su-co', 'gui-goi-ho-tro', 'Gửi gói hỗ trợ'],
  ['chu-quan', 'thue', 'Khai thuế'],
  ['hoi-dap', '', 'Hỏi đáp'],
];

function helpLocalURL(chapter, anchor) {
  const base = HELP_GUIDES.indexOf(chapter) >= 0 ? '/guides/' + chapter + '.html' : '/guides/manual/' + chapter + '.html';
  return base + (anchor ? '#' + anchor : '');
}
function helpOnlineURL(chapter, anchor) { return HELP_ONLINE + chapter + (anchor ? '#' + anchor : ''); }

function helpOpen(chapter, anchor) {
  const local = helpLocalURL(chapter, anchor);
  if (navigator.onLine === false) { window.open(local, '_blank', 'noopener'); return; }
  // Kiosk mode blocks outside links: fall back to the copy on the shop server.
  const w = window.open(helpOnlineURL(chapter, anchor), '_blank');
  if (!w) window.open(local, '_blank', 'noopener'); else w.opener = null;
}

function helpTopic() {
  if (state.mode === 'kds') return HELP_PAGES.kds;
  if (state.page && HELP_PAGES[state.page]) return HELP_PAGES[state.page];
  if (state.me && state.me.role === 'waiter') return ['phuc-vu', 'goi-mon', 'Phục vụ: gọi món'];
  return ['thu-ngan', 'man-hinh-chinh', 'Màn hình thu ngân'];
}

function openHelp() {
  const t = helpTopic();
  const local = h('a', { class: 'btn', href: helpLocalURL(t[0], t[1]), target: '_blank', rel: 'noopener', text: 'Mở bản trên máy quán' });
  openModal(modalShell('Trợ giúp', [
    h('p', {}, 'Đang xem: ', h('b', { text: t[2] })),
    h('div', { class: 'help-actions' },
      h('button', { class: 'btn primary', type: 'button', text: 'Mở hướng dẫn có hình', onclick: function () { closeModal(); helpOpen(t[0], t[1]); } }),
      local),
    h('div', { class: 'help-common' },
      h('div', { class: 'field-label', text: 'Thường cần' }),
      h('div', { class: 'chips' }, HELP_COMMON.map(function (c) {
        return h('a', { class: 'chip', href: helpLocalURL(c[0], c[1]), target: '_blank', rel: 'noopener', text: c[2] });
      }))),
  ], null, true));
}

register({
  id: 'help',
  ready: function () {
    acctAdd('acctHelp', 'Trợ giúp', 'help', openHelp);
    nav.foot = h('button', { id: 'navHelp', class: 'nav-item', type: 'button', title: 'Trợ giúp', onclick: openHelp }, icon('help'), h('span', { class: 'nav-label', text: 'Trợ giúp' }));
  },
});

