-- Guest ordering from the table QR card.
ALTER TABLE tables ADD COLUMN qr_ver INTEGER NOT NULL DEFAULT 1;
ALTER TABLE tables ADD COLUMN qr_auto INTEGER NOT NULL DEFAULT 0;
ALTER TABLE areas ADD COLUMN qr_auto INTEGER NOT NULL DEFAULT 0;

CREATE TABLE qr_sessions (
  id         TEXT PRIMARY KEY,
  table_id   INTEGER NOT NULL REFERENCES tables(id),
  order_id   INTEGER REFERENCES orders(id),
  created_at TEXT NOT NULL,
  last_at    TEXT NOT NULL,
  ip         TEXT NOT NULL DEFAULT '',
  device     TEXT NOT NULL DEFAULT '',
  blocked    INTEGER NOT NULL DEFAULT 0,
  blocked_by INTEGER REFERENCES staff(id)
);

CREATE INDEX qr_sessions_table ON qr_sessions(table_id, created_at);

CREATE TABLE qr_requests (
  id         INTEGER PRIMARY KEY,
  table_id   INTEGER NOT NULL REFERENCES tables(id),
  session_id TEXT NOT NULL REFERENCES qr_sessions(id),
  kind       TEXT NOT NULL CHECK (kind IN ('order','staff','pay')),
  status     TEXT NOT NULL DEFAULT 'waiting' CHECK (status IN ('waiting','accepted','rejected')),
  lines      TEXT NOT NULL DEFAULT '[]',
  note       TEXT NOT NULL DEFAULT '',
  total      INTEGER NOT NULL DEFAULT 0,
  order_id   INTEGER REFERENCES orders(id),
  reason     TEXT NOT NULL DEFAULT '',
  auto       INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  decided_at TEXT,
  decided_by INTEGER REFERENCES staff(id)
);

CREATE INDEX qr_requests_status ON qr_requests(status, created_at);
CREATE INDEX qr_requests_session ON qr_requests(session_id, created_at);
