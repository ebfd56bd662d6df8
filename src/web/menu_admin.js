// The owner's menu page: items and categories, option groups, the floor, drag sorting, and the
// workbook import wizard. Loaded before app.js: the shell's helpers are looked up when called.

import { state } from './state.js';
import { register } from './registry.js';
import { $, ApiError, api, append, closeModal, dialogSave, fail, h, icon, initials, modalPush, modalShell, money, openModal, openPage, pageDesc, pageFill, pageLoad, popClose, popToggle, replaceKids, setConn, show, toast } from './app.js';
import { loadMenu } from './till.js';
import { row } from './till_shift.js';
import { sheetify, tableLabels } from './backoffice.js';

const STATION_LABEL = { bar: 'Bar', kitchen: 'Bếp', none: 'Không in' };
const PRICE_MODES = [['fixed', 'Giá cố định'], ['weight', 'Theo cân (giá 1 kg / 100 g)'], ['open', 'Nhập giá lúc bán (thời giá)']];

const menuPage = { tab: 'items', cat: null, data: null, floor: null, q: '', filter: 'all', seq: 0, qTimer: null };

// ---------- Small helpers shared by the owner pages ----------

// The name key: no accents, đ as d, one blank between words, lower case.
function foldName(s) {
  return String(s || '').trim().normalize('NFD').replace(/[\u0300-\u036f]/g, '')
    .replace(/[đĐ]/g, 'd').replace(/\s+/g, ' ').toLowerCase();
}

// Price typed by a person: 35000, 35.000, 35,000 and 35k all read 35000; null when it does not parse.
export function parsePrice(text) {
  let t = String(text === undefined || text === null ? '' : text).toLowerCase().replace(/\s+/g, '').replace(/đ/g, '').replace(/vnd/g, '');
  if (!t) return null;
  if (/k$/.test(t)) {
    const body = t.slice(0, -1).replace(',', '.');
    if (!/^\d+(\.\d+)?$/.test(body)) return null;
    const v = Math.round(parseFloat(body) * 1000);
    return v >= 0 ? v : null;
  }
  t = t.replace(/[.,]/g, '');
  if (!/^\d+$/.test(t)) return null;
  return parseInt(t, 10);
}

// Dotted thousands without the currency sign, for price fields.
export function dotted(n) { return String(Math.round(Number(n) || 0)).replace(/\B(?=(\d{3})+(?!\d))/g, '.'); }

// Posts a multipart form; answers like api (ApiError on refusal or network loss).
export async function postForm(path, form) {
  let res, text;
  try {
    res = await fetch(path, { method: 'POST', body: form, credentials: 'same-origin' });
    text = await res.text();
  } catch (e) {
    setConn(false);
    throw new ApiError('Mất kết nối tới máy chủ', 0, '', null);
  }
  setConn(true);
  let data = null;
  try { data = text ? JSON.parse(text) : null; } catch (e) { data = null; }
  if (res.ok) return data;
  throw new ApiError((data && data.message) || 'Lỗi kết nối', res.status, data && data.error, data);
}

// A confirmation that opens over the dialog in front (the editor stays underneath).
function confirmOver(title, text, okLabel) {
  return new Promise(function (resolve) {
    let ok = false;
    modalPush(modalShell(title, h('p', { text: text }), [
      h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }),
      h('button', { class: 'btn danger', type: 'button', text: okLabel || 'Xoá', 'data-confirm': 'ok', onclick: function () { ok = true; closeModal(); } }),
    ], true), function () { resolve(ok); });
  });
}

// A dialog's delete button: asks first, then deletes like a save (a refusal stays in err).
export function deleteButton(id, title, question, path, err, saved, then) {
  const btn = h('button', { class: 'btn danger', id: id, type: 'button', text: 'Xoá', onclick: async function () {
    if (!(await confirmOver(title, question))) return;
    await dialogSave(btn, err, function () { return api('DELETE', path); }, saved, then);
  } });
  return btn;
}

export function menuField(label, control, hint) {
  return h('label', { class: 'field' }, h('span', { class: 'field-label', text: label }), control, hint || null);
}

export function menuSelect(options, value, attrs) {
  return h('select', Object.assign({ class: 'input' }, attrs || {}), options.map(function (o) {
    return h('option', { value: o[0], text: o[1], selected: String(o[0]) === String(value) });
  }));
}

function menuSwitch(checked, attrs) {
  const input = h('input', Object.assign({ type: 'checkbox', class: 'switch-input', checked: !!checked }, attrs || {}));
  return input;
}

// The handle that reorders a row: dragged with a finger, a pen or the mouse, or moved one place
// with the arrow keys while it has focus.
function dragHandle(name) {
  return h('button', { class: 'drag', type: 'button', title: 'Kéo để đổi thứ tự (hoặc phím ↑ ↓)', 'aria-label': 'Đổi thứ tự ' + name + ': kéo, hoặc phím mũi tên lên, xuống' }, icon('grip'));
}

// A drag in progress: a redraw of the page (a live re-read) waits for its end, so the row under
// the finger is never swapped for a new one.
const dragNow = { active: false, later: null };
function afterDrag(fn) {
  if (!dragNow.active) return false;
  dragNow.later = fn;
  return true;
}

// Sorting of the rows under list (rows carry data-id and a .drag handle) by pointer events, which
// touch screens deliver as well as mice, and by the arrow keys on a focused handle.
// onDrop(ids) gets the complete new id order, only when it changed.
function dragSort(list, rowSel, onDrop) {
  let drag = null;
  function rows() { return Array.prototype.slice.call(list.querySelectorAll(rowSel)); }
  function ids() { return rows().map(function (r) { return Number(r.dataset.id); }); }
  function handleOf(e) {
    const handle = e.target.closest && e.target.closest('.drag');
    return handle && list.contains(handle) && handle.closest(rowSel) ? handle : null;
  }
  // Moving the row moves the handle in the page, which ends any pointer capture; the document
  // hears the rest of the gesture wherever the finger is.
  function move(e) {
    if (!drag || e.pointerId !== drag.pointer) return;
    e.preventDefault();
    // Near the top or bottom of the screen the page follows the finger.
    if (e.clientY < 60) window.scrollBy(0, -12); else if (e.clientY > window.innerHeight - 60) window.scrollBy(0, 12);
    const over = rows().find(function (r) {
      const b = r.getBoundingClientRect();
      return r !== drag.row && e.clientY >= b.top && e.clientY < b.bottom;
    });
    if (!over) return;
    const b = over.getBoundingClientRect();
    if (e.clientY < b.top + b.height / 2) over.before(drag.row); else over.after(drag.row);
  }
  function up(e) { end(e, true); }
  function cancel(e) { end(e, false); }
  function end(e, keep) {
    if (!drag || e.pointerId !== drag.pointer) return;
    const d = drag;
    drag = null;
    document.removeEventListener('pointermove', move);
    document.removeEventListener('pointerup', up);
    document.removeEventListener('pointercancel', cancel);
    d.row.classList.remove('dragging');
    const later = dragNow.later;
    dragNow.active = false;
    dragNow.later = null;
    const now = ids();
    if (keep && now.join() !== d.start.join()) { onDrop(now); return; }
    if (!keep) d.all.forEach(function (r) { append(r.parentElement, r); });
    if (later) later();
  }
  list.addEventListener('pointerdown', function (e) {
    const handle = handleOf(e);
    if (!handle || e.button > 0 || drag) return;
    e.preventDefault();
    const row = handle.closest(rowSel);
    drag = { row: row, pointer: e.pointerId, start: ids(), all: rows() };
    dragNow.active = true;
    row.classList.add('dragging');
    document.addEventListener('pointermove', move, { passive: false });
    document.addEventListener('pointerup', up);
    document.addEventListener('pointercancel', cancel);
  });
  // A long press on the handle must not open the phone's text menu.
  list.addEventListener('contextmenu', function (e) { if (handleOf(e)) e.preventDefault(); });
  list.addEventListener('keydown', function (e) {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return;
    const handle = handleOf(e);
    if (!handle) return;
    e.preventDefault();
    const row = handle.closest(rowSel), all = rows();
    const i = all.indexOf(row), j = e.key === 'ArrowUp' ? i - 1 : i + 1;
    if (j < 0 || j >= all.length) return;
    if (j < i) all[j].before(row); else all[j].after(row);
    handle.focus();
    onDrop(ids());
  });
}

