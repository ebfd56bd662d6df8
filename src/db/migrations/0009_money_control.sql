-- Pre-bills, blind cash counts, drawer switches and the owner-notice outbox.
ALTER TABLE orders ADD COLUMN prebill_printed_at TEXT;
ALTER TABLE orders ADD COLUMN prebill_total INTEGER;
ALTER TABLE orders ADD COLUMN prebill_count INTEGER NOT NULL DEFAULT 0;

ALTER TABLE shifts ADD COLUMN counted_at TEXT;
ALTER TABLE shifts ADD COLUMN counted_by INTEGER REFERENCES staff(id);
ALTER TABLE shifts ADD COLUMN denominations TEXT;

INSERT OR IGNORE INTO settings(key, value) VALUES
  ('blind_count', '1'),
  ('drawer_enabled', '1'),
  ('drawer_pin', '0');

-- Telegram only for now; the channel and recipient columns come with the second channel.
CREATE TABLE outbox (
  id         INTEGER PRIMARY KEY,
  kind       TEXT NOT NULL,
  ref        TEXT,
  text       TEXT NOT NULL,
  status     TEXT NOT NULL DEFAULT 'pending',
  attempts   INTEGER NOT NULL DEFAULT 0,
  next_at    TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  last_error TEXT,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now')),
  sent_at    TEXT
);

INSERT OR IGNORE INTO settings(key, value) VALUES
  ('telegram_token', ''),
  ('telegram_enabled', '1');
