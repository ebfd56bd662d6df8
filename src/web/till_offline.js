// The till's side of the queue of unsent dishes (OfflineQ in offline_queue.js): it queues adds
// and sends while the server is away, shows them, replays them in order when it answers again and
// lets the waiter decide about those the server refused. Loaded after the till scripts.

import { state } from './state.js';
import { register } from './registry.js';
import * as OfflineQ from './offline_queue.js';
import { $, closeAllModals, closeModal, conn, fmtWeight, h, modalOpen, modalPush, modalShell, money, openModal, setConn, show, showLogin, toast } from './app.js';
import { drawTill, refresh } from './till.js';

export const offq = { q: [], staff: null, replaying: false, timer: null, copies: {} };

function offqLoad() {
  offq.staff = state.me ? state.me.id : 0;
  let text = null;
  try { text = localStorage.getItem(OfflineQ.storageKey(offq.staff)); } catch (e) { text = null; }
  offq.q = OfflineQ.parseQueue(text);
}

// A full or blocked storage keeps the queue in memory for the page's life.
function offqSave() {
  try { localStorage.setItem(OfflineQ.storageKey(offq.staff), JSON.stringify(offq.q)); } catch (e) { /* kept in memory */ }
  drawTill();
}

export function newKey() { return OfflineQ.uuid(); }

export function offlineWantsAdd(cur) { return !conn.ok || OfflineQ.hasPending(offq.q, OfflineQ.targetOf(cur)); }
export function offlineWantsSend(cur) { return !conn.ok || OfflineQ.hasPending(offq.q, OfflineQ.targetOf(cur)); }

export function offlineQueueAdd(cur, it, pick, key) {
  if (!cur.id && !cur.createKey) cur.createKey = newKey();
  offq.q = OfflineQ.addOp(offq.q, OfflineQ.targetOf(cur), it, { key: key || newKey(), at: Date.now(), qty: pick.qty,
    options: pick.options, note: pick.note, extra: pick.extra });
  offqSave();
  const what = pick.extra && pick.extra.weight_g ? fmtWeight(pick.extra.weight_g) : String(pick.qty || 1);
  toast(what + ' ' + it.name + ': đã lưu trên máy, chưa gửi', 'warn');
  if (conn.ok) offlineReplay();
}

export function offlineQueueSend(cur, key) {
  const q = OfflineQ.sendOp(offq.q, OfflineQ.targetOf(cur), key || newKey(), Date.now());
  if (q === offq.q) return;
  offq.q = q;
  offqSave();
  if (!conn.ok) toast('Đã lưu lệnh gửi — món sẽ tự gửi bếp/bar khi có kết nối', 'warn');
  else { toast('Đang gửi các món chưa gửi…'); offlineReplay(); }
}

export function offlineSendLabel(cur) {
  const t = OfflineQ.targetOf(cur);
  if (OfflineQ.sendQueued(offq.q, t)) return { label: 'Đã lưu lệnh gửi (chờ mạng)', disabled: true };
  const n = OfflineQ.pendingCount(OfflineQ.linesFor(offq.q, t));
  return n ? { label: 'Gửi bếp/bar · ' + n + ' chưa gửi', disabled: false } : null;
}

export function tillTileBadge(t) {
  const e = OfflineQ.byTable(offq.q)[t.id];
  if (!e) return null;
  return h('span', { class: 'tt-badge offq' + (e.conflict ? ' bad' : ''), text: e.conflict ? 'cần xử lý' : e.qty + ' chưa gửi' });
}

function opWhat(op) {
  if (op.kind === 'send') return 'Lệnh gửi bếp/bar';
  const w = op.extra && op.extra.weight_g ? fmtWeight(op.extra.weight_g) + ' ' : '';
  return (w ? w : (op.qty || 1) + ' × ') + op.item.name;
}

export function offlineBillBlock(cur) {
  const lines = OfflineQ.linesFor(offq.q, OfflineQ.targetOf(cur));
  if (!lines.length) return null;
  return h('div', { id: 'billQueued', class: 'bill-queued' },
    h('h3', { class: 'opt-title', text: 'Chưa gửi — lưu trên máy này (' + OfflineQ.pendingCount(lines) + ' món)' }),
    lines.map(function (op) {
      const weighed = op.extra && op.extra.weight_g;
      return h('div', { class: 'bl st-queued', 'data-key': op.key },
        h('div', { class: 'bl-main' },
          h('div', { class: 'bl-name', text: (weighed ? fmtWeight(op.extra.weight_g) : op.qty + ' ×') + ' ' + op.item.name }),
          op.item.opt_names.length ? h('div', { class: 'bl-opts', text: op.item.opt_names.join(' · ') }) : null,
          op.note ? h('div', { class: 'bl-note', text: op.note }) : null,
          h('span', { class: 'bl-state' + (op.state === 'conflict' ? ' bad' : ''), text: op.state === 'conflict' ? 'cần xử lý' : 'chưa gửi' })),
        h('div', { class: 'bl-side' },
          h('span', { class: 'bl-total num', text: money(op.item.unit * (weighed ? 1 : op.qty)) }),
          h('button', { class: 'btn sm ghost', type: 'button', text: 'Bỏ món chưa gửi',
            onclick: function () { offq.q = OfflineQ.discard(offq.q, op.key); offqSave(); } })));
    }));
}