async function postSort(kind, ids) {
  try {
    await api('POST', '/api/admin/sort', { kind: kind, ids: ids });
    toast('Đã đổi thứ tự');
  } catch (e) {
    fail(e);
  }
  loadMenuPage();
}

// ---------- Page ----------

export function openMenuPage() {
  menuPage.tab = 'items';
  menuPage.q = '';
  menuPage.filter = 'all';
  openPage('menu', 'Thực đơn');
  const tools = [
    h('button', { id: 'menuImport', class: 'btn', type: 'button', text: 'Nhập Excel', onclick: function () { importWizard(); } }),
    h('a', { id: 'menuExport', class: 'btn', href: '/api/menu/export.xlsx', download: '', text: 'Xuất Excel' }),
  ];
  if (typeof menuPhotoModal === 'function') {
    tools.push(h('button', { id: 'menuPhoto', class: 'btn', type: 'button', text: 'Tạo từ ảnh menu', onclick: function () { menuPhotoModal(); } }));
  }
  replaceKids($('pageTools'), tools);
  loadMenuPage();
}

export async function loadMenuPage() {
  const res = await pageLoad('menu', menuPage, ['/api/admin/menu', '/api/admin/floor'], function (e) {
    fail(e);
    if (!menuPage.data) pageFill([]);
  });
  if (!res) return;
  menuPage.data = res[0] || { categories: [], groups: [] };
  menuPage.data.categories = menuPage.data.categories || [];
  menuPage.data.groups = menuPage.data.groups || [];
  menuPage.floor = res[1] || [];
  const cats = menuPage.data.categories;
  if (!cats.some(function (c) { return c.id === menuPage.cat; })) menuPage.cat = cats.length ? cats[0].id : null;
  drawMenuPage();
}

function menuCat(id) {
  return (menuPage.data.categories || []).find(function (c) { return c.id === id; }) || null;
}
function menuGroup(id) {
  return (menuPage.data.groups || []).find(function (g) { return g.id === id; }) || null;
}
function allItems() {
  const out = [];
  menuPage.data.categories.forEach(function (c) { c.items.forEach(function (it) { out.push(it); }); });
  return out;
}

function drawMenuPage() {
  if (afterDrag(drawMenuPage)) return;
  const tabs = [['items', 'Món'], ['groups', 'Nhóm tuỳ chọn'], ['floor', 'Bàn & khu vực']];
  const bar = h('div', { class: 'tabs', role: 'tablist' }, tabs.map(function (t) {
    return h('button', {
      class: 'tab' + (menuPage.tab === t[0] ? ' on' : ''), type: 'button', role: 'tab', 'data-tab': t[0],
      'aria-selected': menuPage.tab === t[0] ? 'true' : 'false', text: t[1],
      onclick: function () { menuPage.tab = t[0]; drawMenuPage(); },
    });
  }));
  let content;
  if (menuPage.tab === 'groups') { pageDesc(''); content = groupsTab(); }
  else if (menuPage.tab === 'floor') { pageDesc(''); content = floorTab(); }
  else content = itemsTab();
  const typing = document.activeElement && document.activeElement.id === 'itemSearch' ? document.activeElement.selectionStart : null;
  // A handle moved with the arrow keys keeps the focus through every redraw, so the next key works.
  const a = document.activeElement;
  const held = a && a.classList.contains('drag') && a.closest('#catList, #itemTable') && a.closest('[data-id]')
    ? { list: a.closest('#catList') ? '#catList' : '#itemTable', id: a.closest('[data-id]').dataset.id } : null;
  pageFill([bar, content]);
  if (typing !== null && $('itemSearch')) {
    $('itemSearch').focus();
    $('itemSearch').setSelectionRange(typing, typing);
  }
  if (held) {
    const handle = document.querySelector(held.list + ' [data-id="' + held.id + '"] .drag');
    if (handle) handle.focus();
  }
}

// ---------- Items tab ----------

function itemsTab() {
  const d = menuPage.data;
  const count = allItems().length;
  pageDesc(count + ' món · ' + d.categories.length + ' danh mục · ' + d.groups.length + ' nhóm tuỳ chọn. Đổi giá chỉ áp dụng cho món gọi sau đó.');

  const catList = h('div', { id: 'catList', class: 'cat-list' }, d.categories.map(function (c) {
    return h('div', { class: 'cat-row' + (c.id === menuPage.cat ? ' on' : ''), 'data-id': String(c.id), onclick: function (e) {
      if (e.target.closest('.drag, .cat-edit')) return;
      menuPage.cat = c.id;
      menuPage.q = '';
      drawMenuPage();
    } },
      dragHandle(c.name),
      h('span', { class: 'cat-name', text: c.name }),
      c.active ? null : h('span', { class: 'tag off', title: 'Đang ẩn', text: 'Đang ẩn' }),
      h('span', { class: 'cat-count', text: String(c.items.length) }),
      h('button', { class: 'icon-btn sm cat-edit', type: 'button', title: 'Sửa danh mục', 'aria-label': 'Sửa danh mục ' + c.name, onclick: function () { categoryEditor(c); } }, icon('edit')));
  }));
  if (!d.categories.length) append(catList, h('p', { class: 'muted', text: 'Chưa có danh mục' }));
  dragSort(catList, '.cat-row', function (ids) { postSort('categories', ids); });

  const left = h('div', { class: 'menu-left card' },
    h('h2', { class: 'card-title', text: 'Danh mục' }),
    catList,
    h('button', { id: 'catAdd', class: 'btn sm', type: 'button', text: 'Thêm danh mục', onclick: function () { categoryEditor(null); } }));

  const cur = menuCat(menuPage.cat);
  const search = h('input', {
    id: 'itemSearch', class: 'input', type: 'search', value: menuPage.q, autocomplete: 'off',
    placeholder: cur ? 'Tìm trong ' + cur.name : 'Tìm món',
  });
  const listBox = h('div', { id: 'itemBox' });
  // The text is kept at once so a live re-read while typing loses nothing; the list follows later.
  search.addEventListener('input', function () {
    menuPage.q = search.value;
    clearTimeout(menuPage.qTimer);
    menuPage.qTimer = setTimeout(function () { if (document.contains(listBox)) drawItemList(listBox); }, 200);
  });
  const right = h('div', { class: 'menu-right card' },
    h('div', { class: 'item-tools' }, search,
      h('button', { id: 'itemAdd', class: 'btn primary', type: 'button', text: '+ Thêm món', disabled: !cur, onclick: function () { itemEditor(null); } })),
    listBox);
  drawItemList(listBox);
  return h('div', { class: 'menu-cols' }, left, right);
}

