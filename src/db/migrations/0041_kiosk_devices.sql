-- Kitchen and bar tablets set up by an owner as kiosk devices: only the hash of the device's token
-- is kept, with the screen it shows.
CREATE TABLE kiosk_devices (
  id         INTEGER PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  screen     TEXT NOT NULL CHECK (screen IN ('bar', 'kitchen', 'all')),
  created_by INTEGER NOT NULL REFERENCES staff(id),
  created_at TEXT NOT NULL,
  ip         TEXT NOT NULL DEFAULT ''
);
