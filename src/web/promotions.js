// The owner's promotions page: one card per promotion with its rule and schedule, the edit dialog
// per kind and the happy-hour preset. Loaded after menu_admin.js, whose form helpers it uses.

import { register } from './registry.js';
import { deleteButton, dotted, menuField, menuSelect, parsePrice } from './menu_admin.js';
import { $, api, closeModal, dialogSave, fail, h, modalShell, money, openModal, openPage, pageFill, pageLoad, replaceKids, toast } from './app.js';

const promoPage = { list: [], menu: [], seq: 0 };

const PROMO_KINDS = [['discount', 'Giảm giá món'], ['bxgy', 'Mua X tặng Y'], ['combo', 'Combo'], ['threshold', 'Giảm theo tổng hoá đơn']];
// Weekday toggles in the shop's order: Monday first, Sunday (bit 0) last.
const PROMO_DAYS = [[1, 'T2'], [2, 'T3'], [3, 'T4'], [4, 'T5'], [5, 'T6'], [6, 'T7'], [0, 'CN']];

function promoKindLabel(kind) {
  const k = PROMO_KINDS.find(function (x) { return x[0] === kind; });
  return k ? k[1] : kind;
}

// Names by id from the menu: categories and items.
function promoNames() {
  const cats = {}, items = {};
  promoPage.menu.forEach(function (c) {
    cats[c.id] = c.name;
    (c.items || []).forEach(function (it) { items[it.id] = it.name; });
  });
  return { cats: cats, items: items };
}

function promoTargets(catIds, itemIds, none) {
  const n = promoNames();
  const names = (catIds || []).map(function (id) { return n.cats[id] || '#' + id; })
    .concat((itemIds || []).map(function (id) { return n.items[id] || '#' + id; }));
  return names.length ? names.join(', ') : none;
}

export function promoValue(c) { return c.value_type === 'percent' ? c.value + '%' : money(c.value); }

function promoRuleText(p) {
  const c = p.config || {};
  if (p.kind === 'discount') {
    return 'Giảm ' + promoValue(c) + (c.value_type === 'amount' ? '/món' : '') + ' · ' + promoTargets(c.category_ids, c.item_ids, 'mọi món');
  }
  if (p.kind === 'threshold') {
    return 'Hoá đơn từ ' + money(c.min_total) + ' giảm ' + promoValue(c) + (c.max_discount ? ' (tối đa ' + money(c.max_discount) + ')' : '');
  }
  if (p.kind === 'bxgy') {
    const pct = c.get_percent || 100;
    return 'Mua ' + c.buy_qty + ' ' + promoTargets(c.buy_category_ids, c.buy_item_ids, 'mọi món') + ' → ' + c.get_qty + ' ' +
      promoTargets(c.get_category_ids, c.get_item_ids, 'cùng món') + (pct < 100 ? ' giảm ' + pct + '%' : ' miễn phí') + (c.repeat ? ' · lặp lại' : '');
  }
  if (p.kind === 'combo') {
    const n = promoNames();
    return (c.combo_items || []).map(function (ci) {
      return (ci.qty > 1 ? ci.qty + '× ' : '') + (ci.name || n.items[ci.item_id] || '#' + ci.item_id);
    }).join(' + ') + ' = ' + money(c.combo_price);
  }
  return '';
}

// "2026-12-18" as "18/12/2026".
function promoDate(d) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(d || '');
  return m ? m[3] + '/' + m[2] + '/' + m[1] : d;
}

function promoScheduleText(p) {
  const parts = [];
  const mask = p.weekdays || 127;
  if (mask !== 127) parts.push(PROMO_DAYS.filter(function (d) { return mask & (1 << d[0]); }).map(function (d) { return d[1]; }).join(','));
  if (p.time_from || p.time_to) parts.push(p.time_from + '–' + p.time_to);
  if (p.date_from || p.date_to) parts.push((p.date_from ? promoDate(p.date_from) : '…') + ' → ' + (p.date_to ? promoDate(p.date_to) : '…'));
  return parts.length ? parts.join(' · ') : 'Mọi lúc';
}

