// The device's queue of unsent dishes, as a pure module: grouping, replay order, the requests it
// replays, how answers are read, and the choices the waiter gets for each refusal.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const Q = require('../../src/web/offline_queue.js');

let n = 0;
const key = () => 'k' + (++n);
const coffee = { id: 7, name: 'Cà phê sữa', price: 25000, price_mode: 'fixed' };
const fish = { id: 8, name: 'Cá tầm', price: 450000, price_mode: 'weight', weight_unit: 'kg' };
const crab = { id: 9, name: 'Cua', price: 90000, price_mode: 'weight', weight_unit: '100g' };
const wine = { id: 10, name: 'Rượu vang', price: 0, price_mode: 'open' };
const sugar = { id: 31, name: 'Ít đường', price_delta: 0 };
const big = { id: 32, name: 'Size L', price_delta: 5000 };

const table3 = Q.targetOf({ draft: true, tableId: 3, label: 'Bàn 3', createKey: 'ck3' });
const bill12 = Q.targetOf({ id: 12, bill: { id: 12, table_id: 5 }, label: 'Bàn 5' });
const add = (q, t, item, more) => Q.addOp(q, t, item, Object.assign({ key: key(), qty: 1 }, more));

test('targets: a bill, a table without a bill, a takeaway draft with and without a create key', () => {
  assert.deepEqual(bill12, { gid: 'o12', table_id: 5, order_id: 12, label: 'Bàn 5', create_key: '', channel: false });
  assert.equal(table3.gid, 't3');
  assert.equal(table3.create_key, 'ck3');
  assert.equal(Q.targetOf({ draft: true, tableId: 0, createKey: 'abc' }).gid, 'dabc');
  const bare = Q.targetOf({ draft: true, tableId: 0 });
  assert.equal(bare.gid, 'dx');
  assert.equal(bare.label, 'Mang về');
});

test('unit prices: options add their deltas, open prices replace the menu price, weights price by grams', () => {
  const cases = [
    [coffee, [big, sugar], {}, 30000],
    [wine, [], { price: 350000 }, 350000],
    [fish, [], { weight_g: 1250 }, 562500],
    [crab, [], { weight_g: 850 }, 765000],
    [{ id: 1, name: 'x', price: 10001, price_mode: 'weight', weight_unit: 'kg' }, [], { weight_g: 333 }, 3330],
  ];
  for (const [item, opts, extra, unit] of cases) assert.equal(Q.unitOf(item, opts, extra), unit, item.name);
});