function itemOnSale(it) { return it.active && !it.sold_out; }

function drawItemList(box) {
  const cur = menuCat(menuPage.cat);
  const q = foldName(menuPage.q);
  const pool = q ? allItems().filter(function (it) { return foldName(it.name).indexOf(q) >= 0; }) : (cur ? cur.items : []);
  const on = pool.filter(itemOnSale).length;
  const filters = [['all', 'Tất cả', pool.length], ['on', 'Đang bán', on], ['off', 'Hết / ẩn', pool.length - on]];
  const shown = pool.filter(function (it) {
    return menuPage.filter === 'all' || (menuPage.filter === 'on' ? itemOnSale(it) : !itemOnSale(it));
  });
  const sortable = !q && !!cur && menuPage.filter === 'all';
  const chips = h('div', { class: 'chips item-filter' }, filters.map(function (f) {
    return h('button', {
      class: 'chip' + (menuPage.filter === f[0] ? ' on' : ''), type: 'button', 'data-filter': f[0],
      onclick: function () { menuPage.filter = f[0]; drawItemList(box); },
    }, f[1], h('span', { class: 'chip-n', text: String(f[2]) }));
  }));

  let empty = null;
  if (!shown.length) {
    if (q) empty = h('div', { class: 'empty' }, h('strong', { text: 'Không tìm thấy món' }), h('span', { text: 'Thử gõ không dấu hoặc tên ngắn hơn.' }));
    else if (!cur) empty = h('div', { class: 'empty' }, h('strong', { text: 'Tạo danh mục trước' }), h('span', { text: 'Thêm món, hoặc nhập cả thực đơn từ Excel / ảnh menu.' }));
    else empty = h('div', { class: 'empty' }, h('strong', { text: 'Chưa có món trong ' + cur.name }), h('span', { text: 'Thêm món, hoặc nhập cả thực đơn từ Excel / ảnh menu.' }));
  }

  const tbody = h('tbody', {}, shown.map(function (it) { return itemRow(it, !!q, sortable, cur); }));
  if (sortable) dragSort(tbody, 'tr', function (ids) { postSort('items', ids); });
  const table = shown.length ? h('table', { id: 'itemTable', class: 'tbl items' },
    h('thead', {}, h('tr', {}, h('th', {}), h('th', { text: 'Món' }), h('th', { text: 'Giá bán' }), h('th', { text: 'Giá vốn' }),
      h('th', { text: 'In tại' }), h('th', { text: 'Đang bán' }), h('th', {}))),
    tbody) : null;
  replaceKids(box, chips, table, empty);
}

function priceText(it) {
  if (it.price_mode === 'open') return 'Thời giá';
  return money(it.price) + (it.price_mode === 'weight' ? ' /' + (it.weight_unit || 'kg') : '');
}

function itemRow(it, searching, sortable, cur) {
  const cat = menuCat(it.category_id);
  const groups = (it.group_ids || []).map(function (id) { const g = menuGroup(id); return g ? g.name : null; }).filter(Boolean);
  const sub = [];
  if (searching && cat) sub.push(cat.name);
  if (groups.length) sub.push(groups.join(', '));
  if (it.price_mode === 'weight') sub.push('Theo cân');
  if (it.price_mode === 'open') sub.push('Nhập giá lúc bán');
  const badge = it.sold_out ? h('span', { class: 'tag warn', text: 'Hết hôm nay' }) : !it.active ? h('span', { class: 'tag off', text: 'Đang ẩn' }) : null;
  const thumb = it.image ? h('img', { class: 'thumb', src: '/api/images/' + encodeURIComponent(it.image), alt: '' })
    : h('span', { class: 'thumb ph', text: initials(it.name) });
  const sw = menuSwitch(itemOnSale(it), { 'aria-label': 'Đang bán', class: 'switch-input sale' });
  sw.addEventListener('click', function (e) { e.stopPropagation(); });
  sw.addEventListener('change', function () { toggleSale(it, sw); });
  const menu = h('div', { class: 'popover hidden', role: 'menu' },
    h('button', { class: 'pop-item', type: 'button', text: 'Sửa món', onclick: function () { popClose(); itemEditor(it); } }),
    searching ? null : h('button', { class: 'pop-item', type: 'button', text: 'Lên đầu danh mục', onclick: function () { popClose(); moveItem(it, true); } }),
    searching ? null : h('button', { class: 'pop-item', type: 'button', text: 'Xuống cuối danh mục', onclick: function () { popClose(); moveItem(it, false); } }),
    h('button', { class: 'pop-item', type: 'button', text: 'Nhân bản', onclick: function () { popClose(); copyItem(it); } }));
  const more = h('div', { class: 'pop-wrap' },
    h('button', { class: 'icon-btn sm more', type: 'button', title: 'Thêm', 'aria-label': 'Thêm việc cho ' + it.name, onclick: function (e) { e.stopPropagation(); popToggle(menu); } }, icon('more')),
    menu);
  const row = h('tr', { class: (it.active ? '' : 'inactive') || null, 'data-id': String(it.id), onclick: function (e) {
    if (e.target.closest('.drag, .pop-wrap, .switch-input')) return;
    itemEditor(it);
  } },
    h('td', { class: 'drag-cell' }, sortable ? dragHandle(it.name) : null),
    h('td', { class: 'c-name' }, h('div', { class: 'item-cell' }, thumb, h('div', { class: 'item-text' },
      h('div', { class: 'item-name' }, h('span', { class: 'item-title', text: it.name }), badge),
      !badge && sub.length ? h('div', { class: 'item-sub muted', text: sub.join(' · ') }) : null))),
    h('td', { class: 'num c-price', 'data-label': 'Giá bán', text: priceText(it) }),
    h('td', { class: 'num c-cost' + (it.costed ? '' : ' none'), 'data-label': 'Giá vốn', text: it.costed ? money(it.unit_cost) : '—' }),
    h('td', { class: 'c-station', 'data-label': 'In tại', text: STATION_LABEL[it.eff_station] || it.eff_station || '' }),
    h('td', { class: 'c-sale' }, sw),
    h('td', { class: 'right c-more' }, more));
  return row;
}

async function toggleSale(it, sw) {
  if (!it.active) { sw.checked = false; itemEditor(it); return; }
  const soldOut = !it.sold_out;
  try {
    await api('POST', '/api/items/' + it.id + '/sold-out', { sold_out: soldOut });
  } catch (e) {
    sw.checked = itemOnSale(it);
    fail(e);
    return;
  }
  toast((soldOut ? 'Đã báo hết ' : 'Đã bán lại ') + it.name);
  loadMenuPage();
}

function moveItem(it, toStart) {
  const cat = menuCat(it.category_id);
  if (!cat) return;
  const ids = cat.items.map(function (x) { return x.id; }).filter(function (id) { return id !== it.id; });
  if (toStart) ids.unshift(it.id); else ids.push(it.id);
  postSort('items', ids);
}

function copyItem(it) {
  const copy = Object.assign({}, it, { id: 0, name: it.name + ' (bản sao)', image: '' });
  itemEditor(copy);
}

// ---------- Category editor ----------

