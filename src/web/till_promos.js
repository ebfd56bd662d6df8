// Promotions on the till: the combos on sale as the menu's last tab, the strip of promotions running
// now, a combo added to the bill, and the recompute of a bill whose promotions a pre-bill froze.
// The server prices everything; the till only shows what it answers.

import { state } from './state.js';
import { api, askOwnerPIN, fail, h, money, scheduleRefresh, toast } from './app.js';
import { drawTill, loadMenu, placeOf, refresh, till } from './till.js';
import { ensureBill } from './till_bill.js';

export const COMBO_TAB = 'combo';

// What is on offer now; a failure counts as no combos and nothing running.
export async function loadLivePromos() {
  let r = null;
  try { r = await api('GET', '/api/promotions/live'); } catch (e) { r = null; }
  till.live = { combos: (r && r.combos) || [], running: (r && r.running) || [] };
}

export function comboTabShown() { return !!(till.live && till.live.combos.length) && !state.soldOutMode; }

function channelBill(cur) { return !!(cur && (cur.channel || (cur.bill && cur.bill.channel_id))); }

// "Khuyến mãi đang chạy: Happy hour -20% · Giờ vàng", or nothing.
export function promoStrip() {
  const run = (till.live && till.live.running) || [];
  if (!run.length) return null;
  return h('div', { id: 'tillPromos', class: 'promo-strip', text: 'Khuyến mãi đang chạy: ' + run.map(function (p) { return p.label || p.name; }).join(' · ') });
}

// "2× Trà đào + Bánh mì": the count only above 1.
function comboParts(c) {
  return (c.items || []).map(function (i) { return (i.qty > 1 ? i.qty + '× ' : '') + (i.name || ''); }).join(' + ');
}

// The tiles of the Combo tab; a delivery-app bill gets the notice instead.
export function comboTiles() {
  if (channelBill(state.cur)) {
    return h('div', { class: 'combo-none' }, h('strong', { text: 'Không áp dụng combo' }),
      h('p', { class: 'muted', text: 'Đơn app giao hàng không áp dụng combo của quán.' }));
  }
  return till.live.combos.map(function (c) {
    return h('button', { class: 'mi combo' + (c.sold_out ? ' out' : ''), type: 'button', 'data-combo': c.id, onclick: function () { addCombo(c); } },
      h('span', { class: 'mi-name', text: c.name }),
      h('span', { class: 'mi-parts', text: comboParts(c) }),
      h('span', { class: 'mi-price num' },
        c.sold_out ? 'Có món đã hết' : money(c.price),
        !c.sold_out && c.regular > c.price ? h('s', { class: 'mi-regular', text: money(c.regular) }) : null));
  });
}

async function addCombo(c) {
  if (c.sold_out) { toast(c.name + ': có món đã hết', true); return; }
  const cur = state.cur;
  if (!cur) { toast('Chọn bàn hoặc “Mang về” trước', true); return; }
  try {
    const id = await ensureBill(cur);
    const b = await api('POST', '/api/orders/' + id + '/combo', { promotion_id: c.id });
    if (state.cur === cur) { cur.bill = b; cur.label = placeOf(b); }
    toast('Đã thêm ' + c.name);
    drawTill();
    scheduleRefresh();
  } catch (e) {
    fail(e);
    // A dish sold out or a combo past its hours since the list was read: read what is on offer again.
    if (e.code === 'sold_out' || e.code === 'invalid') loadMenu();
    refresh();
  }
}

// The row under the totals of an open bill whose promotions a pre-bill froze.
export function frozenPromosRow(b) {
  if (!b || !b.promos_frozen || b.status !== 'open') return null;
  return h('div', { class: 'sum-row promo-frozen' }, h('span', { text: 'Khuyến mãi giữ theo phiếu tạm tính' }),
    h('button', { id: 'tillRecompute', class: 'btn sm', type: 'button', text: 'Tính lại KM', onclick: function () { recomputePromos(b); } }));
}

// Asks without a PIN first; a lower total after a pre-bill needs the owner's.
export async function recomputePromos(b) {
  const path = '/api/orders/' + b.id + '/promos/recompute';
  let done = false;
  try {
    await api('POST', path, { owner_pin: '' });
    done = true;
  } catch (e) {
    if (e.code !== 'prebill_pin') { fail(e); refresh(); return; }
    done = await askOwnerPIN('Tính lại khuyến mãi', 'Hoá đơn đã in tạm tính: khuyến mãi mới làm giảm tiền, cần PIN chủ quán.', function (pin) {
      return api('POST', path, { owner_pin: pin });
    });
  }
  if (done) toast('Đã tính lại khuyến mãi');
  refresh();
}
