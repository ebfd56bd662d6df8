-- Table reservations with deposits; payments learn the methods 'deposit' and 'app'.
CREATE TABLE reservations (
  id               INTEGER PRIMARY KEY,
  name             TEXT NOT NULL,
  phone            TEXT NOT NULL DEFAULT '',
  people           INTEGER NOT NULL DEFAULT 2 CHECK (people > 0),
  at               TEXT NOT NULL,
  duration_min     INTEGER NOT NULL DEFAULT 90,
  table_ids        TEXT NOT NULL DEFAULT '[]',
  note             TEXT NOT NULL DEFAULT '',
  status           TEXT NOT NULL DEFAULT 'booked'
                   CHECK (status IN ('booked','seated','no_show','cancelled')),
  deposit          INTEGER NOT NULL DEFAULT 0 CHECK (deposit >= 0),
  deposit_method   TEXT NOT NULL DEFAULT '',
  deposit_shift_id INTEGER REFERENCES shifts(id),
  order_id         INTEGER REFERENCES orders(id),
  created_by       INTEGER NOT NULL REFERENCES staff(id),
  created_at       TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE INDEX reservations_at ON reservations(at);
CREATE INDEX reservations_phone ON reservations(phone);

-- SQLite cannot change a CHECK: build the new table, copy, drop the old one, rename.
-- The old table is dropped before the rename so that no other table's references follow it.
CREATE TABLE payments_new (
  id           INTEGER PRIMARY KEY,
  order_id     INTEGER NOT NULL REFERENCES orders(id),
  method       TEXT NOT NULL
               CHECK (method IN ('cash','vietqr','transfer','card','deposit','app')),
  amount       INTEGER NOT NULL CHECK (amount > 0),
  received     INTEGER,
  created_by   INTEGER NOT NULL REFERENCES staff(id),
  created_at   TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  shift_id     INTEGER REFERENCES shifts(id),
  status       TEXT NOT NULL DEFAULT 'ok' CHECK (status IN ('ok','pending','written_off')),
  verified_via TEXT NOT NULL DEFAULT '',
  note         TEXT NOT NULL DEFAULT '',
  matched_at   TEXT,
  matched_by   INTEGER REFERENCES staff(id),
  resolved_at  TEXT,
  resolved_by  INTEGER REFERENCES staff(id)
);

INSERT INTO payments_new (id, order_id, method, amount, received, created_by, created_at,
                          shift_id, status, verified_via, note, matched_at, matched_by,
                          resolved_at, resolved_by)
  SELECT id, order_id, method, amount, received, created_by, created_at,
         shift_id, status, verified_via, note, matched_at, matched_by,
         resolved_at, resolved_by
  FROM payments;

DROP TABLE payments;
ALTER TABLE payments_new RENAME TO payments;

CREATE INDEX payments_order ON payments(order_id);
CREATE INDEX payments_shift ON payments(shift_id);
CREATE INDEX payments_created ON payments(created_at);
CREATE INDEX payments_pending ON payments(status) WHERE status = 'pending';
