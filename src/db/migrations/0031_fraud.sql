-- Findings of the fraud detector and the owner's review of them.
CREATE TABLE fraud_findings (
  id            INTEGER PRIMARY KEY,
  key           TEXT NOT NULL UNIQUE,
  severity      TEXT NOT NULL,
  staff_id      INTEGER NOT NULL DEFAULT 0,
  period_kind   TEXT NOT NULL,
  period_from   TEXT NOT NULL,
  period_to     TEXT NOT NULL,
  metric        TEXT NOT NULL,
  value         REAL NOT NULL DEFAULT 0,
  normal        REAL NOT NULL DEFAULT 0,
  ratio         REAL NOT NULL DEFAULT 0,
  score         REAL NOT NULL DEFAULT 0,
  count         INTEGER NOT NULL DEFAULT 0,
  denom         INTEGER NOT NULL DEFAULT 0,
  amount        INTEGER NOT NULL DEFAULT 0,
  baseline      TEXT NOT NULL DEFAULT '',
  explain       TEXT NOT NULL DEFAULT '',
  refs          TEXT NOT NULL DEFAULT '[]',
  status        TEXT NOT NULL DEFAULT 'new',
  status_reason TEXT NOT NULL DEFAULT '',
  status_by     INTEGER REFERENCES staff(id),
  status_at     TEXT,
  active        INTEGER NOT NULL DEFAULT 1,
  alerted       INTEGER NOT NULL DEFAULT 0,
  created_at    TEXT NOT NULL,
  updated_at    TEXT NOT NULL
);

CREATE INDEX fraud_findings_to ON fraud_findings(period_to, active);

INSERT OR IGNORE INTO settings(key, value) VALUES
  ('fraud_alert', 'high'),
  ('fraud_short_min', '50000');