function categoryEditor(cat) {
  const isNew = !cat;
  const name = h('input', { id: 'catName', class: 'input', type: 'text', maxlength: '80', value: cat ? cat.name : '', autocomplete: 'off' });
  const station = menuSelect([['bar', 'Bar (đồ uống)'], ['kitchen', 'Bếp (đồ ăn)'], ['none', 'Không in phiếu']], cat ? cat.station : 'bar', { id: 'catStation' });
  const active = h('input', { type: 'checkbox', id: 'catActive', checked: cat ? !!cat.active : true });
  const label = h('input', { type: 'checkbox', id: 'catLabel', checked: cat ? !!cat.label : true });
  if (isNew) station.addEventListener('change', function () { label.checked = station.value === 'bar'; });
  const err = h('div', { class: 'form-err', role: 'alert' });
  const save = h('button', { id: 'catSave', class: 'btn primary', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    save.disabled = true;
    err.textContent = '';
    const body = { name: name.value, station: station.value, active: active.checked, label: label.checked };
    try {
      if (isNew) {
        const made = await api('POST', '/api/admin/categories', body);
        // The owner made it to put dishes in: the next "+ Thêm món" goes there.
        if (made && made.id) { menuPage.cat = made.id; menuPage.q = ''; }
      } else {
        await api('PUT', '/api/admin/categories/' + cat.id, body);
      }
    } catch (e) {
      err.textContent = e.message;
      save.disabled = false;
      return;
    }
    closeModal();
    toast('Đã lưu danh mục');
    loadMenuPage();
  });
  const foot = [];
  if (!isNew) {
    foot.push(deleteButton(null, 'Xoá danh mục', 'Xoá danh mục “' + cat.name + '”?', '/api/admin/categories/' + cat.id, err, 'Đã xoá', loadMenuPage));
  }
  foot.push(h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save);
  openModal(modalShell(isNew ? 'Thêm danh mục' : 'Sửa danh mục', [
    menuField('Tên danh mục', name),
    menuField('Món trong danh mục in phiếu ở', station),
    h('label', { class: 'check' }, active, ' Hiện trên màn hình gọi món'),
    h('label', { class: 'check' }, label, ' In tem dán ly (mỗi ly 1 tem, cần máy in tem)'),
    err,
  ], foot));
}

// ---------- Item editor ----------

