// The queue of dishes and sends a device keeps while the shop server cannot be reached. Pure: no
// page, no network, no clock of its own; every operation takes a queue and returns a new one, so
// the till glue (till_offline.js) and the unit tests drive it the same way.
const KEY_PREFIX = 'brimvex.offq.';
const MENU_KEY = 'brimvex.menuCache';

// A version-4 UUID from the given byte source (the browser's secure random by default).
export function uuid(fill) {
  const b = new Uint8Array(16);
  (fill || function (a) { return crypto.getRandomValues(a); })(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = Array.from(b, function (x) { return x.toString(16).padStart(2, '0'); }).join('');
  return hex.slice(0, 8) + '-' + hex.slice(8, 12) + '-' + hex.slice(12, 16) + '-' + hex.slice(16, 20) + '-' + hex.slice(20);
}

export function storageKey(staffId) { return KEY_PREFIX + (staffId || 0); }

// The till's current target ({id, bill, label} or a draft {draft, tableId, label, createKey})
// as the group it queues into.
export function targetOf(cur) {
  if (!cur) return null;
  if (cur.id) {
    const bill = cur.bill || {};
    return { gid: 'o' + cur.id, table_id: bill.table_id || cur.tableId || 0, order_id: cur.id,
      label: cur.label || 'Mang về', create_key: '', channel: !!(bill.channel_id || cur.channel) };
  }
  const tableId = cur.tableId || 0;
  const key = cur.createKey || '';
  return { gid: tableId ? 't' + tableId : key ? 'd' + key : 'dx', table_id: tableId, order_id: 0,
    label: cur.label || 'Mang về', create_key: key, channel: !!cur.channel };
}

// Same group, same bill, or the same table while neither has a bill.
export function matches(op, t) {
  if (!op || !t) return false;
  if (op.gid === t.gid) return true;
  if (op.order_id && op.order_id === t.order_id) return true;
  return !op.order_id && !t.order_id && !!op.table_id && op.table_id === t.table_id;
}

function place(op) {
  return { gid: op.gid, table_id: op.table_id, order_id: op.order_id, label: op.label, create_key: op.create_key, channel: op.channel };
}

// The group ops for this target join: the one its earlier ops are in, else the target's own.
function groupFor(q, t) {
  for (let i = q.length - 1; i >= 0; i--) if (matches(q[i], t)) return place(q[i]);
  return { gid: t.gid, table_id: t.table_id || 0, order_id: t.order_id || 0, label: t.label || 'Mang về',
    create_key: t.create_key || '', channel: !!t.channel };
}

// The unit price the device shows: menu price plus option deltas, a typed open price instead of
// the menu price, a weight line priced by its grams (per 100 g or per kg).
export function unitOf(item, options, extra) {
  const ex = extra || {};
  let base = item.price_mode === 'open' && typeof ex.price === 'number' ? ex.price : Number(item.price) || 0;
  if (item.price_mode === 'weight' && ex.weight_g > 0) base = Math.round(base * ex.weight_g / (item.weight_unit === '100g' ? 100 : 1000));
  return (options || []).reduce(function (s, o) { return s + (Number(o.price_delta) || 0); }, base);
}

// add: {key, at, qty, options (picked: id, name, price_delta), note, extra}.
export function addOp(q, t, item, add) {
  const a = add || {};
  const opts = a.options || [];
  const op = Object.assign(groupFor(q, t), {
    key: a.key, kind: 'add', at: a.at || 0, state: 'pending',
    item: { id: item.id, name: item.name, price: item.price, price_mode: item.price_mode || 'fixed',
      unit: unitOf(item, opts, a.extra), opt_names: opts.map(function (o) { return o.name; }) },
    qty: a.qty || 1, option_ids: opts.map(function (o) { return o.id; }), note: a.note || '', extra: Object.assign({}, a.extra || {}),
  });
  return q.concat([op]);
}

// A send waits behind the target's queued dishes; one send at the end of a group is enough, and a
// target with neither a bill nor queued dishes has nothing to send.
export function sendOp(q, t, key, at) {
  const g = groupFor(q, t);
  const mine = q.filter(function (o) { return o.gid === g.gid; });
  if (!mine.length && !g.order_id) return q;
  if (mine.length && mine[mine.length - 1].kind === 'send') return q;
  return q.concat([Object.assign(g, { key: key, kind: 'send', at: at || 0, state: 'pending' })]);
}

function adds(q) { return q.filter(function (o) { return o.kind === 'add'; }); }
export function dishes(op) { return op.extra && op.extra.weight_g > 0 ? 1 : op.qty || 1; }
export function pendingCount(q) { return adds(q).reduce(function (s, o) { return s + dishes(o); }, 0); }
export function conflicts(q) { return q.filter(function (o) { return o.state === 'conflict'; }); }
export function linesFor(q, t) { return adds(q).filter(function (o) { return matches(o, t); }); }
export function hasPending(q, t) { return q.some(function (o) { return matches(o, t); }); }
export function sendQueued(q, t) { return q.some(function (o) { return o.kind === 'send' && matches(o, t); }); }

export function byTable(q) {
  const out = {};
  q.forEach(function (o) {
    if (!o.table_id) return;
    const e = out[o.table_id] || (out[o.table_id] = { qty: 0, conflict: false });
    if (o.kind === 'add') e.qty += dishes(o);
    if (o.state === 'conflict') e.conflict = true;
  });
  return out;
}

// The first pending op whose group has no conflict waiting for the waiter.
export function nextOp(q) {
  const blocked = {};
  conflicts(q).forEach(function (o) { blocked[o.gid] = true; });
  return q.find(function (o) { return o.state === 'pending' && !blocked[o.gid]; }) || null;
}

// What the replay does with an answer: status 0 means none came.
export function classify(op, status, body) {
  if (!status) return 'retry';
  if (status >= 200 && status < 300) return 'done';
  if (op.kind === 'send' && status === 502 && body && body.error === 'print_failed') return 'done';
  if (status === 401) return 'signin';
  if (status >= 500 || status === 429) return 'retry';
  return 'conflict';
}

// The request that replays the op: the group's bill first when it has none yet.
export function requestFor(op) {
  if (!op.order_id) {
    return { method: 'POST', path: '/api/orders', body: { table_id: op.table_id || 0 }, key: op.create_key || 'c-' + op.key, create: true };
  }
  if (op.kind === 'send') return { method: 'POST', path: '/api/orders/' + op.order_id + '/send', body: null, key: op.key, create: false };
  const body = Object.assign({ item_id: op.item.id, qty: op.qty || 1, option_ids: op.option_ids || [], note: op.note || '' }, op.extra || {});
  body.expect_table_id = op.table_id || 0;
  const fixed = !op.item.price_mode || op.item.price_mode === 'fixed';
  if (fixed && !op.channel && typeof op.item.price === 'number') body.expect_price = op.item.price;
  return { method: 'POST', path: '/api/orders/' + op.order_id + '/items', body: body, key: op.key, create: false };
}

function mapGroup(q, gid, fn) { return q.map(function (o) { return o.gid === gid ? fn(Object.assign({}, o)) : o; }); }

export function setOrder(q, gid, orderId) {
  return mapGroup(q, gid, function (o) { o.order_id = orderId; o.gid = 'o' + orderId; o.create_key = ''; return o; });
}

export function remove(q, key) { return q.filter(function (o) { return o.key !== key; }); }

function conflictOf(status, body) {
  const b = body && typeof body === 'object' ? body : {};
  return Object.assign({}, b, { status: status, code: b.error || 'error', message: b.message || 'Máy chủ từ chối' });
}

export function markConflict(q, key, status, body) {
  return q.map(function (o) { return o.key === key ? Object.assign({}, o, { state: 'conflict', conflict: conflictOf(status, body) }) : o; });
}

export function markGroupConflict(q, gid, status, body) {
  const first = q.find(function (o) { return o.gid === gid; });
  return first ? markConflict(q, first.key, status, body) : q;
}

// The queue after the op's answer (classify gave `outcome`); a retry or sign-in keeps it as it is.
export function applyResult(q, op, outcome, status, body) {
  const create = !op.order_id;
  if (outcome === 'done') return create ? setOrder(q, op.gid, body && body.id) : remove(q, op.key);
  if (outcome === 'conflict') return create ? markGroupConflict(q, op.gid, status, body) : markConflict(q, op.key, status, body);
  return q;
}

// Moves a whole group to another target. Refused ops get a new key, since the server keeps its
// refusal under the old one; the rest keep theirs so nothing already applied runs twice.
export function retarget(q, gid, t, newKey) {
  const createKey = t.order_id ? '' : t.create_key || newKey();
  const gidNew = t.order_id ? 'o' + t.order_id : t.table_id ? 't' + t.table_id : 'd' + createKey;
  return mapGroup(q, gid, function (o) {
    Object.assign(o, { gid: gidNew, table_id: t.table_id || 0, order_id: t.order_id || 0, label: t.label || 'Mang về',
      create_key: createKey, channel: !!t.channel });
    if (o.state === 'conflict') { o.state = 'pending'; o.key = newKey(); delete o.conflict; }
    return o;
  });
}

// Tries a refused op again under a new key; a new price also moves the shown unit price.
export function retry(q, key, newKey, newPrice) {
  return q.map(function (o) {
    if (o.key !== key) return o;
    const n = Object.assign({}, o, { state: 'pending', key: newKey() });
    delete n.conflict;
    if (typeof newPrice === 'number' && n.item) {
      n.item = Object.assign({}, n.item, { unit: n.item.unit + newPrice - n.item.price, price: newPrice });
    }
    return n;
  });
}

// Drops the op; a group left without dishes has nothing to send on a bill that does not exist.
export function discard(q, key) {
  const op = q.find(function (o) { return o.key === key; });
  if (!op) return q;
  const rest = remove(q, key);
  const left = rest.some(function (o) { return o.gid === op.gid && o.kind === 'add'; });
  if (left) return rest;
  return rest.filter(function (o) { return !(o.gid === op.gid && o.kind === 'send' && !o.order_id); });
}

export function discardGroup(q, gid) { return q.filter(function (o) { return o.gid !== gid; }); }

// The reason and the buttons the conflict dialog offers for a refused op. Choices: join (the bill
// now on the table), follow (the bill's new table), move (pick a table), price (the new price),
// retry, discard, discardGroup.
export function choices(op) {
  const c = op.conflict || {};
  const money = function (n) { return String(Math.round(Number(n) || 0)).replace(/\B(?=(\d{3})+(?!\d))/g, '.') + 'đ'; };
  switch (c.code) {
    case 'table_busy':
      return { reason: 'Bàn này đã có hoá đơn khác được mở trong lúc mất kết nối.', choices: [].concat(
        c.open_order_id ? [{ id: 'join', label: 'Thêm vào hoá đơn đang mở' }] : [],
        [{ id: 'move', label: 'Chuyển sang bàn khác' }, { id: 'discardGroup', label: 'Bỏ các món này' }]) };
    case 'table_moved':
      return { reason: 'Hoá đơn đã được chuyển sang bàn khác. ' + (c.message || ''), choices: [
        { id: 'follow', label: 'Thêm vào ' + (c.table || 'bàn mới') }, { id: 'move', label: 'Chuyển sang bàn khác' }, { id: 'discard', label: 'Bỏ' }] };
    case 'order_closed':
      return { reason: 'Hoá đơn đã thanh toán hoặc đóng trong lúc mất kết nối.', choices: [
        { id: 'move', label: 'Chuyển sang bàn khác' }, { id: 'discard', label: 'Bỏ' }] };
    case 'not_found':
      return { reason: 'Không còn hoá đơn này.', choices: [{ id: 'move', label: 'Chuyển sang bàn khác' }, { id: 'discard', label: 'Bỏ' }] };
    case 'price_changed':
      return { reason: c.message || '', choices: [{ id: 'price', label: 'Thêm với giá mới ' + money(c.price) }, { id: 'discard', label: 'Bỏ' }] };
    case 'sold_out':
      return { reason: 'Món đã hết trong lúc mất kết nối.', choices: [{ id: 'discard', label: 'Bỏ' }, { id: 'retry', label: 'Thử lại' }] };
    default:
      return { reason: c.message || '', choices: [
        { id: 'retry', label: 'Thử lại' }, { id: 'move', label: 'Chuyển sang bàn khác' }, { id: 'discard', label: 'Bỏ' }] };
  }
}

// A stored queue keeps only entries that name their key and kind; unreadable text is no queue.
export function parseQueue(text) {
  let v;
  try { v = JSON.parse(text || '[]'); } catch (e) { return []; }
  if (!Array.isArray(v)) return [];
  return v.filter(function (o) { return o && typeof o === 'object' && typeof o.key === 'string' && o.key && (o.kind === 'add' || o.kind === 'send'); });
}

// The menu as last loaded, for the screen while the server is away; combo categories stay out.
export function saveMenu(storage, version, menu, at) {
  const cats = (menu || []).filter(function (c) { return c.system !== 'combo' && !c.combo; });
  try { storage.setItem(MENU_KEY, JSON.stringify({ version: version || '', at: at || 0, menu: cats })); return true; } catch (e) { return false; }
}

export function loadMenu(storage) {
  try {
    const v = JSON.parse(storage.getItem(MENU_KEY) || 'null');
    return v && Array.isArray(v.menu) ? v : null;
  } catch (e) { return null; }
}
