-- Staff, shifts, the catalogue, bills, payments and the audit log.

CREATE TABLE staff (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL,
  role       TEXT NOT NULL CHECK (role IN ('owner','cashier','waiter')),
  pin_hash   TEXT NOT NULL,
  active     INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE TABLE shifts (
  id           INTEGER PRIMARY KEY,
  opened_by    INTEGER NOT NULL REFERENCES staff(id),
  opened_at    TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  opening_cash INTEGER NOT NULL DEFAULT 0,
  closed_by    INTEGER REFERENCES staff(id),
  closed_at    TEXT,
  counted_cash INTEGER,
  note         TEXT
);

CREATE TABLE areas (
  id   INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  sort INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE tables (
  id      INTEGER PRIMARY KEY,
  area_id INTEGER NOT NULL REFERENCES areas(id),
  name    TEXT NOT NULL,
  seats   INTEGER NOT NULL DEFAULT 4,
  sort    INTEGER NOT NULL DEFAULT 0,
  active  INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE categories (
  id      INTEGER PRIMARY KEY,
  name    TEXT NOT NULL,
  station TEXT NOT NULL DEFAULT 'bar' CHECK (station IN ('bar','kitchen','none')),
  sort    INTEGER NOT NULL DEFAULT 0,
  active  INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE items (
  id          INTEGER PRIMARY KEY,
  category_id INTEGER NOT NULL REFERENCES categories(id),
  name        TEXT NOT NULL,
  price       INTEGER NOT NULL CHECK (price >= 0),
  sold_out    INTEGER NOT NULL DEFAULT 0,
  sort        INTEGER NOT NULL DEFAULT 0,
  active      INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX items_category ON items(category_id, sort);

CREATE TABLE option_groups (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL,
  min_select INTEGER NOT NULL DEFAULT 0,
  max_select INTEGER NOT NULL DEFAULT 1,
  sort       INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE options (
  id          INTEGER PRIMARY KEY,
  group_id    INTEGER NOT NULL REFERENCES option_groups(id) ON DELETE CASCADE,
  name        TEXT NOT NULL,
  price_delta INTEGER NOT NULL DEFAULT 0,
  sort        INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE item_option_groups (
  item_id  INTEGER NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  group_id INTEGER NOT NULL REFERENCES option_groups(id) ON DELETE CASCADE,
  sort     INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (item_id, group_id)
);

CREATE TABLE orders (
  id             INTEGER PRIMARY KEY,
  code           TEXT NOT NULL UNIQUE,
  kind           TEXT NOT NULL CHECK (kind IN ('dine_in','takeaway')),
  table_id       INTEGER REFERENCES tables(id),
  status         TEXT NOT NULL DEFAULT 'open' CHECK (status IN ('open','paid','cancelled')),
  shift_id       INTEGER REFERENCES shifts(id),
  guests         INTEGER,
  discount_type  TEXT CHECK (discount_type IN ('percent','amount')),
  discount_value INTEGER NOT NULL DEFAULT 0,
  note           TEXT,
  opened_by      INTEGER NOT NULL REFERENCES staff(id),
  opened_at      TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  closed_at      TEXT
);

CREATE INDEX orders_status ON orders(status, table_id);
CREATE INDEX orders_opened ON orders(opened_at);
-- The database's own guard: at most one open bill per table.
CREATE UNIQUE INDEX orders_one_open_per_table ON orders(table_id)
  WHERE status = 'open' AND table_id IS NOT NULL;

CREATE TABLE order_items (
  id            INTEGER PRIMARY KEY,
  order_id      INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  item_id       INTEGER NOT NULL REFERENCES items(id),
  name          TEXT NOT NULL,
  station       TEXT NOT NULL,
  unit_price    INTEGER NOT NULL,
  qty           INTEGER NOT NULL CHECK (qty > 0),
  options_json  TEXT NOT NULL DEFAULT '[]',
  note          TEXT,
  status        TEXT NOT NULL DEFAULT 'new' CHECK (status IN ('new','sent','done','cancelled')),
  created_by    INTEGER NOT NULL REFERENCES staff(id),
  created_at    TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  cancelled_by  INTEGER REFERENCES staff(id),
  cancelled_at  TEXT,
  cancel_reason TEXT
);

CREATE INDEX order_items_order ON order_items(order_id);

CREATE TABLE payments (
  id         INTEGER PRIMARY KEY,
  order_id   INTEGER NOT NULL REFERENCES orders(id),
  method     TEXT NOT NULL CHECK (method IN ('cash','vietqr','transfer','card')),
  amount     INTEGER NOT NULL CHECK (amount > 0),
  received   INTEGER,
  created_by INTEGER NOT NULL REFERENCES staff(id),
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE INDEX payments_order ON payments(order_id);

CREATE TABLE audit_log (
  id          INTEGER PRIMARY KEY,
  at          TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  staff_id    INTEGER REFERENCES staff(id),
  approved_by INTEGER REFERENCES staff(id),
  action      TEXT NOT NULL,
  order_id    INTEGER REFERENCES orders(id),
  detail      TEXT NOT NULL DEFAULT '{}'
);

CREATE INDEX audit_at ON audit_log(at);
