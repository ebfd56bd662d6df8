-- Promotions and the promotions applied to a bill.
CREATE TABLE promotions (
  id          INTEGER PRIMARY KEY,
  name        TEXT NOT NULL,
  kind        TEXT NOT NULL CHECK (kind IN ('discount','bxgy','combo','threshold')),
  active      INTEGER NOT NULL DEFAULT 1,
  date_from   TEXT NOT NULL DEFAULT '',
  date_to     TEXT NOT NULL DEFAULT '',
  weekdays    INTEGER NOT NULL DEFAULT 127,
  time_from   TEXT NOT NULL DEFAULT '',
  time_to     TEXT NOT NULL DEFAULT '',
  priority    INTEGER NOT NULL DEFAULT 0,
  stackable   INTEGER NOT NULL DEFAULT 0,
  max_per_day INTEGER NOT NULL DEFAULT 0,
  config      TEXT NOT NULL DEFAULT '{}',
  deleted     INTEGER NOT NULL DEFAULT 0,
  created_at  TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE TABLE order_promos (
  id           INTEGER PRIMARY KEY,
  order_id     INTEGER NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
  promotion_id INTEGER NOT NULL REFERENCES promotions(id),
  name         TEXT NOT NULL,
  label        TEXT NOT NULL,
  amount       INTEGER NOT NULL
);

CREATE INDEX order_promos_order ON order_promos(order_id);
CREATE INDEX order_promos_promo ON order_promos(promotion_id);

ALTER TABLE orders ADD COLUMN promo_discount INTEGER NOT NULL DEFAULT 0;
ALTER TABLE orders ADD COLUMN promos_frozen INTEGER NOT NULL DEFAULT 0;

ALTER TABLE order_items ADD COLUMN combo_id INTEGER;
ALTER TABLE order_items ADD COLUMN combo_seq INTEGER;
