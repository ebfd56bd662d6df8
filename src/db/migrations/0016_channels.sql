-- Delivery-app channels with their commissions and channel prices.
CREATE TABLE channels (
  id            INTEGER PRIMARY KEY,
  name          TEXT NOT NULL,
  commission_bp INTEGER NOT NULL DEFAULT 0 CHECK (commission_bp BETWEEN 0 AND 10000),
  markup_bp     INTEGER NOT NULL DEFAULT 0 CHECK (markup_bp BETWEEN 0 AND 10000),
  round_to      INTEGER NOT NULL DEFAULT 1000,
  active        INTEGER NOT NULL DEFAULT 1,
  sort          INTEGER NOT NULL DEFAULT 0,
  deleted       INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE channel_prices (
  channel_id INTEGER NOT NULL REFERENCES channels(id) ON DELETE CASCADE,
  item_id    INTEGER NOT NULL REFERENCES items(id) ON DELETE CASCADE,
  price      INTEGER NOT NULL CHECK (price >= 0),
  PRIMARY KEY (channel_id, item_id)
);

ALTER TABLE orders ADD COLUMN channel_id INTEGER REFERENCES channels(id);
ALTER TABLE orders ADD COLUMN app_code TEXT NOT NULL DEFAULT '';
ALTER TABLE orders ADD COLUMN customer_name TEXT NOT NULL DEFAULT '';
ALTER TABLE orders ADD COLUMN commission_bp INTEGER NOT NULL DEFAULT 0;

INSERT INTO channels (name, commission_bp, markup_bp, round_to, active, sort) VALUES
  ('GrabFood', 2500, 0, 1000, 1, 0),
  ('ShopeeFood', 2500, 0, 1000, 1, 1),
  ('Xanh SM Ngon', 2000, 0, 1000, 1, 2);