function itemEditor(item) {
  const d = menuPage.data;
  const isNew = !item || !item.id;
  const it = item || { id: 0, category_id: menuPage.cat, name: '', price: 0, station: '', sold_out: false, active: true, group_ids: [], price_mode: 'fixed', weight_unit: 'kg', min_price: 0, label: '' };
  const catOf = function () { return menuCat(Number(category.value)); };

  const name = h('input', { id: 'itemName', class: 'input', type: 'text', maxlength: '80', value: it.name || '', autocomplete: 'off' });
  const price = h('input', { id: 'itemPrice', class: 'input', type: 'text', inputmode: 'decimal', autocomplete: 'off', value: item ? dotted(it.price) : '', placeholder: 'VD: 25.000 hoặc 25k' });
  const priceHint = h('div', { class: 'field-hint', id: 'itemPriceHint' });
  const margin = h('div', { class: 'field-hint' });
  const cost = h('input', { class: 'input', type: 'text', readonly: true, value: it.costed ? money(it.unit_cost) : '', 'aria-label': 'Giá vốn ước tính' });
  function drawPrice() {
    const t = price.value.trim();
    const v = parsePrice(t);
    if (!t) priceHint.textContent = '';
    else if (v === null) priceHint.textContent = 'Giá không hợp lệ';
    else if (!/^\d{1,3}(\.\d{3})*$/.test(t)) priceHint.textContent = '= ' + money(v);
    else priceHint.textContent = '';
    priceHint.classList.toggle('bad', !!t && v === null);
    if (!it.costed) margin.textContent = 'Chưa có công thức (Kho → Công thức)';
    else if (v) margin.textContent = 'Lãi gộp ' + Math.round((v - it.unit_cost) * 100 / v) + '%';
    else margin.textContent = '';
  }
  price.addEventListener('input', drawPrice);

  const station = menuSelect([['', 'Theo danh mục'], ['bar', 'Bar'], ['kitchen', 'Bếp'], ['none', 'Không in phiếu']], it.station || '', { id: 'itemStation' });
  const stationHint = h('div', { class: 'field-hint' });
  const category = menuSelect(d.categories.map(function (c) { return [c.id, c.name]; }), it.category_id, { id: 'itemCat' });
  const catBadge = h('span', { class: 'tag' });
  function drawStation() {
    const c = catOf();
    stationHint.textContent = station.value === '' && c ? 'Danh mục in ở ' + (STATION_LABEL[c.station] || c.station) : '';
    catBadge.textContent = c ? c.name : '';
  }
  station.addEventListener('change', drawStation);
  category.addEventListener('change', drawStation);

  const mode = menuSelect(PRICE_MODES, it.price_mode || 'fixed', { id: 'itemMode' });
  const unit = menuSelect([['kg', 'Giá cho 1 kg'], ['100g', 'Giá cho 100 g']], it.weight_unit || 'kg', { id: 'itemUnit' });
  const minPrice = h('input', { id: 'itemMin', class: 'input', type: 'text', inputmode: 'decimal', autocomplete: 'off', value: it.min_price ? dotted(it.min_price) : '' });
  const unitField = menuField('Đơn vị cân', unit);
  const minField = menuField('Giá tối thiểu', minPrice, h('div', { class: 'field-hint', text: 'Thấp hơn cần mã PIN chủ quán' }));
  function drawMode() {
    show(unitField, mode.value === 'weight');
    show(minField, mode.value === 'open');
  }
  mode.addEventListener('change', drawMode);
  const label = menuSelect([['', 'Theo danh mục'], ['yes', 'Có in tem'], ['no', 'Không in tem']], it.label || '', { id: 'itemLabel' });

  // Option groups attached, in order.
  let groupIds = (it.group_ids || []).slice();
  const groupList = h('div', { id: 'itemGroups', class: 'group-list' });
  const attach = h('select', { id: 'itemAttach', class: 'input' });
  function groupLine(g) {
    let opts = (g.options || []).map(function (o) { return o.name + (o.price_delta ? ' (+' + dotted(o.price_delta) + ')' : ''); }).join(' · ');
    if (g.min_select > 0) opts += ' — bắt buộc chọn ' + (g.max_select <= 1 ? 1 : g.min_select);
    return opts;
  }
  function drawGroups() {
    replaceKids(groupList, groupIds.map(function (id) {
      const g = menuGroup(id);
      if (!g) return null;
      return h('div', { class: 'group-row', 'data-id': String(id) },
        dragHandle(g.name),
        h('div', { class: 'group-text' }, h('strong', { text: g.name }), h('div', { class: 'muted small', text: groupLine(g) })),
        h('button', { class: 'icon-btn sm', type: 'button', title: 'Bỏ nhóm', 'aria-label': 'Bỏ nhóm ' + g.name, text: '✕', onclick: function () {
          groupIds = groupIds.filter(function (x) { return x !== id; });
          drawGroups();
        } }));
    }));
    const free = d.groups.filter(function (g) { return groupIds.indexOf(g.id) < 0; });
    replaceKids(attach, h('option', { value: '', text: 'Gắn nhóm' }), free.map(function (g) {
      return h('option', { value: String(g.id), text: g.name + ' · ' + (g.options || []).length + ' lựa chọn' });
    }));
    attach.disabled = !free.length;
  }
  attach.addEventListener('change', function () {
    if (attach.value) { groupIds.push(Number(attach.value)); drawGroups(); }
  });
  dragSort(groupList, '.group-row', function (ids) { groupIds = ids; });

  const onSale = h('input', { type: 'checkbox', id: 'itemOnSale', class: 'switch-input', checked: !it.sold_out });
  const visible = h('input', { type: 'checkbox', id: 'itemActive', class: 'switch-input', checked: it.active !== false });

  // Photo: only once the item exists.
  const photoBox = h('div', { class: 'photo-box' });
  let image = it.image || '';
  function drawPhoto() {
    if (isNew) { replaceKids(photoBox, h('p', { class: 'muted', text: 'Lưu món trước, rồi thêm ảnh.' })); return; }
    const file = h('input', { id: 'itemPhoto', type: 'file', accept: 'image/jpeg,image/png,image/webp,image/gif', class: 'file-input' });
    file.addEventListener('change', async function () {
      if (!file.files.length) return;
      const form = new FormData();
      form.append('image', file.files[0]);
      try {
        const r = await postForm('/api/admin/items/' + it.id + '/image', form);
        image = (r && r.image) || '';
      } catch (e) {
        err.textContent = e.message;
        return;
      }
      toast('Đã cập nhật ảnh');
      drawPhoto();
      loadMenuPage();
    });
    replaceKids(photoBox, image ? h('img', { class: 'photo', src: '/api/images/' + encodeURIComponent(image), alt: '' }) : null,
      h('div', { class: 'photo-actions' },
        h('label', { class: 'btn sm' }, image ? 'Đổi ảnh' : 'Chọn ảnh', file),
        image ? h('button', { class: 'btn sm ghost', type: 'button', text: 'Xoá ảnh', onclick: async function () {
          try { await api('DELETE', '/api/admin/items/' + it.id + '/image'); } catch (e) { err.textContent = e.message; return; }
          image = '';
          drawPhoto();
          loadMenuPage();
        } }) : null),
      h('div', { class: 'field-hint', text: 'Hiện trên màn hình khách & menu QR. JPG/PNG, thu nhỏ còn 512 px.' }));
  }

  const err = h('div', { class: 'form-err', role: 'alert', id: 'itemErr' });
  const save = h('button', { id: 'itemSave', class: 'btn primary', type: 'button', text: isNew ? 'Thêm món' : 'Lưu thay đổi' });
  save.addEventListener('click', async function () {
    err.textContent = '';
    const nm = name.value.trim();
    if (!nm) { err.textContent = 'Nhập tên món'; return; }
    const p = price.value.trim() === '' && mode.value === 'open' ? 0 : parsePrice(price.value);
    if (p === null) { err.textContent = 'Nhập giá (VD: 25.000 hoặc 25k)'; return; }
    let mp = 0;
    if (mode.value === 'open' && minPrice.value.trim() !== '') {
      mp = parsePrice(minPrice.value);
      if (mp === null) { err.textContent = 'Giá tối thiểu không hợp lệ'; return; }
    }
    const body = {
      category_id: Number(category.value), name: nm, price: p, station: station.value, sold_out: !onSale.checked,
      active: visible.checked, group_ids: groupIds, price_mode: mode.value, weight_unit: unit.value, min_price: mp, label: label.value,
    };
    await dialogSave(save, err, async function () {
      if (isNew) await api('POST', '/api/admin/items', body);
      else await api('PUT', '/api/admin/items/' + it.id, body);
      menuPage.cat = body.category_id;
    }, 'Đã lưu ' + nm, loadMenuPage);
  });

  const foot = [];
  if (!isNew) {
    foot.push(h('button', { id: 'itemDelete', class: 'btn danger', type: 'button', text: 'Xoá món', onclick: async function () {
      if (!(await confirmOver('Xoá món', 'Xoá món “' + it.name + '”? Món đã có trong hoá đơn sẽ được ẩn để giữ lịch sử.'))) return;
      let r;
      try { r = await api('DELETE', '/api/admin/items/' + it.id); } catch (e) { err.textContent = e.message; return; }
      closeModal();
      toast(r && r.deactivated ? 'Món đã có trong hoá đơn nên được ẩn (giữ lịch sử)' : 'Đã xoá món');
      loadMenuPage();
    } }));
  }
  foot.push(h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save);

  const box = modalShell(isNew ? 'Thêm món' : 'Sửa món', [
    h('div', { class: 'editor-badge' }, catBadge),
    menuField('Tên món *', name),
    h('div', { class: 'field-row' },
      menuField('Giá bán', price, priceHint),
      menuField('Giá vốn ước tính', cost, margin)),
    h('div', { class: 'field-row' },
      menuField('In phiếu tại', station, stationHint),
      menuField('Danh mục', category)),
    menuField('Cách tính giá', mode),
    unitField,
    minField,
    menuField('Tem dán ly', label),
    h('div', { class: 'field' }, h('span', { class: 'field-label', text: 'Nhóm tuỳ chọn' }), groupList, attach),
    h('label', { class: 'check' }, onSale, ' Đang bán (tắt = hết hôm nay)'),
    h('label', { class: 'check' }, visible, ' Hiện trên thực đơn (tắt = ẩn khỏi gọi món và menu QR)'),
    h('div', { class: 'field' }, h('span', { class: 'field-label', text: 'Ảnh món' }), photoBox),
    h('p', { class: 'muted small', text: 'Đổi giá chỉ áp dụng cho món gọi sau đó. Mọi thay đổi được ghi Nhật ký.' }),
    err,
  ], foot);
  drawPrice();
  drawStation();
  drawMode();
  drawGroups();
  drawPhoto();
  openModal(box);
}

// ---------- Option groups tab ----------

function groupKind(g) {
  const t = g.max_select <= 1 ? 'Chọn 1' : 'Chọn nhiều (tối đa ' + g.max_select + ')';
  return t + (g.min_select > 0 ? ' · bắt buộc' : '');
}

function groupsTab() {
  const groups = menuPage.data.groups;
  function swap(i, j) {
    const ids = groups.map(function (g) { return g.id; });
    const t = ids[i]; ids[i] = ids[j]; ids[j] = t;
    postSort('groups', ids);
  }
  const body = groups.length ? h('table', { id: 'groupTable', class: 'tbl' },
    h('thead', {}, h('tr', {}, h('th', { text: 'Tên' }), h('th', { text: 'Kiểu' }), h('th', { text: 'Lựa chọn' }), h('th', { text: 'Dùng cho' }), h('th', {}))),
    h('tbody', {}, groups.map(function (g, i) {
      return h('tr', { 'data-id': String(g.id) },
        h('td', { text: g.name }),
        h('td', { text: groupKind(g) }),
        h('td', { text: (g.options || []).map(function (o) { return o.name + (o.price_delta ? ' +' + dotted(o.price_delta) : ''); }).join(', ') }),
        h('td', { text: g.items + ' món' }),
        h('td', { class: 'right nowrap' },
          h('button', { class: 'icon-btn sm', type: 'button', title: 'Lên', 'aria-label': 'Lên', text: '▲', disabled: i === 0, onclick: function () { swap(i, i - 1); } }),
          h('button', { class: 'icon-btn sm', type: 'button', title: 'Xuống', 'aria-label': 'Xuống', text: '▼', disabled: i === groups.length - 1, onclick: function () { swap(i, i + 1); } }),
          h('button', { class: 'btn sm', type: 'button', text: 'Sửa', onclick: function () { groupEditor(g); } })));
    }))) : h('p', { class: 'muted', text: 'Chưa có nhóm (VD: Size, Đường, Đá, Topping)' });
  return h('div', { class: 'card' },
    h('div', { class: 'card-head' }, h('h2', { class: 'card-title', text: 'Nhóm tuỳ chọn (' + groups.length + ')' }),
      h('button', { id: 'groupAdd', class: 'btn sm', type: 'button', text: '+ Nhóm', onclick: function () { groupEditor(null); } })),
    body);
}

