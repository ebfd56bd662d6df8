-- Guest feedback; payments learn the e-wallet methods.
CREATE TABLE feedback (
  id          INTEGER PRIMARY KEY,
  order_id    INTEGER NOT NULL UNIQUE REFERENCES orders(id),
  rating      INTEGER NOT NULL CHECK (rating BETWEEN 1 AND 5),
  tags        TEXT NOT NULL DEFAULT '[]',
  comment     TEXT NOT NULL DEFAULT '',
  phone       TEXT NOT NULL DEFAULT '',
  customer_id INTEGER REFERENCES customers(id),
  staff_id    INTEGER REFERENCES staff(id),
  cashier_id  INTEGER REFERENCES staff(id),
  points      INTEGER NOT NULL DEFAULT 0,
  ip          TEXT NOT NULL DEFAULT '',
  via         TEXT NOT NULL DEFAULT 'lan',
  created_at  TEXT NOT NULL,
  reply       TEXT NOT NULL DEFAULT '',
  replied_by  INTEGER REFERENCES staff(id),
  replied_at  TEXT,
  alerted     INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX feedback_created ON feedback(created_at);

-- Rebuild payments for the wider method CHECK. Dropping the old table deletes its rows, which
-- the foreign keys refuse while bank transactions point at them: park those links first.
CREATE TEMP TABLE payment_links (bank_txn_id INTEGER PRIMARY KEY, payment_id INTEGER NOT NULL);
INSERT INTO payment_links (bank_txn_id, payment_id)
  SELECT id, payment_id FROM bank_txns WHERE payment_id IS NOT NULL;
UPDATE bank_txns SET payment_id = NULL WHERE payment_id IS NOT NULL;

CREATE TABLE payments_new (
  id           INTEGER PRIMARY KEY,
  order_id     INTEGER NOT NULL REFERENCES orders(id),
  method       TEXT NOT NULL
               CHECK (method IN ('cash','vietqr','transfer','card','deposit','app',
                                 'momo','zalopay','vnpay','shopeepay')),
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

-- Payment ids were copied unchanged, so the parked links still fit.
UPDATE bank_txns SET payment_id = (SELECT payment_id FROM payment_links WHERE bank_txn_id = bank_txns.id)
  WHERE id IN (SELECT bank_txn_id FROM payment_links);
DROP TABLE payment_links;
