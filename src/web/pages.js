// The owner PIN re-check that `api` asks for on 403 "reauth_required", its companions for links
// and downloads, and the page of staff and signed-in devices. Loaded before app.js: the helpers
// it uses are looked up when called.

// ---------- PIN re-check ----------

// Calls that need the re-check at the same time share one dialog.

import { state } from './state.js';
import { register } from './registry.js';
import { $, ROLE_LABEL, api, append, avatarCls, closeModal, confirmBox, ddmmyyyy, fail, h, hhmm, initials, keypad, modalPush, modalShell, openModal, openPage, pageFill, pageLoad, pinPad, replaceKids, shopDate, toast } from './app.js';
import { sheetify } from './backoffice.js';

let reauthOpen = null;

export function reauth() {
  if (reauthOpen) return reauthOpen;
  reauthOpen = new Promise(function (resolve) {
    let ok = false;
    const prevKeys = pinPad.keys;
    const pad = keypad(async function (pin) {
      try {
        await api('POST', '/api/auth/confirm', { pin: pin }, true);
      } catch (e) {
        return e.message;
      }
      ok = true;
      closeModal();
      return null;
    }, { shuffle: !!(state.alerts && state.alerts.shuffle_keypad) });
    const box = modalShell('Nhập lại PIN chủ quán', [
      h('p', { class: 'muted', text: 'Việc này thay đổi tiền, nhân viên, dữ liệu hoặc phần mềm — vì an toàn, nhập lại PIN (hiệu lực 30 phút).' }),
      pad,
    ], null, true);
    box.classList.add('reauth');
    modalPush(box, function () {
      pinPad.keys = prevKeys;
      reauthOpen = null;
      resolve(ok);
    });
  });
  return reauthOpen;
}

// True when the owner's PIN is fresh enough for a guarded link; else asks for it.
export async function freshPIN() {
  let me;
  try {
    me = await api('GET', '/api/me');
  } catch (e) {
    return false;
  }
  if (me && me.pin_fresh_s > 20) return true;
  return reauth();
}

// A download that the server guards with the PIN re-check: ask first so it never fails half way.
async function freshDownload(url) {
  if (!(await freshPIN())) return;
  const a = h('a', { href: url, download: '', class: 'hidden' });
  append(document.body, a);
  a.click();
  a.remove();
}

// ---------- Staff and devices page ----------

const staffPage = { seq: 0 };

export function openStaffPage() {
  openPage('staff', 'Nhân viên & thiết bị');
  replaceKids($('pageTools'), h('button', {
    id: 'staffAdd', class: 'btn primary', type: 'button', text: '+ Thêm nhân viên',
    onclick: function () { staffModal(null, staffPage.ownerMin || 6); },
  }));
  loadStaffPage();
}

function fmtSeen(t) {
  const d = t ? new Date(t) : null;
  if (!d || isNaN(d.getTime()) || d.getTime() <= 0 || d.getUTCFullYear() < 1971) return '—';
  const sd = shopDate(d);
  return hhmm(sd) + ' ' + ddmmyyyy(sd);
}

export async function loadStaffPage() {
  const res = await pageLoad('staff', staffPage, ['/api/admin/staff', '/api/auth/sessions'], fail);
  if (!res) return;
  const data = res[0] || {}, sessions = res[1] || [];
  const staff = data.staff || [];
  const min = data.owner_pin_min || 6;
  staffPage.ownerMin = min;

  const staffTable = h('table', { class: 'tbl', id: 'staffTable' },
    h('thead', {}, h('tr', {}, h('th', { text: 'Tên' }), h('th', { text: 'Vai trò' }), h('th', { text: 'Trạng thái' }), h('th', {}))),
    h('tbody', {}, staff.map(function (s) {
      return h('tr', { class: s.active ? null : 'inactive', 'data-staff-id': String(s.id) },
        h('td', {}, h('span', { class: 'cell-person' }, h('span', { class: 'avatar sm ' + avatarCls(s.id), text: initials(s.name) }), h('span', { text: s.name }))),
        h('td', { text: ROLE_LABEL[s.role] || s.role }),
        h('td', {}, h('span', { class: 'badge ' + (s.active ? 'ok' : 'off'), text: s.active ? 'Đang làm' : 'Đã nghỉ' })),
        h('td', { class: 'right' }, h('button', { class: 'btn sm', type: 'button', text: 'Sửa / đổi PIN', onclick: function () { staffModal(s, min); } })));
    })));

  const sessTable = h('table', { class: 'tbl', id: 'sessionTable' },
    h('thead', {}, h('tr', {}, h('th', { text: 'Người' }), h('th', { text: 'Thiết bị' }), h('th', { text: 'IP' }), h('th', { text: 'Lần cuối' }))),
    h('tbody', {}, sessions.map(function (s) {
      return h('tr', { class: s.current ? 'current' : null },
        h('td', { text: s.name + (s.current ? ' (máy này)' : '') }),
        h('td', { text: s.device }),
        h('td', { class: 'mono', text: s.ip }),
        h('td', { text: fmtSeen(s.last_seen) }));
    })));

  pageFill([
    h('div', { class: 'card' },
      h('h2', { class: 'card-title', text: 'Nhân viên' }),
      staffTable,
      h('p', { class: 'muted note', text: 'PIN chủ quán cần ít nhất ' + min + ' số. Đổi PIN hoặc cho nghỉ sẽ đăng xuất người đó khỏi mọi thiết bị.' })),
    h('div', { class: 'card' },
      h('h2', { class: 'card-title', text: 'Thiết bị đang đăng nhập' }),
      sessTable,
      h('p', { class: 'muted note', text: 'Mất điện thoại hoặc nhân viên nghỉ: bấm nút dưới để đăng xuất tất cả. Phiên tự hết sau 12 giờ không dùng.' }),
      h('button', { id: 'logoutAll', class: 'btn danger', type: 'button', text: 'Đăng xuất tất cả thiết bị khác', onclick: logoutAllDevices })),
  ]);
}