// A table's bill that cannot be read while the server is away: the last copy seen here, else an
// empty bill with the table's total.
export function offlineOpenTable(t) {
  const copy = offq.copies[t.order_id];
  state.cur = {
    id: t.order_id, tableId: t.id, label: t.name,
    bill: copy || { id: t.order_id, code: '', table_id: t.id, items: [], subtotal: t.total, total: t.total, paid: 0, due: t.total, promos: [] },
    offlineNote: copy ? '' : 'Mất kết nối: không tải được các món đã gọi trước của bàn này (vẫn còn trên máy thu ngân). Món gọi thêm được lưu bên dưới.',
  };
}

export function drawOfflineBar() {
  let bar = $('offlineBar');
  if (!bar) {
    bar = h('div', { id: 'offlineBar', class: 'offline-bar hidden', role: 'status' });
    $('alertsBar').before(bar);
  }
  const n = OfflineQ.pendingCount(offq.q), c = OfflineQ.conflicts(offq.q).length;
  let text = '';
  if (!conn.ok) text = 'Mất kết nối — ' + (n ? n + ' món chưa gửi (tự gửi khi có mạng)' : 'món gọi được lưu trên máy này, tự gửi khi có mạng');
  else if (c) text = c + ' món chưa gửi cần xử lý — bấm để xem';
  else if (offq.replaying && n) text = 'Đã có kết nối — đang gửi ' + n + ' món chưa gửi…';
  else if (n) text = n + ' món chưa gửi';
  const on = !!text && !!state.me && state.mode === 'pos';
  bar.textContent = text;
  bar.classList.toggle('bad', !conn.ok || c > 0);
  bar.classList.toggle('link', conn.ok && c > 0);
  bar.onclick = conn.ok && c ? conflictDialog : null;
  show(bar, on);
}

// ---------- Replay ----------

async function replayFetch(req) {
  const ctl = new AbortController();
  const timer = setTimeout(function () { ctl.abort(); }, 20000);
  const headers = { 'Idempotency-Key': req.key };
  if (req.body) headers['Content-Type'] = 'application/json';
  try {
    const res = await fetch(req.path, { method: req.method, headers: headers, credentials: 'same-origin', signal: ctl.signal,
      body: req.body ? JSON.stringify(req.body) : undefined });
    const text = await res.text();
    let body = null;
    try { body = text ? JSON.parse(text) : null; } catch (e) { body = null; }
    return { status: res.status, body: body };
  } catch (e) {
    return { status: 0, body: null };
  } finally {
    clearTimeout(timer);
  }
}

// The bill now on a table, for a creation refused because the table was taken meanwhile.
async function busyTableBill(tableId) {
  const ans = await replayFetch({ method: 'GET', path: '/api/tables', key: newKey() });
  const t = Array.isArray(ans.body) ? ans.body.find(function (x) { return x.id === tableId; }) : null;
  return t && t.order_id ? t.order_id : 0;
}

async function offlineReplay() {
  if (offq.replaying || !conn.ok || !state.me) return;
  clearTimeout(offq.timer);
  offq.replaying = true;
  drawOfflineBar();
  let sent = 0;
  try {
    for (let op = OfflineQ.nextOp(offq.q); op && state.me; op = OfflineQ.nextOp(offq.q)) {
      const req = OfflineQ.requestFor(op);
      const ans = await replayFetch(req);
      const out = OfflineQ.classify(req.create ? { kind: 'create' } : op, ans.status, ans.body);
      if (out === 'retry') {
        if (!ans.status) setConn(false);
        else offq.timer = setTimeout(offlineReplay, 5000);
        break;
      }
      if (out === 'signin') {
        state.me = null;
        showLogin('Phiên đăng nhập đã hết — đăng nhập lại để gửi các món chưa gửi');
        break;
      }
      if (req.create && out === 'conflict' && ans.body && ans.body.error === 'table_busy') {
        ans.body.open_order_id = await busyTableBill(op.table_id);
      }
      if (req.create && out === 'done' && state.cur && state.cur.draft && OfflineQ.matches(op, OfflineQ.targetOf(state.cur))) {
        state.cur = { id: ans.body.id, bill: ans.body, label: state.cur.label, tableId: ans.body.table_id || 0 };
      }
      if (!req.create && out === 'done' && op.kind === 'add') sent += OfflineQ.dishes(op);
      offq.q = OfflineQ.applyResult(offq.q, op, out, ans.status, ans.body);
      offqSave();
    }
  } finally {
    offq.replaying = false;
  }
  if (sent) toast('Đã gửi ' + sent + ' món lưu lúc mất kết nối');
  if (state.me) refresh();
  drawOfflineBar();
  if (OfflineQ.conflicts(offq.q).length && !modalOpen()) conflictDialog();
}

