-- Short daily bill numbers for counter service, and customer-display pairings.
ALTER TABLE orders ADD COLUMN daily_no INTEGER;

-- Number the bills already there within their shop day (the first eight characters of the code).
UPDATE orders SET daily_no = (
  SELECT COUNT(*) FROM orders o2
  WHERE substr(o2.code, 1, 8) = substr(orders.code, 1, 8) AND o2.id <= orders.id);

CREATE UNIQUE INDEX orders_daily_no ON orders(substr(code, 1, 8), daily_no)
  WHERE daily_no IS NOT NULL;

CREATE TABLE display_pairings (
  token_hash TEXT PRIMARY KEY,
  device     TEXT NOT NULL,
  paired_by  INTEGER REFERENCES staff(id),
  paired_at  TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE INDEX display_pairings_device ON display_pairings(device);

INSERT OR IGNORE INTO settings(key, value) VALUES ('service_mode', 'table');
