-- Sign-in sessions and PIN failure counters.
CREATE TABLE sessions (
  token_hash TEXT PRIMARY KEY,
  staff_id   INTEGER NOT NULL REFERENCES staff(id),
  created_at TEXT NOT NULL,
  last_seen  TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  pin_at     TEXT NOT NULL,
  ip         TEXT NOT NULL DEFAULT '',
  user_agent TEXT NOT NULL DEFAULT ''
);

CREATE INDEX sessions_staff ON sessions(staff_id);

CREATE TABLE auth_failures (
  key          TEXT PRIMARY KEY,
  fails        INTEGER NOT NULL DEFAULT 0,
  lockouts     INTEGER NOT NULL DEFAULT 0,
  locked_until TEXT NOT NULL DEFAULT '',
  updated_at   TEXT NOT NULL
);

-- A shop that already has an owner has been set up; the wizard must not open again.
INSERT INTO settings(key, value)
  SELECT 'setup_done', '1' WHERE EXISTS (SELECT 1 FROM staff WHERE role = 'owner' AND active = 1)
  ON CONFLICT(key) DO UPDATE SET value = excluded.value;