function groupEditor(g) {
  const isNew = !g;
  const rows = isNew ? [{ id: 0, name: '', price_delta: 0 }, { id: 0, name: '', price_delta: 0 }]
    : (g.options || []).map(function (o) { return { id: o.id, name: o.name, price_delta: o.price_delta }; });
  let multi = !isNew && g.max_select > 1;
  const name = h('input', { id: 'groupName', class: 'input', type: 'text', maxlength: '80', value: g ? g.name : '', autocomplete: 'off' });
  const required = h('input', { type: 'checkbox', id: 'groupRequired', checked: !!(g && g.min_select > 0) });
  const max = h('input', { id: 'groupMax', class: 'input narrow', type: 'number', min: '1', value: multi ? String(g.max_select) : '' });
  const kindBox = h('div', { class: 'chips' });
  const maxField = h('div', { class: 'field inline' }, h('span', { text: 'Tối đa' }), max, h('span', { text: 'lựa chọn' }));
  const list = h('div', { class: 'opt-list', id: 'groupOptions' });
  function drawKind() {
    replaceKids(kindBox, [[false, 'Chọn 1'], [true, 'Chọn nhiều']].map(function (k) {
      return h('button', { class: 'chip' + (multi === k[0] ? ' on' : ''), type: 'button', text: k[1], onclick: function () {
        if (k[0] && !multi) max.value = String(Math.max(2, rows.length));
        multi = k[0];
        drawKind();
      } });
    }));
    show(maxField, multi);
  }
  function drawRows() {
    replaceKids(list, rows.map(function (r, i) {
      const n = h('input', { class: 'input', type: 'text', maxlength: '80', value: r.name, placeholder: 'Tên lựa chọn', 'aria-label': 'Tên lựa chọn' });
      const p = h('input', { class: 'input narrow', type: 'text', inputmode: 'decimal', value: r.price_delta ? dotted(r.price_delta) : '', placeholder: '+0', 'aria-label': 'Giá thêm' });
      n.addEventListener('input', function () { r.name = n.value; });
      p.addEventListener('input', function () { r.delta = p.value; });
      r.delta = p.value;
      return h('div', { class: 'opt-row' }, n, p,
        h('button', { class: 'icon-btn sm', type: 'button', title: 'Lên', 'aria-label': 'Lên', text: '▲', disabled: i === 0, onclick: function () {
          const t = rows[i - 1]; rows[i - 1] = rows[i]; rows[i] = t; drawRows();
        } }),
        h('button', { class: 'icon-btn sm', type: 'button', title: 'Xoá', 'aria-label': 'Xoá', text: '✕', onclick: function () { rows.splice(i, 1); drawRows(); } }));
    }));
  }
  const err = h('div', { class: 'form-err', role: 'alert' });
  const save = h('button', { id: 'groupSave', class: 'btn primary', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    err.textContent = '';
    const opts = [];
    for (let i = 0; i < rows.length; i++) {
      const r = rows[i];
      if (!String(r.name || '').trim()) continue;
      const dt = String(r.delta || '').trim().replace(/^\+/, '');
      const neg = /^-/.test(dt);
      const v = dt === '' ? 0 : parsePrice(dt.replace(/^-/, ''));
      if (v === null) { err.textContent = 'Giá thêm không hợp lệ'; return; }
      opts.push({ id: r.id || 0, name: r.name.trim(), price_delta: neg ? -v : v });
    }
    let maxSel = 1;
    if (multi) {
      maxSel = parseInt(max.value, 10) || opts.length;
      if (maxSel > opts.length) maxSel = opts.length;
    }
    const body = { name: name.value, min_select: required.checked ? 1 : 0, max_select: maxSel, options: opts };
    await dialogSave(save, err, async function () {
      if (isNew) await api('POST', '/api/admin/option-groups', body);
      else await api('PUT', '/api/admin/option-groups/' + g.id, body);
    }, 'Đã lưu nhóm', loadMenuPage);
  });
  const foot = [];
  if (!isNew) {
    foot.push(deleteButton(null, 'Xoá nhóm', 'Xoá nhóm “' + g.name + '”? Các món đang dùng sẽ bỏ nhóm này.', '/api/admin/option-groups/' + g.id, err, 'Đã xoá nhóm', loadMenuPage));
  }
  foot.push(h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save);
  drawKind();
  drawRows();
  openModal(modalShell(isNew ? 'Thêm nhóm tuỳ chọn' : 'Sửa nhóm tuỳ chọn', [
    menuField('Tên nhóm', name),
    h('div', { class: 'field' }, kindBox),
    h('label', { class: 'check' }, required, ' Bắt buộc chọn'),
    maxField,
    h('div', { class: 'field' }, h('span', { class: 'field-label', text: 'Lựa chọn và giá thêm' }), list,
      h('button', { class: 'btn sm', type: 'button', text: '+ Thêm lựa chọn', onclick: function () { rows.push({ id: 0, name: '', price_delta: 0 }); drawRows(); } })),
    err,
  ], foot));
}

// ---------- Floor tab ----------

export function floorTab() {
  const areas = menuPage.floor || [];
  function swapAreas(i, j) {
    const ids = areas.map(function (a) { return a.id; });
    const t = ids[i]; ids[i] = ids[j]; ids[j] = t;
    postSort('areas', ids);
  }
  function swapTables(a, i, j) {
    const ids = a.tables.map(function (t) { return t.id; });
    const t = ids[i]; ids[i] = ids[j]; ids[j] = t;
    postSort('tables', ids);
  }
  return h('div', { id: 'floorTab' },
    h('div', { class: 'card-head' },
      h('p', { class: 'muted', text: 'Bàn đang có khách không xoá được. Bàn đã có hoá đơn cũ khi xoá sẽ được ẩn.' }),
      h('button', { id: 'areaAdd', class: 'btn sm', type: 'button', text: '+ Khu vực', onclick: function () { areaDialog(null); } })),
    areas.map(function (a, i) {
      return h('div', { class: 'card area', 'data-id': String(a.id) },
        h('div', { class: 'card-head' },
          h('h2', { class: 'card-title', text: a.name + ' (' + a.tables.length + ' bàn)' }),
          h('div', { class: 'nowrap' },
            h('button', { class: 'icon-btn sm', type: 'button', title: 'Lên', 'aria-label': 'Lên', text: '▲', disabled: i === 0, onclick: function () { swapAreas(i, i - 1); } }),
            h('button', { class: 'icon-btn sm', type: 'button', title: 'Xuống', 'aria-label': 'Xuống', text: '▼', disabled: i === areas.length - 1, onclick: function () { swapAreas(i, i + 1); } }),
            h('button', { class: 'btn sm', type: 'button', text: 'Đổi tên', onclick: function () { areaDialog(a); } }),
            h('button', { class: 'btn sm danger', type: 'button', text: 'Xoá', onclick: function () { deleteArea(a); } }),
            h('button', { class: 'btn sm', type: 'button', text: '+ Bàn', onclick: function () { tableEditor(null, a.id); } }))),
        a.tables.length ? h('div', { class: 'table-list' }, a.tables.map(function (t, k) {
          return h('div', { class: 'table-row', 'data-id': String(t.id) },
            h('strong', { text: t.name }),
            h('span', { class: 'muted', text: t.seats + ' ghế' + (t.busy ? ' · có khách' : '') }),
            h('span', { class: 'nowrap right' },
              h('button', { class: 'icon-btn sm', type: 'button', title: 'Lên', 'aria-label': 'Lên', text: '▲', disabled: k === 0, onclick: function () { swapTables(a, k, k - 1); } }),
              h('button', { class: 'icon-btn sm', type: 'button', title: 'Xuống', 'aria-label': 'Xuống', text: '▼', disabled: k === a.tables.length - 1, onclick: function () { swapTables(a, k, k + 1); } }),
              h('button', { class: 'btn sm', type: 'button', text: 'Sửa', onclick: function () { tableEditor(t, a.id); } })));
        })) : h('p', { class: 'muted', text: 'Chưa có bàn' }));
    }));
}