test('a uuid is version 4 with the RFC 4122 variant and never changes its input', () => {
  const id = Q.uuid((b) => b.fill(0xff));
  assert.match(id, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  const q0 = [];
  const q1 = add(q0, table3, coffee);
  assert.equal(q0.length, 0, 'operations return a new queue');
  assert.notEqual(q1, q0);
});

test('two dishes and a send on a new table replay as one creation, two adds and one send, in order', () => {
  let q = add([], table3, coffee, { options: [big], note: 'ít đá' });
  q = add(q, table3, fish, { extra: { weight_g: 1250 } });
  q = Q.sendOp(q, table3, key(), 0);
  q = Q.sendOp(q, table3, key(), 0);
  assert.equal(q.filter((o) => o.kind === 'send').length, 1, 'two sends pressed in a row queue one');
  assert.equal(Q.pendingCount(q), 2, 'a weight line counts one dish');

  const seen = [];
  for (let op = Q.nextOp(q); op; op = Q.nextOp(q)) {
    const req = Q.requestFor(op);
    seen.push([req.path, req.key]);
    const body = req.create ? { id: 40 } : {};
    q = Q.applyResult(q, op, Q.classify(op, req.create ? 201 : 200, body), 200, body);
  }
  assert.deepEqual(seen.map((s) => s[0]), ['/api/orders', '/api/orders/40/items', '/api/orders/40/items', '/api/orders/40/send']);
  assert.equal(seen[0][1], 'ck3', 'the creation carries the create key');
  assert.deepEqual(q, []);
});

test('requests: the add carries its table and, only for a fixed price off a channel, the expected price', () => {
  const q = add(add(add([], bill12, coffee, { options: [sugar], note: 'nóng' }), bill12, fish, { extra: { weight_g: 500 } }), bill12, wine, { extra: { price: 350000 } });
  const [c, f, w] = q.map(Q.requestFor);
  assert.deepEqual(c.body, { item_id: 7, qty: 1, option_ids: [31], note: 'nóng', expect_table_id: 5, expect_price: 25000 });
  assert.deepEqual(f.body, { item_id: 8, qty: 1, option_ids: [], note: '', weight_g: 500, expect_table_id: 5 });
  assert.equal(w.body.price, 350000);
  assert.equal('expect_price' in w.body, false);
  const channel = Q.targetOf({ id: 13, bill: { id: 13, channel_id: 2 } });
  assert.equal('expect_price' in Q.requestFor(add([], channel, coffee)[0]).body, false);
  assert.equal(Q.requestFor(Q.sendOp([], bill12, 'sk', 0)[0]).body, null);
  const noKey = add([], Q.targetOf({ draft: true, tableId: 0 }), coffee);
  assert.equal(Q.requestFor(noKey[0]).key, 'c-' + noKey[0].key, 'a creation without a create key derives one');
});

test('a send for a target with neither a bill nor queued dishes is not queued', () => {
  const q = [];
  assert.equal(Q.sendOp(q, table3, 'x', 0), q);
  assert.equal(Q.sendOp(q, bill12, 'x', 0).length, 1);
});

test('answers are classified: none and busy servers retry, a failed print counts as sent, the rest conflict', () => {
  const a = { kind: 'add' }, s = { kind: 'send' };
  const cases = [
    [a, 0, null, 'retry'], [a, 200, {}, 'done'], [a, 201, {}, 'done'], [s, 502, { error: 'print_failed' }, 'done'],
    [a, 502, { error: 'print_failed' }, 'retry'], [a, 401, {}, 'signin'], [a, 503, {}, 'retry'], [a, 429, {}, 'retry'],
    [a, 409, { error: 'price_changed' }, 'conflict'], [a, 404, {}, 'conflict'], [a, 400, {}, 'conflict'],
  ];
  for (const [op, status, body, want] of cases) assert.equal(Q.classify(op, status, body), want, op.kind + ' ' + status);
});

test('a conflict holds back its own group only', () => {
  let q = add(add([], bill12, coffee), bill12, coffee);
  q = add(q, table3, coffee);
  q = Q.markConflict(q, q[0].key, 409, { error: 'price_changed', message: 'Giá đã đổi', price: 30000, old_price: 25000 });
  assert.equal(Q.nextOp(q).gid, 't3');
  assert.deepEqual(Q.byTable(q), { 3: { qty: 1, conflict: false }, 5: { qty: 2, conflict: true } });
  const c = Q.conflicts(q)[0].conflict;
  assert.deepEqual(c, { error: 'price_changed', message: 'Giá đã đổi', price: 30000, old_price: 25000, status: 409, code: 'price_changed' });
});

test('a refused creation marks the first op of its group; an answer without words gets the default reason', () => {
  let q = add(add([], table3, coffee), table3, coffee);
  q = Q.applyResult(q, q[0], 'conflict', 500, null);
  assert.equal(q[0].state, 'conflict');
  assert.equal(q[1].state, 'pending');
  assert.deepEqual(q[0].conflict, { status: 500, code: 'error', message: 'Máy chủ từ chối' });
});

// The conflicts and choices table, one row per refusal.
const TABLE = [
  ['table_busy with the bill now on the table', { error: 'table_busy', open_order_id: 44 }, 'Bàn này đã có hoá đơn khác được mở trong lúc mất kết nối.',
    ['Thêm vào hoá đơn đang mở', 'Chuyển sang bàn khác', 'Bỏ các món này']],
  ['table_busy without it', { error: 'table_busy' }, 'Bàn này đã có hoá đơn khác được mở trong lúc mất kết nối.', ['Chuyển sang bàn khác', 'Bỏ các món này']],
  ['table_moved', { error: 'table_moved', message: 'Hoá đơn đang ở Bàn 9', table_id: 9, table: 'Bàn 9' }, 'Hoá đơn đã được chuyển sang bàn khác. Hoá đơn đang ở Bàn 9',
    ['Thêm vào Bàn 9', 'Chuyển sang bàn khác', 'Bỏ']],
  ['table_moved to a table without a name', { error: 'table_moved', message: 'x' }, 'Hoá đơn đã được chuyển sang bàn khác. x', ['Thêm vào bàn mới', 'Chuyển sang bàn khác', 'Bỏ']],
  ['order_closed', { error: 'order_closed' }, 'Hoá đơn đã thanh toán hoặc đóng trong lúc mất kết nối.', ['Chuyển sang bàn khác', 'Bỏ']],
  ['not_found', { error: 'not_found' }, 'Không còn hoá đơn này.', ['Chuyển sang bàn khác', 'Bỏ']],
  ['price_changed', { error: 'price_changed', message: 'Giá món đã đổi', price: 30000 }, 'Giá món đã đổi', ['Thêm với giá mới 30.000đ', 'Bỏ']],
  ['sold_out', { error: 'sold_out' }, 'Món đã hết trong lúc mất kết nối.', ['Bỏ', 'Thử lại']],
  ['anything else', { error: 'invalid', message: 'Dữ liệu không hợp lệ' }, 'Dữ liệu không hợp lệ', ['Thử lại', 'Chuyển sang bàn khác', 'Bỏ']],
];

test('each refusal shows its reason and its choices', async (t) => {
  for (const [name, body, reason, labels] of TABLE) {
    await t.test(name, () => {
      const q = Q.markConflict(add([], bill12, coffee), 'k-none', 0, null);
      const op = Q.markConflict(q, q[0].key, 409, body)[0];
      const c = Q.choices(op);
      assert.equal(c.reason, reason);
      assert.deepEqual(c.choices.map((x) => x.label), labels);
    });
  }
});

test('choices change the queue: join and move retarget the group, refused ops get a new key, the rest keep theirs', () => {
  let q = add(add([], table3, coffee), table3, fish, { extra: { weight_g: 800 } });
  q = Q.sendOp(q, table3, key(), 0);
  const [k0, k1] = [q[0].key, q[1].key];
  q = Q.markGroupConflict(q, 't3', 409, { error: 'table_busy', open_order_id: 44 });
  const joined = Q.retarget(q, 't3', { order_id: 44, table_id: 3, label: 'Bàn 3' }, () => 'new');
  assert.deepEqual(joined.map((o) => [o.gid, o.order_id, o.state]), [['o44', 44, 'pending'], ['o44', 44, 'pending'], ['o44', 44, 'pending']]);
  assert.equal(joined[0].key, 'new');
  assert.equal(joined[1].key, k1);
  assert.notEqual(joined[0].key, k0);
  assert.equal(Q.requestFor(joined[0]).path, '/api/orders/44/items');

  const moved = Q.retarget(q, 't3', { order_id: 0, table_id: 6, label: 'Bàn 6' }, () => 'fresh');
  assert.equal(moved[0].gid, 't6');
  assert.equal(Q.requestFor(moved[0]).key, 'fresh', 'a new free table gets a new create key');
});

test('choices change the queue: a new price moves the shown unit, discarding the last dish drops a send without a bill', () => {
  let q = add([], bill12, coffee, { options: [big] });
  q = Q.markConflict(q, q[0].key, 409, { error: 'price_changed', price: 28000 });
  const r = Q.retry(q, q[0].key, () => 'again', 28000)[0];
  assert.deepEqual([r.key, r.state, r.item.price, r.item.unit, 'conflict' in r], ['again', 'pending', 28000, 33000, false]);
  assert.equal(Q.requestFor(r).body.expect_price, 28000);

  let d = Q.sendOp(add([], table3, coffee), table3, 's', 0);
  assert.deepEqual(Q.discard(d, d[0].key), []);
  let kept = Q.sendOp(add([], bill12, coffee), bill12, 's', 0);
  assert.deepEqual(Q.discard(kept, kept[0].key).map((o) => o.kind), ['send'], 'a bill on the server still gets its send');
  assert.deepEqual(Q.discardGroup(add(d, bill12, coffee), 't3').map((o) => o.gid), ['o12']);
});

test('stored queues: bad text gives none, entries without key or kind are dropped; the menu cache leaves combos out', () => {
  assert.deepEqual(Q.parseQueue('{not json'), []);
  assert.deepEqual(Q.parseQueue('{"a":1}'), []);
  assert.deepEqual(Q.parseQueue(JSON.stringify([{ key: 'a', kind: 'add' }, { kind: 'add' }, { key: 'b' }, null, { key: 'c', kind: 'pay' }])), [{ key: 'a', kind: 'add' }]);
  assert.equal(Q.storageKey(5), 'brimvex.offq.5');
  assert.equal(Q.storageKey(null), 'brimvex.offq.0');
  const mem = {};
  const storage = { setItem: (k, v) => { mem[k] = v; }, getItem: (k) => (k in mem ? mem[k] : null) };
  assert.equal(Q.loadMenu(storage), null);
  Q.saveMenu(storage, 'v9', [{ id: 1, name: 'Đồ uống', items: [] }, { id: 2, name: 'Combo', system: 'combo', items: [] }], 5);
  assert.deepEqual(Q.loadMenu(storage), { version: 'v9', at: 5, menu: [{ id: 1, name: 'Đồ uống', items: [] }] });
  const full = { setItem: () => { throw new Error('QuotaExceededError'); } };
  assert.equal(Q.saveMenu(full, 'v', [], 0), false);
});
