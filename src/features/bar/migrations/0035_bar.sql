-- Bar tabs and bottles kept at the bar for guests.
CREATE TABLE bar_tabs (
  order_id     INTEGER PRIMARY KEY REFERENCES orders(id),
  name         TEXT NOT NULL,
  phone        TEXT NOT NULL DEFAULT '',
  id_note      TEXT NOT NULL DEFAULT '',
  preauth_note TEXT NOT NULL DEFAULT '',
  opened_by    INTEGER REFERENCES staff(id),
  opened_at    TEXT NOT NULL
);

CREATE TABLE stored_bottles (
  id            INTEGER PRIMARY KEY,
  phone         TEXT NOT NULL,
  name          TEXT NOT NULL DEFAULT '',
  customer_id   INTEGER REFERENCES customers(id),
  item_id       INTEGER REFERENCES items(id),
  item_name     TEXT NOT NULL,
  order_id      INTEGER REFERENCES orders(id),
  order_item_id INTEGER REFERENCES order_items(id),
  unit          TEXT NOT NULL,
  initial       INTEGER NOT NULL CHECK (initial > 0),
  remaining     INTEGER NOT NULL CHECK (remaining >= 0),
  shelf         TEXT NOT NULL DEFAULT '',
  photo         TEXT NOT NULL DEFAULT '',
  note          TEXT NOT NULL DEFAULT '',
  expires_on    TEXT NOT NULL,
  status        TEXT NOT NULL DEFAULT 'active',
  created_by    INTEGER REFERENCES staff(id),
  created_at    TEXT NOT NULL,
  updated_at    TEXT NOT NULL,
  alerted_on    TEXT NOT NULL DEFAULT ''
);

CREATE INDEX stored_bottles_phone ON stored_bottles(phone, status);
CREATE INDEX stored_bottles_line ON stored_bottles(order_item_id);

CREATE TABLE bottle_pours (
  id            INTEGER PRIMARY KEY,
  bottle_id     INTEGER NOT NULL REFERENCES stored_bottles(id),
  order_id      INTEGER REFERENCES orders(id),
  order_item_id INTEGER REFERENCES order_items(id),
  amount        INTEGER NOT NULL CHECK (amount > 0),
  before_qty    INTEGER NOT NULL,
  after_qty     INTEGER NOT NULL,
  staff_id      INTEGER REFERENCES staff(id),
  created_at    TEXT NOT NULL
);

CREATE INDEX bottle_pours_bottle ON bottle_pours(bottle_id);
CREATE INDEX bottle_pours_created ON bottle_pours(created_at);

ALTER TABLE order_items ADD COLUMN bottle_id INTEGER REFERENCES stored_bottles(id);
