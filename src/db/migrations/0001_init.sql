-- Key/value settings of the shop; every value is text.
CREATE TABLE settings (
  key   TEXT PRIMARY KEY,
  value TEXT NOT NULL
);

INSERT OR IGNORE INTO settings(key, value) VALUES ('shop_name', 'Quán của tôi');
