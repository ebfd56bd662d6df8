-- Customer register, loyalty tiers and the points ledger.
ALTER TABLE promotions ADD COLUMN source TEXT NOT NULL DEFAULT '';

CREATE TABLE loyalty_tiers (
  id           INTEGER PRIMARY KEY,
  name         TEXT NOT NULL,
  threshold    INTEGER NOT NULL DEFAULT 0 CHECK (threshold >= 0),
  discount_pct INTEGER NOT NULL DEFAULT 0 CHECK (discount_pct BETWEEN 0 AND 50),
  earn_pct     INTEGER NOT NULL DEFAULT 100 CHECK (earn_pct BETWEEN 100 AND 500),
  promotion_id INTEGER REFERENCES promotions(id),
  sort         INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE customers (
  id            INTEGER PRIMARY KEY,
  phone         TEXT UNIQUE,
  name          TEXT NOT NULL DEFAULT '',
  birthday      TEXT NOT NULL DEFAULT '',
  note          TEXT NOT NULL DEFAULT '',
  consent       INTEGER NOT NULL DEFAULT 0,
  consent_at    TEXT,
  tier_id       INTEGER REFERENCES loyalty_tiers(id),
  points        INTEGER NOT NULL DEFAULT 0 CHECK (points >= 0),
  total_spent   INTEGER NOT NULL DEFAULT 0,
  visits        INTEGER NOT NULL DEFAULT 0,
  first_visit   TEXT,
  last_visit    TEXT,
  created_by    INTEGER REFERENCES staff(id),
  created_at    TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  anonymized_at TEXT
);

CREATE INDEX customers_name ON customers(name);

CREATE TABLE customer_points (
  id          INTEGER PRIMARY KEY,
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  order_id    INTEGER REFERENCES orders(id),
  kind        TEXT NOT NULL CHECK (kind IN ('earn','redeem','redeem_reverse','adjust')),
  points      INTEGER NOT NULL,
  amount      INTEGER NOT NULL DEFAULT 0,
  staff_id    INTEGER REFERENCES staff(id),
  approved_by INTEGER REFERENCES staff(id),
  note        TEXT NOT NULL DEFAULT '',
  created_at  TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE INDEX customer_points_customer ON customer_points(customer_id, created_at);
CREATE INDEX customer_points_order ON customer_points(order_id);

ALTER TABLE orders ADD COLUMN customer_id INTEGER REFERENCES customers(id);
ALTER TABLE orders ADD COLUMN redeem_points INTEGER NOT NULL DEFAULT 0;
ALTER TABLE orders ADD COLUMN redeem_amount INTEGER NOT NULL DEFAULT 0;
ALTER TABLE orders ADD COLUMN points_earned INTEGER NOT NULL DEFAULT 0;

CREATE INDEX orders_customer ON orders(customer_id, closed_at);

-- Tier discounts and the birthday perk are ordinary promotions marked by their source.
INSERT INTO promotions (name, kind, active, stackable, config, source) VALUES
  ('Hạng Vàng', 'discount', 1, 1, '{"value_type":"percent","value":3}', 'tier'),
  ('Hạng Kim cương', 'discount', 1, 1, '{"value_type":"percent","value":5}', 'tier'),
  ('Sinh nhật', 'discount', 0, 1, '{"value_type":"percent","value":10}', 'birthday');

-- An older owner promotion may carry the same name; link only the tier rows.
INSERT INTO loyalty_tiers (name, threshold, discount_pct, earn_pct, sort, promotion_id) VALUES
  ('Bạc', 0, 0, 100, 0, NULL),
  ('Vàng', 2000000, 3, 120, 1,
   (SELECT MAX(id) FROM promotions WHERE source = 'tier' AND name = 'Hạng Vàng')),
  ('Kim cương', 5000000, 5, 150, 2,
   (SELECT MAX(id) FROM promotions WHERE source = 'tier' AND name = 'Hạng Kim cương'));