function promoMetaText(p) {
  let s = promoScheduleText(p);
  if (p.priority) s += ' · ưu tiên ' + p.priority;
  if (p.max_per_day) s += ' · tối đa ' + p.max_per_day + ' HĐ/ngày';
  return s + ' · hôm nay dùng ' + (p.used_today || 0) + ' HĐ';
}

export function openPromosPage() {
  openPage('promos', 'Khuyến mãi');
  replaceKids($('pageTools'), h('button', { id: 'promoHappy', class: 'btn', type: 'button', text: '+ Happy hour', onclick: function () { promoDialog(null, true); } }),
    h('button', { id: 'promoAdd', class: 'btn primary', type: 'button', text: '+ Thêm khuyến mãi', onclick: function () { promoDialog(null, false); } }));
  loadPromosPage();
}

async function loadPromosPage() {
  const res = await pageLoad('promos', promoPage, ['/api/promotions', '/api/menu?system=1']);
  if (!res) return;
  promoPage.list = Array.isArray(res[0]) ? res[0] : [];
  promoPage.menu = Array.isArray(res[1]) ? res[1] : [];
  pageFill([
    h('p', { class: 'muted', text: 'Khuyến mãi tự áp dụng khi bán (không cần PIN). Mỗi món chỉ nhận 1 khuyến mãi không cộng dồn (ưu tiên cao hơn, rồi giảm nhiều hơn) cộng các khuyến mãi “cộng dồn”; giảm theo tổng hoá đơn tính sau cùng. In tạm tính thì khuyến mãi được giữ nguyên; khuyến mãi mới chỉ áp dụng khi bấm “Tính lại KM”.' }),
    promoPage.list.length ? h('div', { id: 'promoList' }, promoPage.list.map(promoCard))
      : h('p', { id: 'promoEmpty', class: 'muted', text: 'Chưa có khuyến mãi nào' }),
  ]);
}

function promoCard(p) {
  return h('div', { class: 'card promo-card' + (p.active ? '' : ' promo-off'), 'data-promo-id': String(p.id) },
    h('div', { class: 'card-head' },
      h('h2', { class: 'card-title chan-title' }, p.name,
        h('span', { class: 'badge off promo-kind', text: promoKindLabel(p.kind) }),
        p.stackable ? h('span', { class: 'badge ok', text: 'cộng dồn' }) : null),
      h('div', { class: 'chan-btns' },
        h('button', { class: 'btn sm promo-toggle', type: 'button', text: p.active ? 'Tắt' : 'Bật', onclick: function () { promoToggle(p); } }),
        h('button', { class: 'btn sm promo-edit', type: 'button', text: 'Sửa', onclick: function () { promoDialog(p, false); } }))),
    h('p', { class: 'promo-rule', text: promoRuleText(p) }),
    h('p', { class: 'promo-when muted', text: promoMetaText(p) }));
}

// The whole record with the switch inverted; a record that no longer validates says why.
async function promoToggle(p) {
  const body = Object.assign({}, p, { active: !p.active });
  delete body.used_today;
  try {
    await api('PUT', '/api/promotions/' + p.id, body);
  } catch (e) {
    fail(e);
    return;
  }
  toast((p.active ? 'Đã tắt ' : 'Đã bật ') + p.name);
  loadPromosPage();
}

// Chips that toggle ids on and off.
function promoChips(id, options, chosen) {
  const set = {};
  (chosen || []).forEach(function (x) { set[x] = true; });
  const box = h('div', { class: 'chip-row', id: id }, options.map(function (o) {
    const chip = h('button', { class: 'chip' + (set[o.id] ? ' on' : ''), type: 'button', 'data-id': String(o.id), text: o.name });
    chip.addEventListener('click', function () { set[o.id] = !set[o.id]; chip.classList.toggle('on', !!set[o.id]); });
    return chip;
  }));
  box.value = function () { return options.filter(function (o) { return set[o.id]; }).map(function (o) { return o.id; }); };
  return box;
}