function areaDialog(area) {
  const name = h('input', { id: 'areaName', class: 'input', type: 'text', maxlength: '80', value: area ? area.name : '', autocomplete: 'off' });
  const err = h('div', { class: 'form-err', role: 'alert' });
  const save = h('button', { id: 'areaSave', class: 'btn primary', type: 'button', text: 'Lưu' });
  async function run() {
    const n = name.value.trim();
    if (!n) { err.textContent = 'Nhập tên'; return; }
    save.disabled = true;
    try {
      if (area) await api('PUT', '/api/admin/areas/' + area.id, { name: n });
      else await api('POST', '/api/admin/areas', { name: n });
    } catch (e) {
      err.textContent = e.message;
      save.disabled = false;
      return;
    }
    closeModal();
    loadMenuPage();
  }
  save.addEventListener('click', run);
  name.addEventListener('keydown', function (e) { if (e.key === 'Enter') { e.preventDefault(); run(); } });
  openModal(modalShell(area ? 'Đổi tên khu vực' : 'Tên khu vực mới', [menuField('Tên khu vực', name), err],
    [h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save], true));
}

async function deleteArea(a) {
  if (!(await confirmOver('Xoá khu vực', 'Xoá khu “' + a.name + '”?'))) return;
  try { await api('DELETE', '/api/admin/areas/' + a.id); } catch (e) { fail(e); return; }
  toast('Đã xoá');
  loadMenuPage();
}

function tableEditor(t, areaId) {
  const name = h('input', { id: 'tableName', class: 'input', type: 'text', maxlength: '80', value: t ? t.name : '', autocomplete: 'off' });
  const seats = h('input', { id: 'tableSeats', class: 'input', type: 'number', min: '1', max: '100', value: t ? String(t.seats) : '4' });
  const area = menuSelect((menuPage.floor || []).map(function (a) { return [a.id, a.name]; }), t ? t.area_id : areaId, { id: 'tableArea' });
  const err = h('div', { class: 'form-err', role: 'alert' });
  const save = h('button', { id: 'tableSave', class: 'btn primary', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    err.textContent = '';
    const body = { name: name.value, seats: seats.value.trim() === '' ? 4 : parseInt(seats.value, 10) || 0, area_id: Number(area.value) };
    await dialogSave(save, err, async function () {
      if (t) await api('PUT', '/api/admin/tables/' + t.id, body);
      else await api('POST', '/api/admin/tables', body);
    }, 'Đã lưu bàn', loadMenuPage);
  });
  const foot = [];
  if (t) {
    foot.push(deleteButton(null, 'Xoá bàn', 'Xoá ' + t.name + '?', '/api/admin/tables/' + t.id, err, 'Đã xoá ' + t.name, loadMenuPage));
  }
  foot.push(h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save);
  openModal(modalShell(t ? 'Sửa ' + t.name : 'Thêm bàn', [menuField('Tên bàn', name), menuField('Số ghế', seats), menuField('Khu vực', area), err], foot));
}

// ---------- Import wizard ----------

const IMPORT_STEPS = ['Tải file mẫu', 'Tải file lên', 'Xem trước', 'Xác nhận'];
const IMPORT_ACTION = { create: 'Thêm', update: 'Cập nhật', unchanged: 'Giữ nguyên', '': 'Lỗi' };