// ---------- Conflicts ----------

function conflictWhat(op) {
  if ((op.conflict || {}).code === 'table_busy') {
    return OfflineQ.pendingCount(offq.q.filter(function (o) { return o.gid === op.gid; })) + ' món chưa gửi';
  }
  return opWhat(op);
}

function applyChoice(op, id) {
  const c = op.conflict || {};
  const done = function (q) { offq.q = q; offqSave(); closeAllModals(); offlineReplay(); };
  if (id === 'join') done(OfflineQ.retarget(offq.q, op.gid, { order_id: c.open_order_id, table_id: op.table_id, label: op.label }, newKey));
  else if (id === 'follow') done(OfflineQ.retarget(offq.q, op.gid, { order_id: op.order_id, table_id: c.table_id, label: c.table || op.label }, newKey));
  else if (id === 'price') done(OfflineQ.retry(offq.q, op.key, newKey, c.price));
  else if (id === 'retry') done(OfflineQ.retry(offq.q, op.key, newKey));
  else if (id === 'move') movePicker(op, done);
  else {
    const what = conflictWhat(op);
    modalPush(modalShell('Bỏ món chưa gửi', h('p', { text: 'Bỏ ' + what + '? Món sẽ không được gửi.' }), [
      h('button', { class: 'btn ghost', type: 'button', text: 'Quay lại', onclick: function () { closeModal(); } }),
      h('button', { class: 'btn primary danger', type: 'button', text: 'Bỏ', onclick: function () {
        done(id === 'discardGroup' ? OfflineQ.discardGroup(offq.q, op.gid) : OfflineQ.discard(offq.q, op.key));
      } }),
    ], true));
  }
}

function movePicker(op, done) {
  const list = state.tables.filter(function (t) { return t.id !== op.table_id; }).map(function (t) {
    return h('button', { class: 'ttile ' + (t.order_id ? 'st-busy' : 'st-free'), type: 'button', 'data-table': t.id,
      onclick: function () { done(OfflineQ.retarget(offq.q, op.gid, { order_id: t.order_id || 0, table_id: t.id, label: t.name }, newKey)); } },
    h('span', { class: 'tt-name', text: t.name }), h('span', { class: 'tt-seats', text: t.order_id ? 'đang có khách' : 'trống' }));
  });
  modalPush(modalShell('Chuyển món chưa gửi sang bàn', h('div', { class: 'floor-grid' }, list),
    [h('button', { class: 'btn ghost', type: 'button', text: 'Quay lại', onclick: function () { closeModal(); } })]));
}

function conflictDialog() {
  const rows = OfflineQ.conflicts(offq.q).map(function (op) {
    const ch = OfflineQ.choices(op);
    return h('div', { class: 'conflict', 'data-key': op.key },
      h('div', { class: 'bl-name', text: op.label + ' · ' + conflictWhat(op) }),
      h('p', { class: 'muted', text: ch.reason }),
      h('div', { class: 'chips' }, ch.choices.map(function (x) {
        return h('button', { class: 'btn sm', type: 'button', 'data-choice': x.id, text: x.label, onclick: function () { applyChoice(op, x.id); } });
      })));
  });
  if (!rows.length) return;
  const box = modalShell('Món chưa gửi cần xử lý', [
    h('p', { class: 'muted', text: 'Trong lúc mất kết nối, bàn/hoá đơn đã thay đổi. Chọn cách xử lý cho từng món — chưa bấm “Bỏ” thì món vẫn được giữ trên máy này.' }),
    rows,
  ], [h('button', { class: 'btn ghost', type: 'button', text: 'Để sau', onclick: function () { closeModal(); } })]);
  box.dataset.dialog = 'conflicts';
  closeAllModals();
  openModal(box);
}

// ---------- Wiring ----------

// Keeps the last copy of each bill seen, for a table opened while the server is away (drawBill).
export function offlineKeepBill() {
  if (state.cur && state.cur.id && state.cur.bill && state.cur.bill.code) offq.copies[state.cur.id] = state.cur.bill;
}

register({
  id: 'offline',
  start: function () {
    if (!state.me || state.mode !== 'pos') return;
    if (offq.staff !== state.me.id) offqLoad();
    drawOfflineBar();
    if (conn.ok) offlineReplay();
  },
  connBack: function () {
    drawOfflineBar();
    offlineReplay();
  },
  connChange: function () { drawTill(); },
});
