-- Items sold by weight or at a price typed at the till.
ALTER TABLE items ADD COLUMN price_mode TEXT NOT NULL DEFAULT 'fixed'
  CHECK (price_mode IN ('fixed','weight','open'));
ALTER TABLE items ADD COLUMN weight_unit TEXT NOT NULL DEFAULT 'kg'
  CHECK (weight_unit IN ('kg','100g'));
ALTER TABLE items ADD COLUMN min_price INTEGER NOT NULL DEFAULT 0 CHECK (min_price >= 0);

ALTER TABLE order_items ADD COLUMN price_mode TEXT NOT NULL DEFAULT 'fixed';
ALTER TABLE order_items ADD COLUMN weight_g INTEGER;
ALTER TABLE order_items ADD COLUMN weight_unit TEXT;
ALTER TABLE order_items ADD COLUMN base_price INTEGER;

INSERT OR IGNORE INTO settings(key, value) VALUES ('weight_rounding', '1000');
