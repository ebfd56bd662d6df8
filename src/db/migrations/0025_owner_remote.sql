-- Paired owner phones and approval requests they may decide remotely.
CREATE TABLE owner_devices (
  id         INTEGER PRIMARY KEY,
  name       TEXT NOT NULL,
  pubkey     TEXT NOT NULL,
  owner_id   INTEGER NOT NULL REFERENCES staff(id),
  created_at TEXT NOT NULL,
  created_by INTEGER REFERENCES staff(id),
  last_seen  TEXT,
  last_ip    TEXT NOT NULL DEFAULT '',
  revoked_at TEXT,
  revoked_by INTEGER REFERENCES staff(id)
);

CREATE TABLE remote_approvals (
  id           INTEGER PRIMARY KEY,
  token_hash   TEXT NOT NULL,
  title        TEXT NOT NULL,
  detail       TEXT NOT NULL DEFAULT '',
  requested_by INTEGER NOT NULL REFERENCES staff(id),
  created_at   TEXT NOT NULL,
  status       TEXT NOT NULL DEFAULT 'pending'
               CHECK (status IN ('pending','approved','denied','used')),
  device_id    INTEGER REFERENCES owner_devices(id),
  owner_id     INTEGER REFERENCES staff(id),
  decided_at   TEXT,
  used_at      TEXT
);

CREATE INDEX remote_approvals_status ON remote_approvals(status, created_at);