// Combo chips: each tap counts 0, 1, 2, 3 and back to 0.
function promoComboChips(items, chosen) {
  const count = {};
  (chosen || []).forEach(function (ci) { count[ci.item_id] = ci.qty; });
  const box = h('div', { class: 'chip-row', id: 'promoComboItems' }, items.map(function (it) {
    const chip = h('button', { class: 'chip', type: 'button', 'data-id': String(it.id), title: 'Chạm để tăng số lượng (0–3)' });
    const draw = function () {
      const n = count[it.id] || 0;
      chip.classList.toggle('on', n > 0);
      chip.textContent = (n > 0 ? n + '× ' : '') + it.name;
    };
    chip.addEventListener('click', function () { count[it.id] = ((count[it.id] || 0) + 1) % 4; draw(); });
    draw();
    return chip;
  }));
  box.value = function () {
    return items.filter(function (it) { return count[it.id] > 0; }).map(function (it) { return { item_id: it.id, qty: count[it.id] }; });
  };
  return box;
}

// A labelled group of chips: a <label> would pass clicks on its text to the first chip.
function promoGroup(label, control) {
  return h('div', { class: 'field' }, h('span', { class: 'field-label', text: label }), control);
}

function promoMoneyInput(id, value, placeholder) {
  const input = h('input', { class: 'input', id: id, type: 'text', inputmode: 'numeric', placeholder: placeholder || '', value: value ? dotted(value) : '' });
  input.addEventListener('blur', function () { const v = parsePrice(input.value); if (v) input.value = dotted(v); });
  return input;
}
function promoMoney(input) { return parsePrice(input.value) || 0; }

function promoNumber(id, value, attrs) {
  return h('input', Object.assign({ class: 'input', id: id, type: 'number', value: String(value) }, attrs || {}));
}

