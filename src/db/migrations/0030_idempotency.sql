-- First answers of requests sent with an Idempotency-Key, replayed on a retry.
CREATE TABLE idempotency_keys (
  key        TEXT PRIMARY KEY,
  staff_id   INTEGER NOT NULL,
  method     TEXT NOT NULL,
  path       TEXT NOT NULL,
  status     INTEGER NOT NULL,
  body       BLOB NOT NULL,
  created_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ','now'))
);

CREATE INDEX idempotency_keys_created ON idempotency_keys(created_at);