// opts (all optional): preview and token of a finished preview, title, file name, onClose.
export function importWizard(opts) {
  opts = opts || {};
  const w = { step: opts.preview ? 3 : 1, preview: opts.preview || null, token: opts.token || '', file: opts.fileName || '', busy: false, done: null, msg: '' };
  const steps = h('ol', { class: 'wiz-steps' });
  const body = h('div', { class: 'wiz-body', id: 'importBody' });
  const foot = h('div', { class: 'modal-foot' });

  function fileChooser(label, primary) {
    const input = h('input', { type: 'file', accept: '.xlsx,.csv,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet,text/csv', class: 'file-input', id: 'importFile' });
    input.addEventListener('change', function () { if (input.files.length) upload(input.files[0]); });
    return h('label', { class: 'btn' + (primary ? ' primary' : '') }, label, input);
  }

  async function upload(file) {
    w.step = 2;
    w.file = file.name;
    w.msg = '';
    w.busy = true;
    draw();
    const form = new FormData();
    form.append('file', file);
    let r;
    try {
      r = await postForm('/api/menu/import', form);
    } catch (e) {
      w.busy = false;
      w.msg = e.message;
      draw();
      return;
    }
    w.busy = false;
    w.preview = (r && r.preview) || null;
    w.token = (r && r.token) || '';
    w.step = 3;
    draw();
  }

  async function confirm() {
    w.busy = true;
    w.msg = '';
    w.step = 4;
    draw();
    let r;
    try {
      r = await api('POST', '/api/menu/import/confirm', { token: w.token });
    } catch (e) {
      w.busy = false;
      w.token = '';
      w.msg = e.message;
      if (e.body && e.body.preview) w.preview = e.body.preview;
      w.step = 3;
      draw();
      return;
    }
    w.busy = false;
    const s = (r && r.preview && r.preview.summary) || {};
    w.done = s;
    toast('Đã nhập: ' + (s.create_items || 0) + ' món mới, ' + (s.update_items || 0) + ' món cập nhật');
    state.menuStale = true;
    if (typeof loadMenu === 'function') loadMenu();
    if (state.page === 'menu') loadMenuPage();
    draw();
  }

  function drawSteps() {
    replaceKids(steps, IMPORT_STEPS.map(function (t, i) {
      const n = i + 1;
      const cls = w.done || n < w.step ? ' done' : n === w.step ? ' on' : '';
      return h('li', { class: 'wiz-step' + cls, 'data-step': String(n) },
        h('span', { class: 'wiz-n', text: String(n) }), h('span', { text: t }));
    }));
  }

  function step1() {
    return [
      h('ol', { class: 'steps' },
        h('li', {}, 'Tải ', h('a', { href: '/api/menu/template.xlsx', download: '', text: 'file mẫu' }), ' hoặc ',
          h('a', { href: '/api/menu/export.xlsx', download: '', text: 'xuất thực đơn hiện tại' }), '.'),
        h('li', { text: 'Điền sheet “Món” và “Tuỳ chọn” (giá ghi 35000, 35.000 hoặc 35k).' }),
        h('li', { text: 'Tải file .xlsx hoặc .csv lên.' }),
        h('li', { text: 'Kiểm tra bản xem trước rồi bấm xác nhận.' })),
      h('p', { class: 'muted', text: 'Món trùng danh mục + tên (không phân biệt hoa thường, dấu) sẽ được cập nhật, món mới được thêm, món không có trong file được giữ nguyên. Hoá đơn cũ giữ giá cũ.' }),
    ];
  }

  function chip(text, cls) { return h('span', { class: 'tag ' + (cls || '') , text: text }); }

  function step3() {
    const p = w.preview || { items: [], groups: [], errors: [], summary: {} };
    const s = p.summary || {};
    const newCats = s.new_categories || [];
    const chips = h('div', { class: 'chips wiz-chips' },
      chip((s.create_items || 0) + ' món mới', 'ok'),
      chip((s.update_items || 0) + ' món cập nhật', 'warn'),
      chip((s.unchanged || 0) + ' giữ nguyên', 'off'),
      newCats.length ? chip(newCats.length + ' danh mục mới: ' + newCats.join(', '), 'ok') : null,
      (s.create_groups || s.update_groups) ? chip((s.create_groups || 0) + ' nhóm tuỳ chọn mới, ' + (s.update_groups || 0) + ' cập nhật', 'ok') : null,
      s.error_rows ? chip(s.error_rows + ' dòng lỗi', 'bad') : null);
    const items = p.items || [], groups = p.groups || [];
    const itemTable = items.length ? h('table', { class: 'tbl preview', id: 'importItems' },
      h('thead', {}, h('tr', {}, ['Dòng', 'Việc', 'Danh mục', 'Tên món', 'Giá', 'Khu chế biến', 'Tuỳ chọn', 'Thay đổi / lỗi'].map(function (t) { return h('th', { text: t }); }))),
      h('tbody', {}, items.map(function (it) {
        const bad = it.errors && it.errors.length;
        return h('tr', { class: bad ? 'bad-row' : null },
          h('td', { text: String(it.row) }),
          h('td', { text: IMPORT_ACTION[it.action || ''] || it.action }),
          h('td', { text: it.category }),
          h('td', { text: it.name }),
          h('td', { class: 'num', text: it.old_price !== undefined && it.old_price !== null ? money(it.old_price) + ' → ' + money(it.price) : money(it.price) }),
          h('td', { text: STATION_LABEL[it.station] || it.station || '' }),
          h('td', { text: (it.groups || []).join(', ') + (it.hidden ? ' · ẩn' : '') }),
          h('td', { text: (bad ? it.errors : it.changes || []).join('; ') }));
      }))) : null;
    const groupTable = groups.length ? [h('h3', { class: 'wiz-sub', text: 'Sheet Tuỳ chọn' }), h('table', { class: 'tbl preview', id: 'importGroups' },
      h('thead', {}, h('tr', {}, ['Dòng', 'Việc', 'Nhóm', 'Kiểu', 'Lựa chọn', 'Lỗi'].map(function (t) { return h('th', { text: t }); }))),
      h('tbody', {}, groups.map(function (g) {
        const bad = g.errors && g.errors.length;
        return h('tr', { class: bad ? 'bad-row' : null },
          h('td', { text: String(g.row) }),
          h('td', { text: IMPORT_ACTION[g.action || ''] || g.action }),
          h('td', { text: g.name }),
          h('td', { text: (g.multi ? 'Chọn nhiều' : 'Chọn 1') + (g.required ? ' · bắt buộc' : '') }),
          h('td', { text: (g.options || []).join(', ') }),
          h('td', { text: (g.errors || []).join('; ') }));
      })))] : null;
    if (typeof tableLabels === 'function') {
      if (itemTable) tableLabels(itemTable);
      if (groupTable) tableLabels(groupTable[1]);
    }
    return [
      h('p', { class: 'wiz-file' }, h('strong', { text: w.file || 'Bản xem trước' })),
      chips,
      (p.errors || []).length ? h('ul', { class: 'alert bad' }, p.errors.map(function (e) { return h('li', { text: e }); })) : null,
      s.error_rows ? h('p', { class: 'alert bad', text: 'Có ' + s.error_rows + ' dòng lỗi (tô đỏ). Sửa trong file Excel rồi tải lên lại — chưa có gì được thay đổi.' }) : null,
      itemTable ? h('div', { class: 'tbl-scroll' }, itemTable) : null,
      groupTable ? [groupTable[0], h('div', { class: 'tbl-scroll' }, groupTable[1])] : null,
    ];
  }

  function step4() {
    if (w.busy || !w.done) return [h('p', { class: 'muted', text: 'Đang nhập…' })];
    const s = w.done;
    return [h('div', { class: 'wiz-done' }, icon('check', 'big'),
      h('strong', { text: 'Đã nhập: ' + (s.create_items || 0) + ' món mới, ' + (s.update_items || 0) + ' món cập nhật' }))];
  }

  function draw() {
    drawSteps();
    let content;
    if (w.step === 1) content = step1();
    else if (w.step === 2) content = [h('p', { class: 'muted', text: w.busy ? 'Đang đọc file…' : '' })];
    else if (w.step === 3) content = step3();
    else content = step4();
    replaceKids(body, w.msg ? h('p', { class: 'alert bad', role: 'alert', text: w.msg }) : null, content);
    const buttons = [];
    if (w.step === 4 && w.done) {
      buttons.push(h('button', { class: 'btn primary', type: 'button', text: 'Xong', id: 'importDone', onclick: function () { closeModal(); } }));
    } else if (w.step === 3) {
      buttons.push(fileChooser('Tải file khác…', false));
      buttons.push(h('button', {
        id: 'importConfirm', class: 'btn primary', type: 'button', disabled: !w.token || w.busy,
        text: w.token ? 'Xác nhận nhập' : 'Còn lỗi — chưa nhập được', onclick: confirm,
      }));
    } else if (w.step !== 4) {
      buttons.push(h('button', { class: 'btn ghost', type: 'button', text: 'Đóng', onclick: function () { closeModal(); } }));
      if (!w.busy) buttons.push(fileChooser('Chọn file…', true));
    }
    replaceKids(foot, buttons);
  }

  draw();
  const box = modalShell(opts.title || 'Nhập thực đơn từ Excel', [steps, body], null);
  box.classList.add('wide');
  append(box, foot);
  openModal(box, function () { if (opts.onClose) opts.onClose(w.done); });
}

// The sidebar entry (the shell draws it once the owner is signed in); the forms open as side sheets.
categoryEditor = sheetify(categoryEditor);
itemEditor = sheetify(itemEditor);
groupEditor = sheetify(groupEditor);
tableEditor = sheetify(tableEditor);

register({
  id: 'menu', open: openMenuPage, load: loadMenuPage, events: ['menu', 'floor'],
  nav: { id: 'navMenu', label: 'Thực đơn', icon: 'cup', group: 'goods', rank: 10 },
});