function promoDialog(p, happy) {
  const isNew = !p;
  const c = (p && p.config) || {};
  const items = [], cats = [];
  promoPage.menu.forEach(function (cat) {
    cats.push({ id: cat.id, name: cat.name });
    (cat.items || []).forEach(function (it) { items.push(it); });
  });
  const fixed = items.filter(function (it) { return !it.price_mode || it.price_mode === 'fixed'; });

  const name = h('input', { class: 'input', id: 'promoName', type: 'text', maxlength: '60', autocomplete: 'off', placeholder: 'VD: Happy hour 14h–17h', value: isNew ? (happy ? 'Happy hour' : '') : p.name });
  const kind = menuSelect(PROMO_KINDS, isNew ? 'discount' : p.kind, { id: 'promoKind' });
  if (!isNew) kind.disabled = true;
  const active = h('input', { type: 'checkbox', id: 'promoActive', checked: isNew ? true : !!p.active });
  const stack = h('input', { type: 'checkbox', id: 'promoStack', checked: !isNew && !!p.stackable });
  const timeFrom = h('input', { class: 'input', id: 'promoFrom', type: 'time', value: isNew ? (happy ? '14:00' : '') : p.time_from });
  const timeTo = h('input', { class: 'input', id: 'promoTo', type: 'time', value: isNew ? (happy ? '17:00' : '') : p.time_to });
  const dateFrom = h('input', { class: 'input', id: 'promoDateFrom', type: 'date', value: isNew ? '' : p.date_from });
  const dateTo = h('input', { class: 'input', id: 'promoDateTo', type: 'date', value: isNew ? '' : p.date_to });
  const mask = isNew || !p.weekdays ? 127 : p.weekdays;
  const days = PROMO_DAYS.map(function (d) {
    const chip = h('button', { class: 'chip' + (mask & (1 << d[0]) ? ' on' : ''), type: 'button', 'data-day': String(d[0]), text: d[1] });
    chip.addEventListener('click', function () { chip.classList.toggle('on'); });
    return chip;
  });
  const priority = promoNumber('promoPriority', isNew ? 0 : p.priority, { min: '-100', max: '100' });
  const perDay = promoNumber('promoMaxPerDay', isNew ? 0 : p.max_per_day, { min: '0' });

  const valueKind = [['percent', 'Giảm %'], ['amount', 'Giảm số tiền']];
  const vType = menuSelect(valueKind, c.value_type || 'percent', { id: 'promoValueType' });
  const valueText = function () {
    if (isNew && happy) return '20';
    if (!c.value) return '';
    return c.value_type === 'amount' ? dotted(c.value) : String(c.value);
  };
  const value = h('input', { class: 'input', id: 'promoValue', type: 'text', inputmode: 'numeric', placeholder: 'VD: 20 (%) hoặc 5.000', value: valueText() });
  const discCats = promoChips('promoCats', cats, c.category_ids);
  const discItems = promoChips('promoItems', items, c.item_ids);
  const minTotal = promoMoneyInput('promoMinTotal', c.min_total, 'VD: 300.000');
  const maxDisc = promoMoneyInput('promoMaxDiscount', c.max_discount, 'Không giới hạn');
  const buyQty = promoNumber('promoBuyQty', c.buy_qty || 2, { min: '1', max: '100' });
  const getQty = promoNumber('promoGetQty', c.get_qty || 1, { min: '1', max: '100' });
  const getPct = promoNumber('promoGetPct', c.get_percent || 100, { min: '1', max: '100' });
  const repeat = h('input', { type: 'checkbox', id: 'promoRepeat', checked: isNew ? true : !!c.repeat });
  const buyItems = promoChips('promoBuyItems', items, c.buy_item_ids);
  const buyCats = promoChips('promoBuyCats', cats, c.buy_category_ids);
  const getItems = promoChips('promoGetItems', items, c.get_item_ids);
  const comboItems = promoComboChips(fixed, c.combo_items);
  const comboPrice = promoMoneyInput('promoComboPrice', c.combo_price, 'VD: 59.000');

  const valueType2 = menuSelect(valueKind, c.value_type || 'percent', { id: 'promoValueType2' });
  const value2 = h('input', { class: 'input', id: 'promoValue2', type: 'text', inputmode: 'numeric', placeholder: 'VD: 20 (%) hoặc 5.000', value: p && p.kind === 'threshold' ? valueText() : '' });
  const sections = {
    discount: h('div', { class: 'promo-sec', 'data-kind': 'discount' },
      h('div', { class: 'field-row' }, menuField('Kiểu giảm', vType), menuField('Mức giảm', value)),
      promoGroup('Áp dụng cho danh mục (để trống cả hai = mọi món)', discCats),
      promoGroup('Hoặc món', discItems)),
    threshold: h('div', { class: 'promo-sec', 'data-kind': 'threshold' },
      menuField('Hoá đơn từ', minTotal),
      h('div', { class: 'field-row' }, menuField('Kiểu giảm', valueType2), menuField('Mức giảm', value2)),
      menuField('Giảm tối đa', maxDisc)),
    bxgy: h('div', { class: 'promo-sec', 'data-kind': 'bxgy' },
      h('div', { class: 'field-row' }, menuField('Mua (số lượng)', buyQty), menuField('Tặng (số lượng)', getQty)),
      menuField('Món tặng giảm %', getPct),
      h('label', { class: 'check' }, repeat, ' Lặp lại (mua 4 tặng 2…)'),
      promoGroup('Món phải mua', buyItems),
      promoGroup('Hoặc danh mục phải mua', buyCats),
      promoGroup('Món được tặng (để trống = cùng món đã mua, tặng món rẻ nhất)', getItems)),
    combo: h('div', { class: 'promo-sec', 'data-kind': 'combo' },
      promoGroup('Món trong combo (chạm để tăng số lượng)', comboItems),
      menuField('Giá combo', comboPrice),
      h('p', { class: 'muted small', text: 'Thu ngân chọn combo ở thẻ “Combo”; các món vẫn in phiếu ở bar/bếp như thường.' })),
  };
  const showKind = function () {
    Object.keys(sections).forEach(function (k) { sections[k].classList.toggle('hidden', k !== kind.value); });
  };
  kind.addEventListener('change', showKind);
  showKind();

  // A percentage is a whole number; an amount is read as money. Unreadable counts as 0.
  const readValue = function (typeSel, input) {
    if (typeSel.value === 'percent') { const n = parseInt(String(input.value).replace(/[^\d]/g, ''), 10); return isNaN(n) ? 0 : n; }
    return promoMoney(input);
  };
  const config = function () {
    const k = kind.value;
    if (k === 'discount') return { value_type: vType.value, value: readValue(vType, value), category_ids: discCats.value(), item_ids: discItems.value() };
    if (k === 'threshold') return { value_type: valueType2.value, value: readValue(valueType2, value2), min_total: promoMoney(minTotal), max_discount: promoMoney(maxDisc) };
    if (k === 'bxgy') {
      return { buy_item_ids: buyItems.value(), buy_category_ids: buyCats.value(), get_item_ids: getItems.value(),
        buy_qty: Number(buyQty.value) || 0, get_qty: Number(getQty.value) || 0, get_percent: Number(getPct.value) || 100, repeat: repeat.checked };
    }
    return { combo_items: comboItems.value(), combo_price: promoMoney(comboPrice) };
  };

  const err = h('div', { class: 'form-err', id: 'promoErr', role: 'alert' });
  const save = h('button', { class: 'btn primary', id: 'promoSave', type: 'button', text: 'Lưu' });
  save.addEventListener('click', async function () {
    err.textContent = '';
    let weekdays = 0;
    days.forEach(function (chip) { if (chip.classList.contains('on')) weekdays |= 1 << Number(chip.dataset.day); });
    const body = {
      name: name.value, kind: kind.value, active: active.checked, stackable: stack.checked,
      priority: parseInt(priority.value, 10) || 0, max_per_day: parseInt(perDay.value, 10) || 0,
      date_from: dateFrom.value, date_to: dateTo.value, time_from: timeFrom.value, time_to: timeTo.value,
      weekdays: weekdays, config: config(),
    };
    await dialogSave(save, err, async function () {
      if (isNew) await api('POST', '/api/promotions', body); else await api('PUT', '/api/promotions/' + p.id, body);
    }, 'Đã lưu ' + name.value.trim(), loadPromosPage);
  });

  const foot = [];
  if (!isNew) {
    foot.push(deleteButton('promoDelete', 'Xoá khuyến mãi', 'Xoá khuyến mãi “' + p.name + '”? Hoá đơn cũ vẫn giữ số tiền đã giảm.', '/api/promotions/' + p.id, err, 'Đã xoá', loadPromosPage));
  }
  foot.push(h('button', { class: 'btn ghost', type: 'button', text: 'Huỷ', onclick: function () { closeModal(); } }), save);
  const box = modalShell(isNew ? 'Thêm khuyến mãi' : 'Sửa khuyến mãi · ' + p.name, [
    menuField('Tên (in trên hoá đơn)', name),
    menuField('Loại', kind),
    h('label', { class: 'check' }, active, ' Đang bật'),
    h('label', { class: 'check' }, stack, ' Cộng dồn với khuyến mãi khác'),
    h('fieldset', { class: 'promo-when-set' },
      h('legend', { text: 'Thời gian áp dụng (giờ quán)' }),
      h('div', { class: 'field-row' }, menuField('Từ giờ', timeFrom), menuField('Đến giờ (qua nửa đêm được)', timeTo)),
      h('div', { class: 'field-row' }, menuField('Từ ngày', dateFrom), menuField('Đến ngày', dateTo)),
      h('div', { class: 'muted small', text: 'Ngày trong tuần:' }),
      h('div', { class: 'chip-row', id: 'promoDays' }, days)),
    h('div', { class: 'field-row' }, menuField('Độ ưu tiên', priority), menuField('Tối đa hoá đơn / ngày (0 = không giới hạn)', perDay)),
    sections.discount, sections.threshold, sections.bxgy, sections.combo,
    err,
  ], foot);
  box.classList.add('wide');
  openModal(box);
}

register({
  id: 'promos', open: openPromosPage, load: loadPromosPage, events: ['promotions'],
  nav: { id: 'navPromos', label: 'Khuyến mãi', icon: 'plus', group: 'goods', rank: 30 },
});