async function logoutAllDevices() {
  const yes = await confirmBox('Đăng xuất thiết bị khác',
    'Đăng xuất mọi điện thoại, máy tính bảng và máy khác (trừ máy này)? Nhân viên sẽ phải nhập PIN lại.', 'Đăng xuất');
  if (!yes) return;
  try {
    const r = await api('POST', '/api/auth/logout-all');
    toast('Đã đăng xuất ' + ((r && r.removed) || 0) + ' thiết bị');
  } catch (e) {
    fail(e);
    return;
  }
  loadStaffPage();
}

export function digitsOnly(input) {
  input.addEventListener('input', function () {
    const v = input.value.replace(/\D/g, '').slice(0, 8);
    if (v !== input.value) input.value = v;
  });
  return input;
}

function staffForm(member, ownerMin) {
  const editing = !!member;
  const name = h('input', { class: 'input', id: 'staffName', type: 'text', maxlength: '40', value: editing ? member.name : '', autocomplete: 'off' });
  const role = h('select', { class: 'input', id: 'staffRole' },
    [['cashier', 'Thu ngân'], ['waiter', 'Phục vụ'], ['owner', 'Chủ quán']].map(function (r) {
      return h('option', { value: r[0], text: r[1], selected: (editing ? member.role : 'waiter') === r[0] });
    }));
  const pin = digitsOnly(h('input', {
    class: 'input', id: 'staffPin', type: 'password', inputmode: 'numeric', pattern: '[0-9]*', maxlength: '8', autocomplete: 'new-password',
    placeholder: editing ? 'Để trống = giữ PIN cũ' : '4–8 số (chủ quán ' + ownerMin + '+)',
  }));
  const active = editing ? h('input', { type: 'checkbox', id: 'staffActive', checked: !!member.active }) : null;
  const err = h('div', { class: 'form-err', role: 'alert' });
  const save = h('button', { class: 'btn primary', id: 'staffSave', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    save.disabled = true;
    err.textContent = '';
    const body = { name: name.value, role: role.value, pin: pin.value };
    let r;
    try {
      if (editing) {
        body.active = active.checked;
        r = await api('PUT', '/api/admin/staff/' + member.id, body);
      } else {
        r = await api('POST', '/api/admin/staff', body);
      }
    } catch (e) {
      err.textContent = e.message;
      save.disabled = false;
      return;
    }
    closeModal();
    if (r && r.warning) toast(r.warning, 'warn'); else toast('Đã lưu');
    if (state.page === 'staff') loadStaffPage();
  });
  const body = [
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Tên' }), name),
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: 'Vai trò' }), role),
    h('label', { class: 'field' }, h('span', { class: 'field-label', text: editing ? 'PIN mới' : 'PIN' }), pin),
    editing ? h('label', { class: 'check' }, active, ' Đang làm việc (bỏ chọn = nghỉ, không đăng nhập được)') : null,
    err,
  ];
  return modalShell(editing ? 'Sửa nhân viên' : 'Thêm nhân viên', body, [
    h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
    save,
  ]);
}

// Opened as a side sheet once backoffice.js wraps it.
register({
  id: 'staff', open: openStaffPage, load: loadStaffPage, events: ['staff', 'sessions'],
  nav: { id: 'navStaff', label: 'Nhân viên', icon: 'users', group: 'hr', rank: 10 },
});

const staffModal = sheetify(function (member, ownerMin) {
  openModal(staffForm(member || null, ownerMin || 6));
});
